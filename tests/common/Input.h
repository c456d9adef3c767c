// The user's input, as Qt delivers it to a control: key presses and list choices.
#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

namespace lqtest {

// A key pressed and released at a control.
inline void key(QWidget* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    QCoreApplication::sendEvent(w, &release);
}

// Text typed at a control, one key press and release a character (the focus stays where it is).
inline void typeKeys(QWidget* w, const QString& text) {
    for (QChar c : text)
        key(w, 0, Qt::NoModifier, QString(c));
}

// A click that waits in the queue as the user's input waits for the program: a press and a
// release at the control's centre, posted; the event loop handles them later.
inline void queueClick(QWidget* w) {
    const QPointF at = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(at);
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, at, global, Qt::LeftButton,
                                                   Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, at, global, Qt::LeftButton,
                                                   Qt::NoButton, Qt::NoModifier));
}

// The entries of a list, in order.
inline QStringList items(const QComboBox* list) {
    QStringList l;
    for (int i = 0; i < list->count(); ++i)
        l << list->itemText(i);
    return l;
}

// The user picks an entry of a list: opens its drop-down, moves to the entry and presses
// Enter, so the list itself reports the choice (its activated signal).
inline void choose(QComboBox* list, const QString& text) {
    const int row = list->findText(text);
    ASSERT_GE(row, 0) << text.toStdString();
    list->showPopup();
    QAbstractItemView* view = list->view();
    view->setCurrentIndex(list->model()->index(row, list->modelColumn()));
    key(view, Qt::Key_Return);
    EXPECT_FALSE(view->isVisible());
}

}  // namespace lqtest

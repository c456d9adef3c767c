#include "shared/Filters.h"

#include "platform/NumText.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

namespace lq {

bool PassaDecimal(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || u == '.' || u == ',' || u == 8 ||
           IsDecimalMark(c, QLocale::system());
}

bool PassaInteiro(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || u == 8;
}

KeyFilter::KeyFilter(Rule rule, QObject* parent) : QObject(parent), rule_(rule) {}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+letter types a control character (1..26), the clipboard shortcuts among them,
    // even where the platform gives the event no text.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods == Qt::ControlModifier && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
        return true;
    // Delete types nothing, though X11 and Wayland give it the text "\x7f".
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Tab ||
        key->key() == Qt::Key_Backtab)
        return false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape)
        return true;
    const QString text = key->text();
    for (QChar c : text)
        if (!rule_(c))
            return true;
    return false;  // passes (also keys that type nothing: arrows, Delete, Home, End, Tab)
}

void FiltraDecimal(QLineEdit* box) { box->installEventFilter(new KeyFilter(&PassaDecimal, box)); }
void FiltraInteiro(QLineEdit* box) { box->installEventFilter(new KeyFilter(&PassaInteiro, box)); }

}  // namespace lq

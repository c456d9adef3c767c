// Input as the window system gives it: events queued in the platform's event queue, read by
// the event loop when it next processes window system events (not posted Qt events).
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace lqtest {

// A left click (press and release) at the centre of a control, queued as the user's input
// waits while the program is busy; false when the control's window has no native window.
inline bool systemClick(QWidget* w) {
    QWidget* top = w->window();
    QWindow* win = top->windowHandle();
    if (!win) return false;
    const QPointF local = w->mapTo(top, QRectF(w->rect()).center());
    const QPointF global = top->mapToGlobal(local);
    using WSI = QWindowSystemInterface;
    WSI::handleMouseEvent<WSI::AsynchronousDelivery>(win, local, global, Qt::LeftButton, Qt::LeftButton,
                                                      QEvent::MouseButtonPress);
    WSI::handleMouseEvent<WSI::AsynchronousDelivery>(win, local, global, Qt::NoButton, Qt::LeftButton,
                                                      QEvent::MouseButtonRelease);
    return true;
}

}  // namespace lqtest

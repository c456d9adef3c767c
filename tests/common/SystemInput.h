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

#include <functional>

namespace lqtest {

// A left click (press and release) at the centre of a control, queued as the user's input
// waits while the program is busy, when the call it returns is made: the window and the
// positions are taken now, on the GUI thread; the call may come from another thread (the
// simulated HMI's, while the program waits for a reply). It returns false when the control's
// window has no native window.
inline std::function<bool()> systemClickLater(QWidget* w) {
    QWidget* top = w->window();
    QWindow* win = top->windowHandle();
    const QPointF local = w->mapTo(top, QRectF(w->rect()).center());
    const QPointF global = top->mapToGlobal(local);
    return [win, local, global] {
        if (!win) return false;
        using WSI = QWindowSystemInterface;
        WSI::handleMouseEvent<WSI::AsynchronousDelivery>(win, local, global, Qt::LeftButton, Qt::LeftButton,
                                                          QEvent::MouseButtonPress);
        WSI::handleMouseEvent<WSI::AsynchronousDelivery>(win, local, global, Qt::NoButton, Qt::LeftButton,
                                                          QEvent::MouseButtonRelease);
        return true;
    };
}

// The same click queued now.
inline bool systemClick(QWidget* w) { return systemClickLater(w)(); }

}  // namespace lqtest

// Timer switched by Enabled and Interval; ticks yield to waiting input.
#include "platform/VbTimer.h"

#include "platform/Seams.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace lq {

namespace {
const QEvent::Type kTickEvent = QEvent::Type(QEvent::registerEventType());

qint64 Agora() { return Now().toMSecsSinceEpoch(); }
}  // namespace

VbTimer::VbTimer(QObject* parent, int intervalMs, bool enabled) : QObject(parent), timer_(this), interval_(intervalMs) {
    connect(&timer_, &QTimer::timeout, this, &VbTimer::elapse);
    setEnabled(enabled);
}

void VbTimer::setEnabled(bool on) {
    if (on == enabled_)
        return;  // a running timer keeps its count
    enabled_ = on;
    restart();
}

void VbTimer::setInterval(int ms) {
    interval_ = ms;
    restart();
}

void VbTimer::restart() {
    due_ = false;
    // Ticks stop while disabled; an interval of 0 never ticks.
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

void VbTimer::elapse() {
    // Overdue ticks fold into one.
    if (running_ || due_)
        return;
    due_ = true;
    passes_ = WaitPasses;
    lastPass_ = Agora();
    post();
}

void VbTimer::post() {
    // Posted below every other event; each delivery of it is one pass of the loop (an
    // event posted while the posted events are being sent waits for the next pass).
    QCoreApplication::postEvent(this, new QEvent(kTickEvent), Qt::LowEventPriority);
}

bool VbTimer::event(QEvent* e) {
    if (e->type() != kTickEvent)
        return QObject::event(e);
    if (!due_)
        return true;  // disabled or restarted meanwhile
    const qint64 now = Agora();
    if (now - lastPass_ > BusyMs)
        passes_ = WaitPasses;  // the thread was busy: let the window system read what came
    lastPass_ = now;
    if (passes_ > 0) {
        --passes_;
        post();
        return true;
    }
    due_ = false;
    fire();
    return true;
}

void VbTimer::fire() {
    if (running_ || !handler_)
        return;
    due_ = false;  // a tick run by hand is the one that was due
    running_ = true;
    QPointer<VbTimer> self(this);
    // Keep the handler alive even if it replaces itself.
    const std::function<void()> handler = handler_;
    handler();
    if (self)
        running_ = false;
}

}  // namespace lq

// Timer with the original's Enabled/Interval rules.
#include "platform/VbTimer.h"

#include <QPointer>

namespace lq {

VbTimer::VbTimer(QObject* parent, int intervalMs, bool enabled) : QObject(parent), timer_(this), interval_(intervalMs) {
    connect(&timer_, &QTimer::timeout, this, &VbTimer::fire);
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
    // An interval of 0 never ticks, as in the original.
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

void VbTimer::fire() {
    if (running_ || !handler_)
        return;
    running_ = true;
    QPointer<VbTimer> self(this);
    // Keep the handler alive even if it replaces itself.
    const std::function<void()> handler = handler_;
    handler();
    if (self)
        running_ = false;
}

}  // namespace lq

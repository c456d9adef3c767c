// A timer with the original's Enabled/Interval rules.
#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

namespace lq {

class VbTimer : public QObject {
    Q_OBJECT
public:
    explicit VbTimer(QObject* parent = nullptr, int intervalMs = 0, bool enabled = false);

    // Enabling a running timer does not restart it; enabling a stopped one starts a full interval.
    // An interval of 0 never ticks.
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    // A new interval takes effect at once (a running timer starts counting again).
    void setInterval(int ms);
    int interval() const { return interval_; }

    // The handler; a tick that comes while the handler is still running (through a pump)
    // is dropped, so no handler re-enters itself.
    void onTimer(std::function<void()> handler) { handler_ = std::move(handler); }
    // Runs the handler as a tick would (tests drive timers this way), whether or not the
    // timer is enabled; dropped while the handler runs.
    void fire();

private:
    void restart();
    QTimer timer_;
    std::function<void()> handler_;
    int interval_ = 0;
    bool enabled_ = false;
    bool running_ = false;
};

}  // namespace lq

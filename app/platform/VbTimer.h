// A timer switched by Enabled and Interval: ticks stop while disabled, enabling a running
// timer keeps its count, and an interval of 0 never ticks.
#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

class QEvent;

namespace lq {

// A tick is the lowest-priority message of the thread: when the interval elapses the tick
// becomes due, and the event loop delivers it only after the window system has had its
// turn, that is after two passes of the loop with no long work in between (input that
// came while the thread was blocked is read and handled in those passes, before the tick).
// A pass that took longer than BusyMs starts the count again. A timer whose interval
// elapses again while its tick is due, or while its handler runs, still gives one tick.
class VbTimer : public QObject {
    Q_OBJECT
public:
    explicit VbTimer(QObject* parent = nullptr, int intervalMs = 0, bool enabled = false);

    // Enabling a running timer does not restart it; enabling a stopped one starts a full interval.
    // An interval of 0 never ticks. Disabling drops a tick that is due and not yet delivered.
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    // A new interval takes effect at once (a running timer starts counting again, and a
    // tick that is due is dropped).
    void setInterval(int ms);
    int interval() const { return interval_; }

    // The handler; a tick that comes while the handler is still running (through a pump)
    // is dropped, so no handler re-enters itself.
    void onTimer(std::function<void()> handler) { handler_ = std::move(handler); }
    // Runs the handler at once, as a delivered tick does (tests drive timers this way),
    // whether or not the timer is enabled; dropped while the handler runs.
    void fire();
    // The interval has elapsed: the tick becomes due and the event loop delivers it by the
    // rules above. The underlying timer calls this; tests call it in place of waiting, whether
    // or not the timer is enabled.
    void elapse();
    // A tick is due and not yet delivered.
    bool due() const { return due_; }

    // Passes of the loop a due tick waits, and the length of a pass that counts as long work.
    static constexpr int WaitPasses = 2;
    static constexpr int BusyMs = 80;  // below the shortest read time-out (100 ms)

protected:
    bool event(QEvent* e) override;

private:
    void restart();
    void post();
    QTimer timer_;
    std::function<void()> handler_;
    int interval_ = 0;
    bool enabled_ = false;
    bool running_ = false;
    bool due_ = false;
    int passes_ = 0;       // passes still to wait
    qint64 lastPass_ = 0;  // ms: when the tick was last seen by the loop (or became due)
};

}  // namespace lq

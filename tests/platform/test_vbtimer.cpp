// Timers: the Enabled and Interval rules and no re-entry through a pump.
#include "platform/VbTimer.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The QTimer underneath, to look at its state without waiting for it.
const QTimer* inner(const lq::VbTimer& t) {
    return t.findChild<const QTimer*>() ? t.findChild<const QTimer*>() : nullptr;
}

TEST(VbTimer, EnableRules) {
    lq::VbTimer t(nullptr, 2000, false);
    EXPECT_FALSE(t.enabled());
    EXPECT_EQ(t.interval(), 2000);
    const QTimer* q = inner(t);
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(q->isActive());

    t.setEnabled(true);
    EXPECT_TRUE(q->isActive());
    EXPECT_EQ(q->interval(), 2000);
    const int timerId = q->timerId();
    // Enabling a running timer does not restart it: same underlying timer, same count.
    t.setEnabled(true);
    EXPECT_EQ(q->timerId(), timerId);
    EXPECT_TRUE(t.enabled());

    t.setEnabled(false);
    EXPECT_FALSE(q->isActive());
    t.setEnabled(false);
    EXPECT_FALSE(t.enabled());

    // A new interval applies at once; while disabled it only waits.
    t.setInterval(500);
    EXPECT_FALSE(q->isActive());
    t.setEnabled(true);
    EXPECT_EQ(q->interval(), 500);
    t.setInterval(0);  // no ticks at interval 0
    EXPECT_FALSE(q->isActive());
    EXPECT_TRUE(t.enabled());
    t.setInterval(100);
    EXPECT_TRUE(q->isActive());

    lq::VbTimer running(nullptr, 500, true);
    EXPECT_TRUE(running.enabled());
    EXPECT_TRUE(inner(running)->isActive());
}

TEST(VbTimer, RealTickRunsTheHandler) {
    lq::VbTimer t(nullptr, 1, true);
    int ticks = 0;
    t.onTimer([&] { ++ticks; t.setEnabled(false); });
    // The handler disables the timer: exactly one tick arrives.
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(5000);
    while (ticks == 0 && guard.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(t.enabled());
}

TEST(VbTimer, NoReentryThroughItsOwnPump) {
    lq::VbTimer t(nullptr, 2000, true);
    int entries = 0, depth = 0, maxDepth = 0;
    t.onTimer([&] {
        ++entries;
        maxDepth = std::max(maxDepth, ++depth);
        if (entries == 1) {
            t.fire();  // a tick arriving during the handler's own pump
            QCoreApplication::processEvents();
        }
        --depth;
    });
    t.fire();
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(maxDepth, 1);
    t.fire();  // the next tick after the handler returned runs again
    EXPECT_EQ(entries, 2);
}

TEST(VbTimer, HandlerMayDeleteItsTimer) {
    auto* t = new lq::VbTimer(nullptr, 100, true);
    bool ran = false;
    t->onTimer([&] {
        ran = true;
        delete t;
    });
    t->fire();
    EXPECT_TRUE(ran);
}

TEST(VbTimer, FireWithoutHandlerDoesNothing) {
    lq::VbTimer t;
    t.fire();
    EXPECT_FALSE(t.enabled());
    EXPECT_EQ(t.interval(), 0);
}

}  // namespace

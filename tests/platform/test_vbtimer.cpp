// Timers: the Enabled and Interval rules, no re-entry through a pump, overdue ticks folded
// into one, and the user's waiting input handled before a tick.
#include "platform/VbTimer.h"

#include "common/Input.h"
#include "common/SystemInput.h"
#include "platform/Seams.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// Passes of the event loop, more than a due tick waits.
void passes(int n = 10) {
    for (int i = 0; i < n; ++i)
        QCoreApplication::processEvents();
}

TEST(VbTimer, OverdueTicksFoldIntoOne) {
    lq::VbTimer t(nullptr, 2000, true);
    int ticks = 0;
    t.onTimer([&] {
        ++ticks;
        t.elapse();  // the interval elapses again while the handler runs and pumps
        QCoreApplication::processEvents();
    });
    t.elapse();
    t.elapse();
    t.elapse();
    EXPECT_TRUE(t.due());
    EXPECT_EQ(ticks, 0);  // the event loop delivers it
    passes();
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(t.due());

    t.elapse();
    passes();
    EXPECT_EQ(ticks, 2);
}

TEST(VbTimer, ADueTickIsDroppedByDisablingOrANewIntervalAndTakenByAHandRun) {
    lq::VbTimer t(nullptr, 2000, true);
    int ticks = 0;
    t.onTimer([&] { ++ticks; });
    t.elapse();
    t.setEnabled(false);
    passes();
    EXPECT_EQ(ticks, 0);

    t.setEnabled(true);
    t.elapse();
    t.setInterval(1000);
    passes();
    EXPECT_EQ(ticks, 0);

    t.elapse();
    t.fire();
    EXPECT_EQ(ticks, 1);
    passes();
    EXPECT_EQ(ticks, 1);
}

// A window with one button; a clock the test moves to stand for a blocked thread.
class WaitingInput : public ::testing::Test {
protected:
    void SetUp() override {
        button = new QPushButton("Disconnect", &window);
        window.show();
        QObject::connect(button, &QPushButton::clicked, [this] { order.push_back("click"); });
        lq::setClockHook([this] { return clock; });
    }
    void TearDown() override { lq::setClockHook({}); }
    void busy(int ms) { clock = clock.addMSecs(ms); }
    long at(const char* what) const {
        return std::find(order.begin(), order.end(), std::string(what)) - order.begin();
    }

    QDateTime clock = QDateTime::currentDateTime();
    QWidget window;
    QPushButton* button = nullptr;
    std::vector<std::string> order;
};

// A click that came during a long tick run inside another handler's pump is handled when
// that tick ends, before the tick of a third timer that was due all along. The click waits
// in the window system's queue, as the user's does: the loop reads that queue after the
// posted events of a pass, so only the tick's waiting lets the click go first.
TEST_F(WaitingInput, AClickDuringATickIsHandledBeforeTheNextDueTick) {
    lq::VbTimer blink(nullptr, 500, true), page(nullptr, 2000, true), other(nullptr, 2000, true);
    blink.onTimer([&] {
        order.push_back("blink");
        lq::DoEvents();
    });
    page.onTimer([&] {
        order.push_back("page");
        ASSERT_TRUE(lqtest::systemClick(button));
        busy(41000);
    });
    other.onTimer([&] { order.push_back("other"); });
    blink.elapse();
    page.elapse();
    other.elapse();
    passes();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], "blink");
    EXPECT_EQ(order[1], "page");
    EXPECT_LT(at("click"), at("other"));
}

// A tick that pumps after a long read handles the click waiting then in that pump, before a
// due tick of another timer.
TEST_F(WaitingInput, APumpInsideATickHandlesTheWaitingClickFirst) {
    lq::VbTimer page(nullptr, 1000, true), other(nullptr, 2000, true);
    page.onTimer([&] {
        order.push_back("read");
        lqtest::queueClick(button);
        busy(10000);
        lq::DoEvents();
        order.push_back("pumped");
    });
    other.onTimer([&] { order.push_back("other"); });
    page.elapse();
    other.elapse();
    passes();
    EXPECT_EQ(order, (std::vector<std::string>{"read", "click", "pumped", "other"}));
}

// With no long work in between, a due tick comes within a few passes of the loop.
TEST_F(WaitingInput, AQuietLoopDeliversTheTickWithinAFewPasses) {
    lq::VbTimer t(nullptr, 2000, true);
    int ticks = 0;
    t.onTimer([&] { ++ticks; });
    t.elapse();
    passes(lq::VbTimer::WaitPasses + 1);
    EXPECT_EQ(ticks, 1);
}

}  // namespace

// A slow device, whose every reply comes after the read time-out: the other-measurements
// page never shows one set's block in another set's boxes, under "ERROR" while its reads
// time out, and with its own values once retries let them through.
#include "status_fixture.h"

#include "main/frmBancos.h"
#include "platform/NumText.h"
#include "status/frmOther.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

using namespace statustest;


class SlowDevice : public StatusFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StatusFixture::SetUp());
        for (int s = 1; s <= 3; ++s)
            for (int k = 8; k <= 41; ++k) sim.setReg(uint16_t(setBase(s) + k), setWordValue(s, k));
        sim.setReg(1, 3);
    }
    // Every reply `ms` after its request; the reads wait 300 ms and a byte time each.
    // `untilNext`: it goes out as soon as the device receives its next request if that
    // comes first.
    void slow(int ms, bool untilNext = false) {
        hmisim::Fault late{hmisim::FaultKind::Delay};
        late.ms = ms;
        late.untilNext = untilNext;
        sim.clearFaults();
        sim.addFault(hmisim::Match{}, late);
    }
    // Once the device answers in time again, a few ticks fill the page with its own values.
    void expectFilledOnceInTime(lq::frmOther* page) {
        sim.clearFaults();
        bool filled = false;
        for (int tick = 0; tick < 4 && !filled; ++tick) {
            SCOPED_TRACE(tick);
            page->Timer1->fire();
            expectOwnValuesOrNothing(page, false);
            filled = main->lblComm->text() == "OK";
        }
        EXPECT_TRUE(filled);
        if (filled) expectOwnValuesOrNothing(page, true);
    }
    // Each box of the three sets is empty or shows its own register.
    void expectOwnValuesOrNothing(const lq::frmOther* page, bool filled) {
        for (int s = 1; s <= 3; ++s)
            for (const SetWord& w : kSetWords) {
                const QString name = QString(w.box).arg(s);
                const QString text = page->findChild<QLineEdit*>(name)->text();
                const QString own = lq::FormatScaled(setWordValue(s, w.k), w.scale);
                if (filled) {
                    EXPECT_EQ(text, own) << name.toStdString();
                } else {
                    EXPECT_TRUE(text.isEmpty() || text == own) << name.toStdString() << ": " << text.toStdString();
                }
            }
    }
};

TEST_F(SlowDevice, OtherMeasurementsNeverShowAnotherSetsBlock) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    setSets(3);
    auto* page = openQuiet<lq::frmOther>();
    // Each reply late by one request: it comes right after the device's next request, while
    // the next read or retry waits, however fast the machine runs. A reply no request follows
    // comes 1.3 s after its own. Margins of a busy machine: the next request may be sent up to
    // 0.9 s after its read's time-out (373 ms), and that reply may come up to 0.9 s late,
    // before the quiet the library waits for (six read waits, 2.2 s) has passed.
    slow(1300, true);

    // One attempt a read: each times out, its reply comes while the next read waits.
    main->txtRetry->setText("1");
    for (int tick = 0; tick < 2; ++tick) {
        SCOPED_TRACE(tick);
        page->Timer1->fire();
        expectOwnValuesOrNothing(page, false);
        EXPECT_EQ(main->lblComm->text(), "ERROR");
    }

    // Three attempts: a retry takes the late reply to the read's own earlier attempt.
    main->txtRetry->setText("3");
    page->Timer1->fire();
    expectOwnValuesOrNothing(page, true);
    EXPECT_EQ(main->lblComm->text(), "OK");
    EXPECT_TRUE(dialogs->messages().empty());
}

// Replies more than two read waits late (1.25 s; a set's read waits 373 ms): a reply comes
// while a later read of another set waits, or in a row with others. With one attempt or
// five, no box ever shows another set's value; once the device answers in time again, the
// reads get their own replies.
TEST_F(SlowDevice, RepliesSeveralTimeOutsLateNeverShowAnotherSetsBlock) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    setSets(3);
    auto* page = openQuiet<lq::frmOther>();
    slow(1250);
    main->txtRetry->setText("1");
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        page->Timer1->fire();
        expectOwnValuesOrNothing(page, false);
    }
    main->txtRetry->setText("5");
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        page->Timer1->fire();
        expectOwnValuesOrNothing(page, false);
    }
    expectFilledOnceInTime(page);
}

// Replies in order, each held a time drawn from 0.5 to 5 read waits (a set's read waits
// 373 ms), three attempts a read: no box ever shows another set's value; once the device
// answers at once again, the page fills with its own values.
TEST_F(SlowDevice, RepliesJitteringPastTheReadWaitNeverShowAnotherSetsBlock) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    setSets(3);
    auto* page = openQuiet<lq::frmOther>();
    constexpr int kW = 373;
    hmisim::Fault late{hmisim::FaultKind::Delay};
    late.ms = kW * 11 / 4;
    late.jitterMs = kW * 9 / 4;
    sim.addFault(hmisim::Match{}, late);
    main->txtRetry->setText("3");
    for (int tick = 0; tick < 5; ++tick) {
        SCOPED_TRACE(tick);
        page->Timer1->fire();
        expectOwnValuesOrNothing(page, false);
    }
    expectFilledOnceInTime(page);
}

}  // namespace

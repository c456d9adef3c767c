// The date and time page: pickers preset from the PC's clock, the one frame of its Save
// with the busy state, and the retry rule.
#include "config_fixture.h"

#include "config/frmDate.h"
#include "platform/Seams.h"
#include "platform/VbTimer.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

using namespace configtest;
using lq::frmDate;

// Each test gets a fake PC clock: the hook installed in SetUp returns the clock member, so a test
// moves the PC's time just by assigning to it.
class DateTest : public ConfigFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ConfigFixture::SetUp());
        // Captures this rather than a copy, so later assignments to clock (the 300 s jump, the
        // out-of-range dates) are what the page reads at its next activation.
        lq::setClockHook([this] { return clock; });
    }
    void TearDown() override {
        // Clears the hook before the fixture its lambda points into is destroyed.
        lq::setClockHook({});
        ConfigFixture::TearDown();
    }
    frmDate* openDate() { return openPage<frmDate>(); }

    // Has seconds on purpose: the time picker keeps only hours and minutes, so 14:07:41 shows as
    // 14:07:00.
    QDateTime clock{QDate(2026, 3, 5), QTime(14, 7, 41)};
};

TEST_F(DateTest, ActivationPresetsThePickersAndSaveSendsThemInOneFrame) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    frmDate* p = openDate();
    activatePage();
    EXPECT_EQ(p->txtDate->date(), QDate(2026, 3, 5));
    EXPECT_EQ(p->txtHora->time(), QTime(14, 7, 0));
    EXPECT_EQ(sim.requestCount(), 0u);  // nothing is read

    // The busy state as the pump sees it.
    QString waitInPump;
    bool enabledInPump = true;
    // Queued, this lambda runs only when something pumps events; the save pumps while it waits for
    // the device, so it records the label and button mid-save, not the cleared state seen after
    // click() returns.
    QMetaObject::invokeMethod(
        p,
        [&] {
            waitInPump = p->lblWait->text();
            enabledInPump = p->cmdSave->isEnabled();
        },
        Qt::QueuedConnection);
    clock = clock.addSecs(300);  // the time of the click is not what is sent
    // A tick of the page timer enables Save while connected, so the button click reaches the
    // handler.
    p->Timer1->fire();
    p->cmdSave->click();
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 1u);
    const std::vector<uint8_t> expected{0x01, 0x10, 0x00, 0xB3, 0x00, 0x05, 0x0A, 0x00, 0x05, 0x00,
                                        0x03, 0x00, 0x1A, 0x00, 0x0E, 0x00, 0x07, 0xC6, 0x18};
    EXPECT_EQ(log[0].raw, expected);
    // Five registers from 179: day 5, month 3, year 2026 - 2000 = 26, hour 14, minute 7; no
    // seconds, and the minute is still the preset 07 although the clock now reads 14:12.
    EXPECT_EQ(sim.regs(179, 5), (std::vector<uint16_t>{5, 3, 26, 14, 7}));
    EXPECT_EQ(waitInPump, "Please Wait...");
    EXPECT_FALSE(enabledInPump);
    EXPECT_EQ(shownMessages(), (std::vector<std::string>{saved()}));
    EXPECT_EQ(p->lblWait->text(), "");
    EXPECT_TRUE(p->cmdSave->isEnabled());
}

TEST_F(DateTest, RegistersOfEachDateAndTime) {
    struct Case {
        QDate date;
        QTime time;
        std::vector<uint16_t> regs;
    };
    // The ends of the picker range and a leap day: 2100 becomes 100 and 23:59:59 becomes 23, 59,
    // so the year register spans 0 to 100.
    const Case cases[] = {
        {QDate(2000, 1, 1), QTime(0, 0), {1, 1, 0, 0, 0}},
        {QDate(2100, 12, 31), QTime(23, 59, 59), {31, 12, 100, 23, 59}},
        {QDate(2024, 2, 29), QTime(12, 30, 45), {29, 2, 24, 12, 30}},
    };
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    frmDate* p = openDate();
    activatePage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        sim.clearLog();
        dialogs->clear();
        p->txtDate->setDate(c.date);
        p->txtHora->setTime(c.time);
        // Calls the handler directly, without the timer tick the button click uses in the first
        // test.
        p->cmdSave_Click();
        const auto log = sim.requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].function, 16);
        EXPECT_EQ(log[0].start, 179);
        EXPECT_EQ(log[0].values, c.regs);
        // The frame length is the same for every date, since five registers are always written.
        EXPECT_EQ(log[0].raw.size(), 19u);
        EXPECT_EQ(shownMessages(), (std::vector<std::string>{saved()}));
    }
}

TEST_F(DateTest, ThePickersKeepToTheirRangeAndComingBackShowsThePcClockAgain) {
    frmDate* p = openDate();
    // A PC date outside the range: the nearest end.
    const std::pair<QDateTime, QDate> clocks[] = {
        {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 30)), QDate(2000, 1, 1)},
        {QDateTime(QDate(2101, 6, 1), QTime(8, 5, 0)), QDate(2100, 12, 31)},
        {QDateTime(QDate(2026, 3, 5), QTime(0, 0, 59)), QDate(2026, 3, 5)},
    };
    for (const auto& [now, shown] : clocks) {
        SCOPED_TRACE(now.toString(Qt::ISODate).toStdString());
        clock = now;
        activatePage();  // not connected: presets all the same
        EXPECT_EQ(p->txtDate->date(), shown);
        EXPECT_EQ(p->txtHora->time(), QTime(now.time().hour(), now.time().minute(), 0));
    }
    // Dates set by the program are held to the range too: 1990-05-05 becomes 2000-01-01.
    p->txtDate->setDate(QDate(1990, 5, 5));
    EXPECT_EQ(p->txtDate->date(), QDate(2000, 1, 1));

    // A time set by the program, not by the user, is the PC's again on coming back.
    p->txtHora->setTime(QTime(3, 3));
    activatePage();
    // The clock is still the last case's 00:00:59, so 03:03 is replaced by 00:00:00.
    EXPECT_EQ(p->txtHora->time(), QTime(0, 0, 0));
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(DateTest, SilentDeviceGetsTheSameFrameAtEachAttempt) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    frmDate* p = openDate();
    activatePage();
    setRetry("2");
    // Function 16 on registers 179 to 183 never answers, so with retry 2 the page sends exactly
    // two frames and then gives up.
    sim.addFault({16, 179, 183}, silence());
    p->Timer1->fire();
    p->cmdSave->click();
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].raw, log[1].raw);
    EXPECT_EQ(log[0].values, (std::vector<uint16_t>{5, 3, 26, 14, 7}));
    EXPECT_EQ(shownMessages(), (std::vector<std::string>{writeError()}));
    // After the failure the busy state is undone and the date picker still holds the preset.
    EXPECT_TRUE(p->cmdSave->isEnabled());
    EXPECT_EQ(p->lblWait->text(), "");
    EXPECT_EQ(p->txtDate->date(), QDate(2026, 3, 5));
}

TEST_F(DateTest, AClickQueuedDuringTheSavePumpIsDropped) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    frmDate* p = openDate();
    activatePage();
    p->Timer1->fire();
    // Queued before the direct call, it runs inside that save's pump and must not start a second
    // save.
    QMetaObject::invokeMethod(p, [p] { p->cmdSave_Click(); }, Qt::QueuedConnection);
    p->cmdSave_Click();
    // Flushes the queue in case the queued click was still waiting; the request count stays at one
    // either way.
    QCoreApplication::processEvents();
    EXPECT_EQ(sim.requestCount(), 1u);
    EXPECT_EQ(shownMessages(), (std::vector<std::string>{saved()}));
}

}  // namespace

namespace {

TEST_F(DateTest, TimeTypedIntoThePickerIsWhatSaveSends) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    frmDate* p = openDate();
    activatePage();
    p->txtHora->setFocus();
    p->txtHora->setSelectedSection(QDateTimeEdit::HourSection);
    lqtest::typeKeys(p->txtHora, "0");
    lqtest::typeKeys(p->txtHora, "9");
    p->txtHora->setSelectedSection(QDateTimeEdit::MinuteSection);
    lqtest::typeKeys(p->txtHora, "45");
    EXPECT_EQ(p->txtHora->time(), QTime(9, 45, 0));
    // The picker takes no hour past 23.
    p->txtHora->setSelectedSection(QDateTimeEdit::HourSection);
    // 27 is no valid hour; the test only requires the result to stay at or below 23, then types 09
    // again.
    lqtest::typeKeys(p->txtHora, "27");
    EXPECT_LE(p->txtHora->time().hour(), 23);
    p->txtHora->setSelectedSection(QDateTimeEdit::HourSection);
    lqtest::typeKeys(p->txtHora, "09");
    p->cmdSave_Click();
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 1u);
    // Date from the preset clock, time from the keys: 9 and 45.
    EXPECT_EQ(log[0].values, (std::vector<uint16_t>{5, 3, 26, 9, 45}));
}

}  // namespace

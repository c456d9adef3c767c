// What the poll makes of the words it reads: alarm flags, the communication label after
// failed passes, the self-diagnostic lines, numbers in a locale with a decimal comma.
#include "poll_fixture.h"
#include "common/LocaleChild.h"
#include "platform/NumText.h"

#include <cstdlib>
#include <optional>

namespace {

using hmisim::Fault;
using hmisim::FaultKind;
using hmisim::Match;
using polltest::PollFixture;
using namespace polltest;

class PollState : public PollFixture {};

// Flags of one bushing as a string, in the order CapMAlta CapAlta TendCapMAlta TendCapAlta
// TgMAlta TgAlta TendTgMAlta TendTgAlta, then iBaixa.
std::string flagString(const lq::frmBancos::BushingFlags& f) {
    std::string s;
    for (int v : {int(f.CapMAlta), int(f.CapAlta), int(f.TendCapMAlta), int(f.TendCapAlta),
                  int(f.TgMAlta), int(f.TgAlta), int(f.TendTgMAlta), int(f.TendTgAlta)})
        s += char('0' + v);
    return s + " " + char('0' + f.iBaixa);
}

// The rows run one after the other on the same bushing: each word replaces all nine flags.
TEST_F(PollState, StatusWordToFlags) {
    const std::vector<std::pair<uint16_t, std::string>> rows = {
        // word      CapM CapA TCapM TCapA TgM TgA TTgM TTgA  iBaixa
        {0x0001, "01000000 0"},
        {0x0002, "10000000 0"},
        {0x0003, "10000000 0"},  // bits 0 and 1: Very High only
        {0x0004, "00010000 0"},
        {0x0008, "00100000 0"},
        {0x000C, "00100000 0"},
        {0x0010, "00000100 0"},
        {0x0020, "00001000 0"},
        {0x0030, "00001000 0"},
        {0x0040, "00000001 0"},
        {0x0080, "00000010 0"},
        {0x00C0, "00000010 0"},  // bits 6 and 7: TendTgMAlta only
        {0x0100, "00000000 1"},  // bit 8: low leakage
        {0x01FF, "10101010 1"},
        {0x0000, "00000000 0"},  // everything back to 0, the low-leakage flag too
        {0x0155, "01010101 1"},
        {0xFE00, "00000000 0"},  // bits 9 to 15 mean nothing here
    };
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    measurementTick();  // the unit's learning states read: its alarm passes light
    for (const auto& [word, flags] : rows) {
        SCOPED_TRACE(word);
        setStatusWord(1, 2, word);  // bushing C2FC
        alarmTick();
        EXPECT_EQ(flagString(main->Flags[1][2]), flags);
        for (int s = 0; s < 3; ++s)
            for (int p = 0; p < 3; ++p)
                if (s != 1 || p != 2) {
                    EXPECT_EQ(flagString(main->Flags[s][p]), "00000000 0");
                }
    }
}

TEST_F(PollState, LearningResetClearsTheLowLeakageFlag) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    measurementTick();
    setStatusWord(2, 0, 0x0102);
    alarmTick();
    ASSERT_EQ(flagString(main->Flags[2][0]), "10000000 1");
    main->TimerPisca_Timer();
    ASSERT_EQ(main->ledIFugaC3FA->backColor(), lq::vbRed);
    setMonitoring(2, false);
    measurementTick();
    EXPECT_EQ(flagString(main->Flags[2][0]), "00000000 0");
    EXPECT_EQ(main->ledIFugaC3FA->backColor(), lq::vbWhite);
    main->TimerPisca_Timer();
    EXPECT_EQ(main->ledIFugaC3FA->backColor(), lq::vbWhite);
}

// Failed passes: three leave lblComm as it was, the fourth shows "ERROR" in red; "OK" in blue
// once a measurement pass and an alarm pass completed after them.
TEST_F(PollState, CommunicationLabelAfterFailedPasses) {
    struct Way { const char* name; QString retry; std::optional<Fault> fault; int requestsPerPass; };
    const std::vector<Way> ways = {
        {"exception replies", "2", Fault{FaultKind::Exception, 0, 4}, 2},
        {"no reply", "1", Fault{FaultKind::Silence}, 1},
        {"retry count 0", "0", std::nullopt, 0},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        ASSERT_EQ(main->lblComm->text(), "OK");
        main->txtRetry->setText(way.retry);
        if (way.fault) sim.addFault(Match{}, *way.fault);
        for (int pass = 1; pass <= 5; ++pass) {
            SCOPED_TRACE(pass);
            sim.clearLog();
            const bool vez = main->Vez;
            main->Timer_Timer();
            EXPECT_EQ(main->Vez, !vez);
            EXPECT_EQ(main->GRet, pass);
            EXPECT_EQ(main->Ocupado, 0);
            EXPECT_EQ(sim.requestCount(), size_t(way.requestsPerPass));  // the first read only
            EXPECT_EQ(main->lblComm->text(), pass <= 3 ? "OK" : "ERROR");
            EXPECT_EQ(lq::foreColor(main->lblComm), pass <= 3 ? lq::vbBlue : lq::vbRed);
        }
        // Back to "OK" once a pass of each kind completed.
        sim.clearFaults();
        main->txtRetry->setText("5");
        main->Timer_Timer();
        EXPECT_EQ(main->lblComm->text(), "ERROR");
        EXPECT_EQ(main->GRet, 5);
        main->Timer_Timer();
        EXPECT_EQ(main->lblComm->text(), "OK");
        EXPECT_EQ(lq::foreColor(main->lblComm), lq::vbBlue);
        EXPECT_EQ(main->GRet, 0);
        main->cmdAtivar_Click();  // disconnect for the next way
    }
}

// The label over runs of ten ticks, measurement pass first: the faults stand for the first
// eight, the line is healthy again for the last two. A pass that reads nothing proves nothing,
// and a failing kind of pass is not hidden by the other kind completing: after a failure "OK"
// comes back only once both kinds read their values (a measurement pass alone while every set
// learns, since the alarm pass then reads nothing).
TEST_F(PollState, OkOnlyOncePassesOfBothKindsReadTheirValues) {
    struct Row {
        const char* name;
        bool learning;  // every set learning
        std::optional<hmisim::Match> failing;
        std::optional<Fault> fault;
        const char* labels;  // O: "OK", E: "ERROR", after each tick
    };
    const Fault silence{FaultKind::Silence};
    const Fault exception{FaultKind::Exception, 0, 4};
    const std::vector<Row> rows = {
        {"every set learning, then a silent line", true, Match{}, silence, "OOOOOOEEOO"},
        {"measurement reads failing, alarm reads answering", false, Match{3, 1000, 1000}, exception, "OOOOOOEEOO"},
        {"alarm reads failing, measurement reads answering", false, Match{3, 1010, 1010}, exception, "OOOOOOOEEO"},
        {"a healthy line", false, std::nullopt, std::nullopt, "OOOOOOOOOO"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int s = 0; s < 3; ++s) setMonitoring(s, !row.learning);
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        main->txtRetry->setText("1");
        measurementTick();  // the learning states read on a healthy line
        alarmTick();
        ASSERT_EQ(main->lblComm->text(), "OK");
        ASSERT_EQ(main->C1Apr + main->C2Apr + main->C3Apr, row.learning ? 3 : 0);
        if (row.fault) sim.addFault(*row.failing, *row.fault);

        std::string labels;
        for (int tick = 1; tick <= 10; ++tick) {
            if (tick == 9) sim.clearFaults();
            EXPECT_EQ(main->Vez, tick % 2 == 0);
            main->Timer_Timer();
            const QString text = main->lblComm->text();
            labels += text == "OK" ? 'O' : text == "ERROR" ? 'E' : '?';
            EXPECT_EQ(lq::foreColor(main->lblComm), text == "OK" ? lq::vbBlue : lq::vbRed);
        }
        EXPECT_EQ(labels, row.labels);
        EXPECT_EQ(main->GRet, 0);
        main->cmdAtivar_Click();  // disconnect for the next row
    }
}

TEST_F(PollState, FailedPassesCountFromAnyCaption) {
    // lblComm keeps what it showed: here the "ERROR" of an earlier run of failures.
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    lq::setForeColor(main->lblComm, lq::vbRed);
    main->lblComm->setText("ERROR");
    main->GRet = 0;
    main->txtRetry->setText("1");
    sim.addFault(Match{}, Fault{FaultKind::Exception, 0, 4});
    main->Timer_Timer();
    EXPECT_EQ(main->lblComm->text(), "ERROR");
    EXPECT_EQ(main->GRet, 1);
}

TEST(FormataHex, FourUpperCaseDigits) {
    const std::vector<std::pair<uint16_t, QString>> rows = {
        {0, "0000"}, {26, "001A"}, {700, "02BC"}, {4096, "1000"}, {65535, "FFFF"}, {0xBEEF, "BEEF"}, {15, "000F"},
    };
    for (const auto& [w, text] : rows) EXPECT_EQ(lq::FormataHex(w), text) << w;
}

// The rows run in order: a line that changes shows the change.
TEST_F(PollState, SelfDiagnosticLines) {
    struct Row { int16_t sets; uint16_t h, m1, m2, m3; QString lower, upper; };
    const std::vector<Row> rows = {
        {3, 0, 0, 0, 0, "OK", ""},
        {3, 0, 0, 4, 0, "0000", "0000  0004  0000"},
        {3, 26, 700, 4096, 65535, "001A", "02BC  1000  FFFF"},
        {1, 0, 0, 0, 0xABCD, "0000", "0000  0000  ABCD"},  // every module word, whatever Sets says
        {1, 0xBEEF, 0, 0, 0, "BEEF", "0000  0000  0000"},
        {2, 0, 0, 0, 0, "OK", ""},
    };
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.lower.toStdString() + " / " + r.upper.toStdString());
        setSets(r.sets);
        sim.setReg(1130, r.h);
        sim.setRegs(1145, {r.m1, r.m2, r.m3});
        measurementTick();
        EXPECT_EQ(main->lblAutoDiag->text(), r.lower);
        EXPECT_EQ(main->lblAutoDiag2->text(), r.upper);
    }
}

// Numbers in a locale with a decimal comma (German): the mark is a comma and 1000 and above
// show no group separator. The system locale is read at start, so the check runs in a child
// process of this test program started with that locale.
TEST_F(PollState, ValuesInALocaleWithADecimalComma) {
    if (!lqtest::InChildUnder("de_DE.UTF-8")) return;
    ASSERT_EQ(QLocale::system().decimalPoint(), ",");
    ASSERT_EQ(QLocale::system().groupSeparator(), ".");
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    sim.setRegs(regFase(0, 0), {12345, 1500, 0, 0, 90, 0, 91});
    sim.setRegs(regFase(0, 1), {705, 5});
    sim.setRegs(regFase(0, 2), {65535, 65535});
    sim.setRegs(regRefCap(1, 2), {10000, 12345});
    measurementTick();
    EXPECT_EQ(main->txtC1CapFA->text(), "1234,5");
    EXPECT_EQ(main->txtC1TgFA->text(), "1,5");
    EXPECT_EQ(main->txtC1CapFATend->text(), "90");
    EXPECT_EQ(main->txtC1TgFATend->text(), ">90");
    EXPECT_EQ(main->txtC1CapFB->text(), "70,5");
    EXPECT_EQ(main->txtC1TgFB->text(), "0,005");
    EXPECT_EQ(main->txtC1CapFC->text(), "6553,5");
    EXPECT_EQ(main->txtC1TgFC->text(), "65,535");
    EXPECT_EQ(main->txtC2CapFCVI->text(), "1000");
    EXPECT_EQ(main->txtC2TgFCVI->text(), "12,345");
}

}  // namespace

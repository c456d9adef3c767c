// The two passes of the main poll: their exact requests and pump points, what each writes,
// the learning state, a failure in the middle of a pass, and a disconnect at a pump point.
#include "poll_fixture.h"

#include "rtuwire.h"

#include <optional>

namespace {

using hmisim::Fault;
using hmisim::FaultKind;
using hmisim::Match;
using polltest::PollFixture;
using namespace polltest;

class PollPass : public PollFixture {};

const std::string kAlarmAll = "P 1010/1 1021/1 1032/1 1053/1 1064/1 1075/1 1096/1 1107/1 1118/1";
const QString kMonitoring = "Status: Monitoring...";
const QString kLearning = "Status: Calculating Reference (Learning...)";
const QString kNotPresent = "Status: Not present.";

struct PassScenario {
    const char* name;
    // A measurement pass run first (number of sets, learning sets), or none.
    std::optional<std::pair<int16_t, std::array<bool, 3>>> before;
    int16_t sets;
    std::array<bool, 3> learning;
    std::string measurement;  // requests of the measurement pass, P where the pump runs
    std::string alarm;        // requests of the alarm pass that follows
    std::array<QString, 3> status;
    std::array<int, 3> apr;
};

TEST_F(PollPass, RequestsAndPumpPointsOfEachPass) {
    const std::vector<PassScenario> scenarios = {
        {"three sets", {}, 3, {false, false, false},
         "P 6/23 1042/1 1085/1 1128/1 P 1000/7 P 1011/7 P 1022/7 P 1043/7 P 1054/7 P 1065/7 P "
         "1086/7 P 1097/7 P 1108/7 1130/1 1145/3",
         kAlarmAll, {kMonitoring, kMonitoring, kMonitoring}, {0, 0, 0}},
        {"one set", {}, 1, {false, false, false},
         "P 6/23 1042/1 P 1000/7 P 1011/7 P 1022/7 P P 1130/1 1145/3",
         kAlarmAll, {kMonitoring, kNotPresent, kNotPresent}, {0, 0, 0}},
        {"no set: as one", {}, 0, {false, false, false},
         "P 6/23 1042/1 P 1000/7 P 1011/7 P 1022/7 P P 1130/1 1145/3",
         kAlarmAll, {kMonitoring, kNotPresent, kNotPresent}, {0, 0, 0}},
        {"65535 sets: a signed -1, as one", {}, -1, {false, false, false},
         "P 6/23 1042/1 P 1000/7 P 1011/7 P 1022/7 P P 1130/1 1145/3",
         kAlarmAll, {kMonitoring, kNotPresent, kNotPresent}, {0, 0, 0}},
        {"two sets", {}, 2, {false, false, false},
         "P 6/23 1042/1 1085/1 P 1000/7 P 1011/7 P 1022/7 P 1043/7 P 1054/7 P 1065/7 P 1130/1 "
         "1145/3",
         kAlarmAll, {kMonitoring, kMonitoring, kNotPresent}, {0, 0, 0}},
        {"five sets: as three", {}, 5, {false, false, false},
         "P 6/23 1042/1 1085/1 1128/1 P 1000/7 P 1011/7 P 1022/7 P 1043/7 P 1054/7 P 1065/7 P "
         "1086/7 P 1097/7 P 1108/7 1130/1 1145/3",
         kAlarmAll, {kMonitoring, kMonitoring, kMonitoring}, {0, 0, 0}},
        {"set 2 learning", {}, 3, {false, true, false},
         "P 6/23 1042/1 1085/1 1128/1 P 1000/7 P 1011/7 P 1022/7 P P 1086/7 P 1097/7 P 1108/7 "
         "1130/1 1145/3",
         "P 1010/1 1021/1 1032/1 1096/1 1107/1 1118/1", {kMonitoring, kLearning, kMonitoring},
         {0, 1, 0}},
        {"set 1 learning", {}, 1, {true, false, false}, "P 6/23 1042/1 P P P 1130/1 1145/3",
         "P 1053/1 1064/1 1075/1 1096/1 1107/1 1118/1", {kLearning, kNotPresent, kNotPresent},
         {1, 0, 0}},
        {"set 3 learnt, then not present", std::make_pair(int16_t(3), std::array<bool, 3>{false, false, true}),
         2, {false, false, false},
         "P 6/23 1042/1 1085/1 P 1000/7 P 1011/7 P 1022/7 P 1043/7 P 1054/7 P 1065/7 P 1130/1 "
         "1145/3",
         "P 1010/1 1021/1 1032/1 1053/1 1064/1 1075/1", {kMonitoring, kMonitoring, kNotPresent},
         {0, 0, 1}},
    };
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    for (const PassScenario& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        main->C1Apr = main->C2Apr = main->C3Apr = 0;
        if (sc.before) {
            setSets(sc.before->first);
            for (int s = 0; s < 3; ++s) setMonitoring(s, !sc.before->second[s]);
            measurementTick();
        }
        setSets(sc.sets);
        for (int s = 0; s < 3; ++s) setMonitoring(s, !sc.learning[s]);
        markBoxes();
        for (int s = 0; s < 3; ++s)
            for (QLineEdit* b : valueBoxes(s)) lq::setBackColor(b, kLightRed);
        for (int s = 0; s < 3; ++s)
            for (int p = 0; p < 3; ++p) {
                main->Flags[s][p] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
                main->ledIFuga[s][p]->setBackColor(lq::vbRed);
            }

        main->Vez = false;
        EXPECT_EQ(tickSequence(), sc.measurement);
        EXPECT_TRUE(main->Vez);
        EXPECT_EQ(main->Sets, sc.sets);
        EXPECT_EQ(main->Ocupado, 0);
        EXPECT_EQ(main->lblComm->text(), "OK");
        for (int s = 0; s < 3; ++s) {
            SCOPED_TRACE("set " + std::to_string(s + 1));
            EXPECT_EQ(main->lblStatusC[s]->text(), sc.status[s]);
            EXPECT_EQ(main->Apr(s), sc.apr[s]);
            const bool present = s == 0 || sc.sets > s;
            const bool learning = present && sc.learning[s];
            // A set the unit does not have is emptied as a learning one, its references too.
            const bool empty = learning || !present;
            for (int p = 0; p < 3; ++p) {
                EXPECT_EQ(main->txtCapVI[s][p]->text(),
                          present ? lq::FormatScaled(refCapWord(s, p), 10) : QString());
                EXPECT_EQ(main->txtTgVI[s][p]->text(),
                          present ? lq::FormatScaled(refTgWord(s, p), 1000) : QString());
                const QString cap = empty ? "" : sc.apr[s] == 0 ? lq::FormatScaled(capWord(s, p), 10) : "old";
                EXPECT_EQ(main->txtCap[s][p]->text(), cap);
                EXPECT_EQ(main->txtTgTend[s][p]->text(),
                          empty ? "" : sc.apr[s] == 0 ? QString::number(tgDays(s, p)) : "old");
                // The learning reset (and the emptying of an absent set) whitens its set and
                // clears all its flags; others keep their colours (the blink, not the poll,
                // colours them).
                EXPECT_EQ(lq::backColor(main->txtTg[s][p]), empty ? lq::vbWhite : kLightRed);
                EXPECT_EQ(main->ledIFuga[s][p]->backColor(), empty ? lq::vbWhite : lq::vbRed);
                const auto& f = main->Flags[s][p];
                const int expect = empty ? 0 : 1;
                for (int v : {int(f.CapMAlta), int(f.CapAlta), int(f.TendCapMAlta), int(f.TendCapAlta),
                              int(f.TgMAlta), int(f.TgAlta), int(f.TendTgMAlta), int(f.TendTgAlta),
                              int(f.iBaixa)})
                    EXPECT_EQ(v, expect);
            }
        }

        // The alarm pass rewrites the flags of the bushings it reads (status words 0 here;
        // a set the unit does not have lights nothing whatever its words) and leaves those of
        // the learning sets.
        for (int s = 0; s < 3; ++s)
            for (int p = 0; p < 3; ++p) main->Flags[s][p].TgAlta = 1;
        EXPECT_EQ(tickSequence(), sc.alarm);
        EXPECT_FALSE(main->Vez);
        EXPECT_EQ(main->Ocupado, 0);
        for (int s = 0; s < 3; ++s)
            for (int p = 0; p < 3; ++p) EXPECT_EQ(main->Flags[s][p].TgAlta, sc.apr[s]);
    }
}

TEST_F(PollPass, PassesAlternateAndEveryPumpButTheFirstSeesOcupado) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    for (int tick = 0; tick < 4; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        flushEvents();
        sim.clearLog();
        PumpProbe probe(sim, main.data());
        main->Timer_Timer();
        const auto log = sim.requests();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0].start, tick % 2 == 0 ? 6 : 1010);
        // The first pump runs before Ocupado is set; the status pages see 1 at the others.
        ASSERT_FALSE(probe.state().ocupado.empty());
        EXPECT_EQ(probe.state().ocupado[0], 0);
        for (size_t i = 1; i < probe.state().ocupado.size(); ++i) EXPECT_EQ(probe.state().ocupado[i], 1);
        EXPECT_EQ(main->Ocupado, 0);
    }
}

TEST_F(PollPass, MeasurementPassShowsScaledValuesAndDays) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    const QString dot = QLocale::system().decimalPoint();
    // capacitance, tangent delta, capacitance days, tangent-delta days -> texts
    struct Row { uint16_t cap, tg, dc, dt; QString capText, tgText, dcText, dtText; };
    const std::array<Row, 3> rows = {{
        {705, 5, 90, 91, "70" + dot + "5", "0" + dot + "005", "90", ">90"},
        {0, 0, 0, 65535, "0", "0", "0", ">90"},
        {65535, 1000, 89, 100, "6553" + dot + "5", "1", "89", ">90"},
    }};
    for (int p = 0; p < 3; ++p)
        sim.setRegs(regFase(1, p), {rows[p].cap, rows[p].tg, 0, 0, rows[p].dc, 0, rows[p].dt});
    sim.setRegs(regRefCap(2, 1), {12345, 1500});
    measurementTick();
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(main->txtCap[1][p]->text(), rows[p].capText);
        EXPECT_EQ(main->txtTg[1][p]->text(), rows[p].tgText);
        EXPECT_EQ(main->txtCapTend[1][p]->text(), rows[p].dcText);
        EXPECT_EQ(main->txtTgTend[1][p]->text(), rows[p].dtText);
    }
    EXPECT_EQ(main->txtC3CapFBVI->text(), "1234" + dot + "5");
    EXPECT_EQ(main->txtC3TgFBVI->text(), "1" + dot + "5");
}

TEST_F(PollPass, FailureAtSet2PhaseBKeepsTheRest) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    sim.setReg(1130, 0x1234);
    measurementTick();  // a complete pass first: diagnostic lines filled
    alarmTick();
    ASSERT_EQ(main->lblAutoDiag->text(), "1234");
    ASSERT_EQ(main->lblAutoDiag2->text(), "0000  0000  0000");
    markBoxes();
    for (QLabel* l : main->lblStatusC) l->setText("old");

    // New device values everywhere; the read of set 2 phase B fails.
    setSets(2);
    for (int s = 0; s < 3; ++s)
        for (int p = 0; p < 3; ++p) sim.setReg(regFase(s, p), uint16_t(capWord(s, p) + 1));
    sim.setReg(1130, 0);
    sim.addFault(Match{3, 1054, 1054}, Fault{FaultKind::Exception, 0, 4});

    EXPECT_EQ(tickSequence(),
              "P 6/23 1042/1 1085/1 P 1000/7 P 1011/7 P 1022/7 P 1043/7 P 1054/7 1054/7 1054/7 "
              "1054/7 1054/7");
    EXPECT_EQ(main->GRet, 1);
    EXPECT_EQ(main->Ocupado, 0);
    EXPECT_EQ(main->lblComm->text(), "OK");  // as it was
    EXPECT_TRUE(main->Vez);
    EXPECT_EQ(main->Sets, 2);
    // Changed: references of the present sets, statuses, set 1 and set 2 phase A.
    for (int s = 0; s < 2; ++s)
        for (int p = 0; p < 3; ++p) EXPECT_NE(main->txtCapVI[s][p]->text(), "old");
    // Set 3, which the unit does not have now, is emptied.
    EXPECT_EQ(main->txtC3CapFAVI->text(), "");
    for (QLineEdit* b : valueBoxes(2)) EXPECT_EQ(b->text(), "") << b->objectName().toStdString();
    EXPECT_EQ(main->lblStatusC1->text(), kMonitoring);
    EXPECT_EQ(main->lblStatusC2->text(), kMonitoring);
    EXPECT_EQ(main->lblStatusC3->text(), kNotPresent);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(main->txtCap[0][p]->text(), lq::FormatScaled(capWord(0, p) + 1, 10));
    EXPECT_EQ(main->txtC2CapFA->text(), lq::FormatScaled(capWord(1, 0) + 1, 10));
    EXPECT_EQ(main->txtC2TgFATend->text(), QString::number(tgDays(1, 0)));
    // Kept: set 2 phases B and C, set 3, the diagnostic lines.
    for (QLineEdit* b : {main->txtC2CapFB, main->txtC2TgFB, main->txtC2CapFBTend, main->txtC2TgFBTend,
                         main->txtC2CapFC})
        EXPECT_EQ(b->text(), "old") << b->objectName().toStdString();
    EXPECT_EQ(main->lblAutoDiag->text(), "1234");
    EXPECT_EQ(main->lblAutoDiag2->text(), "0000  0000  0000");

    // The next tick runs the alarm pass, and the one after completes a measurement pass: only
    // then is the failed pass made good.
    sim.clearFaults();
    EXPECT_EQ(tickSequence(), kAlarmAll);
    EXPECT_EQ(main->GRet, 1);
    measurementTick();
    EXPECT_EQ(main->GRet, 0);
    EXPECT_EQ(main->txtC2CapFB->text(), lq::FormatScaled(capWord(1, 1) + 1, 10));
    EXPECT_EQ(main->lblAutoDiag->text(), "OK");
    EXPECT_EQ(main->lblAutoDiag2->text(), "");
}

TEST_F(PollPass, FailureInTheAlarmPassKeepsTheFlagsNotRead) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    for (int s = 0; s < 3; ++s)
        for (int p = 0; p < 3; ++p) main->Flags[s][p].TgMAlta = 1;
    sim.addFault(Match{3, 1064, 1064}, Fault{FaultKind::Exception, 0, 4});
    main->Vez = true;
    EXPECT_EQ(tickSequence(), "P 1010/1 1021/1 1032/1 1053/1 1064/1 1064/1 1064/1 1064/1 1064/1");
    for (int s = 0; s < 3; ++s)
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(main->Flags[s][p].TgMAlta, s * 3 + p < 4 ? 0 : 1) << s << p;
    EXPECT_EQ(main->GRet, 1);
}

// A disconnect at a pump point ends the pass there: nothing more is sent or written.
TEST_F(PollPass, DisconnectAtAPumpPointEndsThePass) {
    struct Row { const char* name; int pump; std::string sequence; };
    const std::vector<Row> rows = {
        {"tick start", 0, "P"},
        {"after the statuses", 1, "P 6/23 1042/1 1085/1 1128/1 P"},
        {"after set 1 phase A", 2, "P 6/23 1042/1 1085/1 1128/1 P 1000/7 P"},
        {"after set 1", 4, "P 6/23 1042/1 1085/1 1128/1 P 1000/7 P 1011/7 P 1022/7 P"},
        {"after set 3 phase B", 9,
         "P 6/23 1042/1 1085/1 1128/1 P 1000/7 P 1011/7 P 1022/7 P 1043/7 P 1054/7 P 1065/7 P "
         "1086/7 P 1097/7 P"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        main->GRet = 2;
        main->Vez = false;
        const std::string seq = tickSequence([this, &row](int pump) {
            if (pump == row.pump) main->cmdAtivar_Click();
        });
        EXPECT_EQ(seq, row.sequence);
        EXPECT_EQ(main->cmdAtivar->text(), "Connect");
        EXPECT_EQ(main->lblComm->text(), "Not connected");
        EXPECT_EQ(main->GRet, 2);
        EXPECT_EQ(main->Ocupado, 0);
        EXPECT_EQ(main->Vez, row.pump != 0);  // inverted only when the pass began
        // The display stays as the disconnect cleared it.
        for (int s = 0; s < 3; ++s)
            for (QLineEdit* b : valueBoxes(s)) EXPECT_EQ(b->text(), "");
        EXPECT_EQ(main->txtC1CapFAVI->text(), "");
        EXPECT_EQ(main->lblStatusC1->text(), "Status: ");
    }
}

// Ticks that come through the poll's own pumping (the timer, or a direct call) do nothing.
TEST_F(PollPass, NoTickInsideTheTicksOwnPumping) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    int nested = 0;
    const std::string seq = tickSequence([this, &nested](int pump) {
        if (pump == 1 || pump == 3) {
            main->Timer->fire();
            main->Timer_Timer();
            ++nested;
            EXPECT_EQ(main->Ocupado, 1);
        }
    });
    EXPECT_EQ(nested, 2);
    EXPECT_EQ(seq,
              "P 6/23 1042/1 1085/1 1128/1 P 1000/7 P 1011/7 P 1022/7 P 1043/7 P 1054/7 P 1065/7 P "
              "1086/7 P 1097/7 P 1108/7 1130/1 1145/3");
    EXPECT_TRUE(main->Vez);  // inverted once
    EXPECT_EQ(main->Ocupado, 0);
    // And the poll runs again afterwards.
    EXPECT_EQ(tickSequence(), kAlarmAll);
}

TEST_F(PollPass, TickWhileNotConnectedSendsNothing) {
    lq::setForeColor(main->lblComm, lq::vbRed);
    main->lblComm->setText("ERROR");
    main->GRet = 7;
    for (bool vez : {false, true}) {
        main->Vez = vez;
        EXPECT_EQ(tickSequence(), "P");
        EXPECT_EQ(main->lblComm->text(), "Not connected");
        EXPECT_EQ(lq::foreColor(main->lblComm), lq::vbRed);  // colour unchanged
        EXPECT_EQ(main->Vez, vez);
        EXPECT_EQ(main->GRet, 7);
        EXPECT_EQ(main->Ocupado, 0);
    }
}

}  // namespace

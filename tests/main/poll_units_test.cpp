// The live view after the address changes while connected, or after a reconnection to
// another unit: nothing of the unit before stays on screen or blinks, and the sets the unit
// does not have stand empty.
#include "poll_fixture.h"
#include "common/TwoDevices.h"

namespace {

using namespace polltest;

// Slave 2: one set, monitoring, its own references and measurements, no alarm.
std::vector<lqtest::Bloco> OneSetUnit() {
    return {{6, {1, 6001, 401, 6002, 402, 6003, 403}},
            {1000, {8001, 501, 0, 0, 7, 0, 8, 0, 0, 0, 0, 8002, 502, 0, 0, 7, 0, 8, 0, 0, 0, 0,
                    8003, 503, 0, 0, 7, 0, 8}},
            {1042, {0x0008}}};
}

// Slave 2: one set, learning its reference, with alarm bits in its phase status words
// (A and B: capacitance and tangent delta Very High; C: low leakage current).
std::vector<lqtest::Bloco> LearningUnit() {
    std::vector<uint16_t> fases(33, 0);
    for (int p = 0; p < 3; ++p) {
        fases[size_t(11 * p)] = uint16_t(9001 + p);
        fases[size_t(11 * p + 1)] = uint16_t(601 + p);
    }
    fases[10] = fases[21] = 0x0022;
    fases[32] = 0x0100;
    return {{6, {1, 6001, 401, 6002, 402, 6003, 403}}, {1000, fases}, {1042, {0x0000}}, {1130, {0, 0, 0, 0}}};
}

class PollUnits : public PollFixture {
protected:
    // Slave 1 (three sets) read with alarms lit on sets 1 and 2, the blink run once.
    void readFirstUnit() {
        setStatusWord(0, 0, 0x0102);  // C1FA: capacitance Very High, low leakage
        setStatusWord(1, 1, 0x0020);  // C2FB: tangent delta Very High
        measurementTick();
        alarmTick();
        main->TimerPisca_Timer();
        ASSERT_EQ(main->txtC2CapFA->text(), lq::FormatScaled(capWord(1, 0), 10));
        ASSERT_EQ(lq::backColor(main->txtC2TgFB), kLightRed);
        ASSERT_EQ(main->ledIFugaC1FA->backColor(), lq::vbRed);
    }
    std::vector<QWidget*> setWidgets(int s) const {
        std::vector<QWidget*> out;
        for (QLineEdit* b : valueBoxes(s)) out.push_back(b);
        for (int p = 0; p < 3; ++p) {
            out.push_back(main->txtCapVI[s][p]);
            out.push_back(main->txtTgVI[s][p]);
            out.push_back(main->ledIFuga[s][p]);
        }
        return out;
    }
    // Every box of set s empty and white, its lights white, its flags 0.
    void expectEmpty(int s) {
        for (QWidget* w : setWidgets(s)) {
            if (auto* b = qobject_cast<QLineEdit*>(w)) {
                EXPECT_EQ(b->text(), "") << w->objectName().toStdString();
            }
        }
        expectUnlit(s);
    }
    // Nothing of set s lit: its value boxes and lights white, its flags 0.
    void expectUnlit(int s) {
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(main->ledIFuga[s][p]->backColor(), lq::vbWhite);
        for (QLineEdit* b : valueBoxes(s)) EXPECT_EQ(lq::backColor(b), lq::vbWhite) << b->objectName().toStdString();
        for (int p = 0; p < 3; ++p) {
            const auto& f = main->Flags[s][p];
            EXPECT_EQ(f.CapMAlta + f.CapAlta + f.TendCapMAlta + f.TendCapAlta + f.TgMAlta + f.TgAlta +
                          f.TendTgMAlta + f.TendTgAlta + f.iBaixa,
                      0);
        }
    }
};

// To a one-set unit: after its measurement pass set 1 shows its values and sets 2 and 3
// stand empty under "Status: Not present.", also through its alarm pass and the blink (the
// alarm pass still reads their words, as ever). The first tick may be either pass.
TEST_F(PollUnits, SetsTheUnitDoesNotHaveStandEmpty) {
    struct Way { const char* name; bool whileConnected; bool alarmFirst; };
    const Way ways[] = {
        {"address 2 while connected, measurement pass first", true, false},
        {"address 2 while connected, alarm pass first", true, true},
        {"Disconnect, address 2, Connect", false, false},
    };
    lqtest::addDevice(sim, 2, OneSetUnit());
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        main->txtEnd->setText("1");
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        ASSERT_NO_FATAL_FAILURE(readFirstUnit());

        if (way.whileConnected)
            main->txtEnd->setText("2");
        else
            ASSERT_NO_FATAL_FAILURE(lqtest::reconnect(main.data(), "2"));
        // Before any pass on the new unit nothing of the first one blinks.
        main->TimerPisca_Timer();
        EXPECT_EQ(lq::backColor(main->txtC1CapFA), lq::vbWhite);
        EXPECT_EQ(main->ledIFugaC1FA->backColor(), lq::vbWhite);
        if (way.alarmFirst) {
            alarmTick();
            main->TimerPisca_Timer();
            for (int s = 0; s < 3; ++s) ASSERT_NO_FATAL_FAILURE(expectEmpty(s));
        }
        measurementTick();
        EXPECT_EQ(main->txtC1CapFA->text(), lq::FormatScaled(8001, 10));
        EXPECT_EQ(main->txtC1TgFCVI->text(), lq::FormatScaled(403, 1000));
        EXPECT_EQ(main->lblStatusC2->text(), "Status: Not present.");
        EXPECT_EQ(main->lblStatusC3->text(), "Status: Not present.");
        alarmTick();
        main->TimerPisca_Timer();
        main->TimerPisca_Timer();
        for (int s = 1; s < 3; ++s) ASSERT_NO_FATAL_FAILURE(expectEmpty(s));
        EXPECT_EQ(main->lblComm->text(), "OK");
        main->cmdAtivar_Click();
    }
}

// An address nobody answers: nothing of the first unit stays while the reads fail, and the
// label starts afresh whatever it showed ("OK", or "ERROR" after failures): it claims nothing,
// its light unlit, until "ERROR" comes from the fourth failed pass there.
TEST_F(PollUnits, NothingOfTheUnitBeforeStaysWhileTheNewOneIsSilent) {
    for (const bool errorBefore : {false, true}) {
        SCOPED_TRACE(errorBefore ? "ERROR before" : "OK before");
        main->txtEnd->setText("1");
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        ASSERT_NO_FATAL_FAILURE(readFirstUnit());
        if (errorBefore) {
            main->GRet = 5;
            main->MostraComm(false);
        }
        main->txtRetry->setText("1");
        main->txtEnd->setText("3");
        EXPECT_EQ(main->lblComm->text(), "");
        for (int tick = 1; tick <= 4; ++tick) {
            SCOPED_TRACE(tick);
            main->Timer_Timer();
            main->TimerPisca_Timer();
            for (int s = 0; s < 3; ++s) ASSERT_NO_FATAL_FAILURE(expectEmpty(s));
            EXPECT_EQ(main->lblAutoDiag->text(), "");
            EXPECT_EQ(main->GRet, tick);
            EXPECT_EQ(main->lblComm->text(), tick < 4 ? "" : "ERROR");
            if (tick < 4) {
                EXPECT_EQ(main->ledComm->backColor(), lq::vbWhite);
                main->TimerPisca_Timer();
                EXPECT_EQ(main->ledComm->backColor(), lq::vbWhite);
            }
        }
        // Back at the first unit, its count from zero: its values again, "OK" after its
        // measurement pass.
        main->txtRetry->setText("5");
        main->txtEnd->setText("1");
        EXPECT_EQ(main->lblComm->text(), "");
        alarmTick();
        EXPECT_EQ(main->lblComm->text(), "");
        measurementTick();
        EXPECT_EQ(main->txtC2CapFA->text(), lq::FormatScaled(capWord(1, 0), 10));
        EXPECT_EQ(main->lblComm->text(), "OK");
        main->cmdAtivar_Click();
    }
}

// A new unit's first alarm pass comes before its measurement pass (address 2 typed as slave 1's
// measurement pass made its last reads, or Disconnect, address 2, Connect): its set 1 learns
// its reference and its phase words hold alarm bits. Slave 1's learning states are not its
// own, so nothing of it lights; its measurement pass reads set 1 learning, and the alarm pass
// after skips it. Once it monitors, its own passes light what it shows.
TEST_F(PollUnits, ANewUnitsFirstAlarmPassLightsNothingOfASetItHasNotRead) {
    lqtest::addDevice(sim, 2, LearningUnit());
    for (const bool whileConnected : {true, false}) {
        SCOPED_TRACE(whileConnected ? "address 2 while connected" : "Disconnect, address 2, Connect");
        sim.withSlave(2, [](hmisim::Device& d) { d.store(1042, 0x0000); });
        main->txtEnd->setText("1");
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        ASSERT_NO_FATAL_FAILURE(readFirstUnit());
        measurementTick();
        ASSERT_EQ(main->C1Apr, 0);

        if (whileConnected)
            main->txtEnd->setText("2");
        else
            ASSERT_NO_FATAL_FAILURE(lqtest::reconnect(main.data(), "2"));
        ASSERT_TRUE(main->Vez);  // the next tick is an alarm pass
        sim.clearLog();
        main->Timer_Timer();
        main->TimerPisca_Timer();
        main->TimerPisca_Timer();
        for (int s = 0; s < 3; ++s) ASSERT_NO_FATAL_FAILURE(expectUnlit(s));
        EXPECT_EQ(main->lblComm->text(), whileConnected ? "" : "OK");  // Connect's own reads

        // Its measurement pass: set 1 learning, nothing lit; the alarm pass skips set 1.
        main->Timer_Timer();
        EXPECT_EQ(main->lblStatusC1->text(), "Status: Calculating Reference (Learning...)");
        EXPECT_EQ(main->C1Apr, 1);
        EXPECT_EQ(main->lblComm->text(), "OK");
        sim.clearLog();
        main->Timer_Timer();
        for (const auto& r : sim.requests()) EXPECT_GE(r.start, 1043) << r.start;
        main->TimerPisca_Timer();
        for (int s = 0; s < 3; ++s) ASSERT_NO_FATAL_FAILURE(expectUnlit(s));

        // It monitors: its measurement pass reads so, its alarm pass lights its bits.
        sim.withSlave(2, [](hmisim::Device& d) { d.store(1042, 0x0008); });
        measurementTick();
        alarmTick();
        main->TimerPisca_Timer();
        EXPECT_EQ(main->txtC1CapFA->text(), lq::FormatScaled(9001, 10));
        EXPECT_EQ(lq::backColor(main->txtC1CapFA), kLightRed);
        EXPECT_EQ(lq::backColor(main->txtC1TgFB), kLightRed);
        EXPECT_EQ(main->ledIFugaC1FC->backColor(), lq::vbRed);
        main->cmdAtivar_Click();
    }
}

// An address typed during a measurement pass's pump ends the pass there, also when the box
// names the pass's unit again within that pump (deleted and typed back, or 2 then 1): no set
// is read from the second unit beside values of the first, the rest of the pass does not
// fill the emptied view, and "OK" waits for a measurement pass begun after the change.
TEST_F(PollUnits, AnAddressTypedDuringAPassEndsIt) {
    struct Row {
        const char* name;
        std::vector<const char*> typed;
        uint8_t unit;  // the unit the box names after the pump
    };
    const Row rows[] = {
        {"2", {"2"}, 2},
        {"deleted and typed back", {"", "1"}, 1},
        {"2 then 1", {"2", "1"}, 1},
    };
    lqtest::addDevice(sim, 2, OneSetUnit());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        main->txtEnd->setText("1");
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        main->Vez = false;
        const std::string seq = tickSequence([this, &row](int pump) {
            if (pump != 2) return;
            for (const char* text : row.typed) main->txtEnd->setText(text);
        });
        EXPECT_EQ(seq, "P 6/23 1042/1 1085/1 1128/1 P 1000/7 P");
        for (const auto& r : sim.requests()) EXPECT_EQ(r.slave, 1);
        EXPECT_EQ(main->GRet, 0);
        for (int s = 0; s < 3; ++s) {
            ASSERT_NO_FATAL_FAILURE(expectEmpty(s));
            EXPECT_EQ(main->lblStatusC[s]->text(), "Status: ");
        }
        EXPECT_EQ(main->lblAutoDiag->text(), "");
        EXPECT_EQ(main->lblComm->text(), "");

        // The next ticks read the unit the box names only: the alarm pass claims nothing,
        // the measurement pass fills the view and brings "OK".
        sim.clearLog();
        main->Timer_Timer();
        EXPECT_EQ(main->lblComm->text(), "");
        main->Timer_Timer();
        for (const auto& r : sim.requests()) EXPECT_EQ(r.slave, row.unit);
        EXPECT_EQ(main->txtC1CapFB->text(), lq::FormatScaled(row.unit == 2 ? 8002 : capWord(0, 1), 10));
        EXPECT_EQ(main->lblAutoDiag->text(), "OK");
        EXPECT_EQ(main->lblComm->text(), "OK");
        if (row.unit == 2) {
            ASSERT_NO_FATAL_FAILURE(expectEmpty(1));
        }
        main->cmdAtivar_Click();
    }
}

}  // namespace

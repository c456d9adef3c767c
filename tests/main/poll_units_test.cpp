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

// An address typed during a measurement pass's pump ends the pass there: no set is read from
// the second unit beside values of the first.
TEST_F(PollUnits, AnAddressTypedDuringAPassEndsIt) {
    lqtest::addDevice(sim, 2, OneSetUnit());
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    main->Vez = false;
    const std::string seq = tickSequence([this](int pump) {
        if (pump == 2) main->txtEnd->setText("2");
    });
    EXPECT_EQ(seq, "P 6/23 1042/1 1085/1 1128/1 P 1000/7 P");
    for (const auto& r : sim.requests()) EXPECT_EQ(r.slave, 1);
    EXPECT_EQ(main->GRet, 0);
    // The next tick empties the display and reads the second unit only.
    sim.clearLog();
    measurementTick();
    for (const auto& r : sim.requests()) EXPECT_EQ(r.slave, 2);
    EXPECT_EQ(main->txtC1CapFB->text(), lq::FormatScaled(8002, 10));
    ASSERT_NO_FATAL_FAILURE(expectEmpty(1));
}

}  // namespace

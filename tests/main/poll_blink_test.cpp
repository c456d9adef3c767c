// The 500 ms blink of the value boxes, the low-leakage lights and the communication light.
#include "poll_fixture.h"

namespace {

using polltest::PollFixture;
using namespace polltest;

class Blink : public PollFixture {
protected:
    void SetUp() override {
        PollFixture::SetUp();
        if (HasFatalFailure()) return;
        main->TimerPisca->setEnabled(false);
    }
};

constexpr uint32_t kGrey = 0x00C0C0C0;

// V, H, colour now -> colour set; the same rule for each of the four boxes of every bushing.
TEST_F(Blink, RuleOfAValueBox) {
    struct Row { int V, H; uint32_t now, set; };
    const std::vector<Row> rows = {
        {1, 0, lq::vbWhite, kLightRed},       {1, 1, lq::vbWhite, kLightRed},
        {1, 0, kLightRed, lq::vbWhite},       {1, 1, kLightOrange, lq::vbWhite},
        {1, 0, kGrey, lq::vbWhite},           {0, 1, lq::vbWhite, kLightOrange},
        {0, 1, kLightOrange, lq::vbWhite},    {0, 1, kLightRed, lq::vbWhite},
        {0, 0, lq::vbWhite, lq::vbWhite},     {0, 0, kLightRed, lq::vbWhite},
        {0, 0, kLightOrange, lq::vbWhite},    {2, 0, lq::vbWhite, lq::vbWhite},  // only 1 counts
        {0, -1, lq::vbWhite, lq::vbWhite},    {2, 1, lq::vbWhite, kLightOrange},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "V " << r.V << " H " << r.H << " now " << std::hex << r.now);
        for (int s = 0; s < 3; ++s)
            for (int p = 0; p < 3; ++p) {
                auto& f = main->Flags[s][p];
                f.CapMAlta = f.TendCapMAlta = f.TgMAlta = f.TendTgMAlta = int16_t(r.V);
                f.CapAlta = f.TendCapAlta = f.TgAlta = f.TendTgAlta = int16_t(r.H);
                for (QLineEdit* b : valueBoxes(s)) lq::setBackColor(b, r.now);
            }
        main->TimerPisca_Timer();
        for (int s = 0; s < 3; ++s)
            for (QLineEdit* b : valueBoxes(s))
                EXPECT_EQ(lq::backColor(b), r.set) << b->objectName().toStdString();
    }
}

// Each box is decided by its own bushing's own pair of flags.
TEST_F(Blink, EachFlagPairLightsItsOwnBox) {
    using F = lq::frmBancos::BushingFlags;
    struct Pair { int16_t F::*v; int16_t F::*h; QLineEdit* (lq::frmBancos::*box)[3][3]; };
    const std::array<Pair, 4> pairs = {{
        {&F::CapMAlta, &F::CapAlta, &lq::frmBancos::txtCap},
        {&F::TendCapMAlta, &F::TendCapAlta, &lq::frmBancos::txtCapTend},
        {&F::TgMAlta, &F::TgAlta, &lq::frmBancos::txtTg},
        {&F::TendTgMAlta, &F::TendTgAlta, &lq::frmBancos::txtTgTend},
    }};
    for (int s = 0; s < 3; ++s)
        for (int p = 0; p < 3; ++p)
            for (const Pair& pr : pairs)
                for (bool veryHigh : {true, false}) {
                    for (auto& row : main->Flags)
                        for (auto& f : row) f = F{};
                    for (QWidget* w : blinkElements()) lq::setBackColor(w, lq::vbWhite);
                    (main->Flags[s][p].*(veryHigh ? pr.v : pr.h)) = 1;
                    QLineEdit* target = (main.data()->*pr.box)[s][p];
                    SCOPED_TRACE(target->objectName().toStdString());
                    main->TimerPisca_Timer();
                    for (QWidget* w : blinkElements()) {
                        if (w == main->ledComm) continue;
                        EXPECT_EQ(lq::backColor(w), w == target ? (veryHigh ? kLightRed : kLightOrange)
                                                                : lq::vbWhite)
                            << w->objectName().toStdString();
                    }
                }
}

TEST_F(Blink, LowLeakageLight) {
    struct Row { uint8_t flag; uint32_t now, set; };
    const std::vector<Row> rows = {
        {1, lq::vbWhite, lq::vbRed}, {1, lq::vbRed, lq::vbWhite}, {1, kGrey, lq::vbWhite},
        {0, lq::vbRed, lq::vbWhite}, {0, lq::vbWhite, lq::vbWhite}, {2, lq::vbWhite, lq::vbWhite},
        {255, lq::vbRed, lq::vbWhite},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.flag));
        for (int s = 0; s < 3; ++s)
            for (int p = 0; p < 3; ++p) {
                main->Flags[s][p].iBaixa = r.flag;
                main->ledIFuga[s][p]->setBackColor(r.now);
            }
        main->TimerPisca_Timer();
        for (int s = 0; s < 3; ++s)
            for (int p = 0; p < 3; ++p) EXPECT_EQ(main->ledIFuga[s][p]->backColor(), r.set);
    }
    // The light of one bushing follows that bushing's flag only.
    for (auto& row : main->Flags)
        for (auto& f : row) f.iBaixa = 0;
    main->Flags[1][2].iBaixa = 1;
    main->TimerPisca_Timer();
    for (int s = 0; s < 3; ++s)
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(main->ledIFuga[s][p]->backColor(), s == 1 && p == 2 ? lq::vbRed : lq::vbWhite);
}

TEST_F(Blink, CommunicationLight) {
    struct Row { QString caption; uint32_t now, set; };
    const std::vector<Row> rows = {
        {"OK", lq::vbWhite, lq::vbGreen},           {"OK", lq::vbGreen, lq::vbWhite},
        {"OK", lq::vbRed, lq::vbWhite},             {"ERROR", lq::vbWhite, lq::vbRed},
        {"ERROR", lq::vbRed, lq::vbWhite},          {"Not connected", lq::vbWhite, lq::vbRed},
        {"ok", lq::vbWhite, lq::vbRed},             {"OK ", lq::vbWhite, lq::vbRed},
        // No caption (another unit addressed, not answered yet): unlit.
        {"", lq::vbWhite, lq::vbWhite},             {"", lq::vbGreen, lq::vbWhite},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caption.toStdString());
        main->lblComm->setText(r.caption);
        main->ledComm->setBackColor(r.now);
        main->TimerPisca_Timer();
        EXPECT_EQ(main->ledComm->backColor(), r.set);
    }
}

// No shared phase: a box whose alarm starts one tick later blinks opposite to the first.
TEST_F(Blink, AlarmsStartingOnConsecutiveTicksBlinkInOppositePhase) {
    main->Flags[0][0].CapMAlta = 1;
    main->TimerPisca_Timer();
    EXPECT_EQ(lq::backColor(main->txtC1CapFA), kLightRed);
    main->Flags[2][1].TendTgAlta = 1;
    for (int tick = 0; tick < 6; ++tick) {
        SCOPED_TRACE(tick);
        main->TimerPisca_Timer();
        const bool aLit = lq::backColor(main->txtC1CapFA) != lq::vbWhite;
        const bool bLit = lq::backColor(main->txtC3TgFBTend) != lq::vbWhite;
        EXPECT_NE(aLit, bLit);
        EXPECT_EQ(aLit, tick % 2 == 1);
    }
    // A Very High flag that comes while the box shows orange: white first, then light red.
    main->Flags[2][1].TendTgMAlta = 1;
    const uint32_t now = lq::backColor(main->txtC3TgFBTend);
    main->TimerPisca_Timer();
    if (now == kLightOrange) {
        EXPECT_EQ(lq::backColor(main->txtC3TgFBTend), lq::vbWhite);
        main->TimerPisca_Timer();
    }
    EXPECT_EQ(lq::backColor(main->txtC3TgFBTend), kLightRed);
}

// From the device's status words through the poll to the colours, and the disconnect that
// stops the blink with everything white.
TEST_F(Blink, DisconnectLeavesEverythingWhiteAndStopped) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    setStatusWord(0, 0, 0x0102);  // C1FA: capacitance Very High, low leakage
    setStatusWord(2, 2, 0x0040);  // C3FC: tangent-delta trend High
    measurementTick();  // the unit's learning states read: its alarm pass lights
    alarmTick();
    main->TimerPisca_Timer();
    EXPECT_EQ(lq::backColor(main->txtC1CapFA), kLightRed);
    EXPECT_EQ(main->ledIFugaC1FA->backColor(), lq::vbRed);
    EXPECT_EQ(lq::backColor(main->txtC3TgFCTend), kLightOrange);
    EXPECT_EQ(main->ledComm->backColor(), lq::vbGreen);

    main->TimerPisca->setEnabled(true);
    main->cmdAtivar_Click();
    EXPECT_FALSE(main->TimerPisca->enabled());
    EXPECT_FALSE(main->Timer->enabled());
    for (QWidget* w : blinkElements())
        EXPECT_EQ(lq::backColor(w), lq::vbWhite) << w->objectName().toStdString();
    // The flags were the connection's: the next Connect may reach another unit.
    EXPECT_EQ(main->Flags[0][0].CapMAlta, 0);
    EXPECT_EQ(main->Flags[0][0].iBaixa, 0);
    EXPECT_EQ(main->Flags[2][2].TendTgAlta, 0);
}

// A Disconnect click waiting when a blink tick starts runs in the tick's pump: the tick then
// leaves the display as the disconnect cleared it, in either half of the blink.
TEST_F(Blink, DisconnectInTheTicksPumpLeavesEverythingWhite) {
    for (int half = 0; half < 2; ++half) {
        SCOPED_TRACE(half);
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        setStatusWord(0, 1, 0x0101);  // C1FB: capacitance High, low leakage
        measurementTick();
        alarmTick();
        main->TimerPisca_Timer();
        ASSERT_EQ(main->ledIFugaC1FB->backColor(), lq::vbRed);
        for (int i = 0; i < half; ++i) main->TimerPisca_Timer();
        main->TimerPisca->setEnabled(true);
        QMetaObject::invokeMethod(main, [this] { main->cmdAtivar_Click(); }, Qt::QueuedConnection);
        main->TimerPisca_Timer();
        EXPECT_EQ(main->cmdAtivar->text(), "Connect");
        EXPECT_FALSE(main->TimerPisca->enabled());
        for (QWidget* w : blinkElements())
            EXPECT_EQ(lq::backColor(w), lq::vbWhite) << w->objectName().toStdString();
    }
}

}  // namespace

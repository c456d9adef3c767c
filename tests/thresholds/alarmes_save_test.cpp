// Alarm page: the capacitance and tangent-delta save, manual and automatic.
#include "alarmes_fixture.h"

#include <cmath>

using namespace alarmestest;

namespace {

// Fixture for the alarm page's capacitance and tangent-delta save; its helpers fill the manual
// boxes, predict the automatic thresholds from the simulator's registers and check that the page
// is idle again after a save.
class AlarmesSaveTest : public AlarmesTest {
protected:
    // Writes the six manual boxes in register order: High and Very High capacitance, High and Very
    // High tangent delta, then the two trends.
    void fillManual(const QString& capH, const QString& capVH, const QString& tgH, const QString& tgVH, const QString& trendCap,
                    const QString& trendTg) {
        page->txtCapAlta->setText(capH);
        page->txtCapMAlta->setText(capVH);
        page->txtTgAlta->setText(tgH);
        page->txtTgMAlta->setText(tgVH);
        page->txtTendCapAlta->setText(trendCap);
        page->txtTendTgAlta->setText(trendTg);
    }
    // After any save, successful or refused, the button must be usable again and the wait label
    // empty.
    void expectIdle() {
        EXPECT_TRUE(page->cmdSaveAlm->isEnabled());
        EXPECT_EQ(page->lblWait->text(), "");
    }
    // The six registers the automatic mode computes for set s, position p from the seeded
    // references, percentages 3, 5, 100, 200, trends 14, 14 and bounds 300, 600.
    std::vector<uint16_t> autoGroup(int s, int p) const {
        // References sit two registers per position and eight per set from 7, so set 2 position B
        // (p = 1) reads capacitance at 17 and tangent delta at 18.
        const int i = 7 + 8 * (s - 1) + 2 * p;
        const double c = sim.reg(uint16_t(i)) / 10.0;
        const double t = sim.reg(uint16_t(i + 1)) / 1000.0;
        // Each tangent-delta threshold is the reference plus its percentage of it; a reference of
        // 500 (0.5) gives High 0.5 + 0.5 = 1.0 and Very High 0.5 + 1.0 = 1.5, and each is then
        // raised to its lower bound.
        double tgH = t * 1.0 + t, tgVH = t * 2.0 + t;
        tgH = std::max(tgH, 0.3);
        tgVH = std::max(tgVH, 0.6);
        // Capacitance goes back to register units x10 and tangent delta x1000, rounded to nearest;
        // a capacitance reference of 10000 gives 10300 and 10500, and both trends are the constant
        // 14.
        return {uint16_t(std::nearbyint((c * 0.03 + c) * 10)), uint16_t(std::nearbyint((c * 0.05 + c) * 10)),
                uint16_t(std::nearbyint(tgH * 1000)), uint16_t(std::nearbyint(tgVH * 1000)), 14, 14};
    }
    // Clears the log and dialogs after the mode switch so later checks see only the save's traffic
    // and messages.
    void automatic() {
        page->selectOption(page->optAutoAlm);
        sim.clearLog();
        dialogs->clear();
    }
};

TEST_F(AlarmesSaveTest, ManualOneBushingFrameIsByteExact) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    // Set 1 position B is the second group of six, so the write starts at 33 + 6 = 39.
    choose("1", "B");
    fillManual("515.5", "525", lqtest::Local("0.6"), "0.9", "14", "30");
    sim.clearLog();
    page->cmdSaveAlm_Click();
    // The frame is address 1, function 16, start 0, 39, count 0, 6, 12 data bytes, then each value
    // high byte first: 20, 35 is 20 x 256 + 35 = 5155, which is 515.5 x10, and 0.6 x1000 gives 600
    // as 2, 88.
    EXPECT_EQ(frames16(), (std::vector<std::vector<uint8_t>>{
                              bytes({1, 16, 0, 39, 0, 6, 12, 20, 35, 20, 130, 2, 88, 3, 132, 0, 14, 0, 30})}));
    EXPECT_EQ(sim.regs(39, 6), (std::vector<uint16_t>{5155, 5250, 600, 900, 14, 30}));
    EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
    EXPECT_EQ(shown().back().icon, lq::MsgIcon::Information);
    EXPECT_EQ(shown().back().title, "Tessarin");
    expectIdle();
    // The boxes keep what was typed.
    EXPECT_EQ(page->txtTgAlta->text(), lqtest::Local("0.6"));
}

TEST_F(AlarmesSaveTest, ManualTargetsSendTheirFrames) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    fillManual("100", "200", "0.5", "1", "999", "7");
    // The typed values in register units: capacitance x10, tangent delta x1000, trends as typed.
    const std::vector<uint16_t> g = {1000, 2000, 500, 1000, 999, 7};
    struct Case {
        const char* conj;
        const char* fase;
        std::vector<std::pair<int, int>> frames;  // start, count
    };
    // Groups are six registers per position and 24 per set from 33, positions in the order A, B,
    // C, R: set 3 R starts at 33 + 48 + 18 = 99; a whole set goes as one 24-register frame, and
    // "All" sets sends one frame per set.
    const Case cases[] = {
        {"3", "R", {{99, 6}}},
        {"3", "All", {{81, 24}}},
        {"All", "C", {{45, 6}, {69, 6}, {93, 6}}},
        {"All", "All", {{33, 24}, {57, 24}, {81, 24}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.conj) + "/" + c.fase);
        choose(c.conj, c.fase);
        fillManual("100", "200", "0.5", "1", "999", "7");
        sim.clearLog();
        dialogs->clear();
        page->cmdSaveAlm_Click();
        const auto w = writes16();
        ASSERT_EQ(w.size(), c.frames.size());
        for (size_t i = 0; i < w.size(); ++i) {
            EXPECT_EQ(w[i].start, c.frames[i].first);
            EXPECT_EQ(w[i].count, c.frames[i].second);
            // Seven header bytes, two bytes per register and a two-byte CRC make 9 + 2n, so a
            // 24-register frame is 57 bytes.
            EXPECT_EQ(w[i].raw.size(), size_t(9 + 2 * c.frames[i].second));
            for (size_t k = 0; k < w[i].values.size(); ++k)
                EXPECT_EQ(w[i].values[k], g[k % 6]);
        }
        EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
    }
    // A trend of 999 days goes out as the bytes 3 and 231.
    EXPECT_EQ(frames16()[0][7 + 8], 3);
    EXPECT_EQ(frames16()[0][7 + 9], 231);
}

TEST_F(AlarmesSaveTest, AllSetsStopAtTheFirstFailedFrameButAllAllSendsEveryFrame) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    // Each request is tried twice, so a fault lasting two tries fails that frame.
    setRetries(2);
    fillManual("100", "200", "0.5", "1", "14", "14");

    target("All", "R");
    sim.clearLog();
    // Set 2's R frame at 75 goes unanswered on both tries after set 1's at 51 succeeded; set 3's
    // at 99 is then never sent.
    sim.addFault({16, 75, 75}, {hmisim::FaultKind::Silence}, 2);
    page->cmdSaveAlm_Click();
    EXPECT_EQ(requests(), (std::vector<Req>{{16, 51, 6}, {16, 75, 6}, {16, 75, 6}}));
    EXPECT_EQ(messages(), (std::vector<QString>{"Error writing to QV-HMI"}));
    EXPECT_EQ(shown().back().icon, lq::MsgIcon::Warning);
    expectIdle();

    target("All", "All");
    sim.clearLog();
    dialogs->clear();
    // Both tries of set 1's frame get a bad checksum, yet sets 2 and 3 still go out and a single
    // error message reports the failure.
    sim.addFault({16, 33, 33}, {hmisim::FaultKind::BadCrc}, 2);
    page->cmdSaveAlm_Click();
    EXPECT_EQ(requests(), (std::vector<Req>{{16, 33, 24}, {16, 33, 24}, {16, 57, 24}, {16, 81, 24}}));
    EXPECT_EQ(messages(), (std::vector<QString>{"Error writing to QV-HMI"}));
    expectIdle();
}

TEST_F(AlarmesSaveTest, RefusedInputsSendNothing) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    struct Case {
        bool automatic;
        const char* box;
        const char* text;
        const char* message;  // prefix
    };
    // Manual capacitance is scaled by 10 and tangent delta by 1000, so 6553.6 and 65.536 both give
    // 65536, one past a 16-bit register; trends are taken as they are.
    const Case cases[] = {
        {false, "txtTendTgAlta", "", "Please fill in all the fields"},
        {false, "txtCapAlta", "", "Please fill in all the fields"},
        {false, "txtCapAlta", "1.2.3", "Invalid number"},
        {false, "txtTgAlta", ",", "Invalid number"},
        {false, "txtCapAlta", "6553.6", "Value out of range"},
        {false, "txtTgMAlta", "65.536", "Value out of range"},
        {false, "txtTendCapAlta", "65536", "Value out of range"},
        {true, "txtTgAltaP", "", "Please fill in all the fields"},
        {true, "txtTendCapAlta", "", "Please fill in all the fields"},
        {true, "txtCapAltaP", "abc", "Invalid number"},
        {true, "txtTendTgAlta", "70000", "Value out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " = \"" + c.text + "\"");
        if (c.automatic)
            page->selectOption(page->optAutoAlm);
        else
            page->selectOption(page->optManAlm);
        auto* box = page->findChild<QLineEdit*>(QString::fromLatin1(c.box));
        ASSERT_NE(box, nullptr);
        box->setText(QString::fromLatin1(c.text));
        // Enabled by hand so that each case's click reaches the input checks.
        page->cmdSaveAlm->setEnabled(true);
        sim.clearLog();
        dialogs->clear();
        page->cmdSaveAlm_Click();
        EXPECT_TRUE(requests().empty());
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_TRUE(messages()[0].startsWith(QString::fromLatin1(c.message))) << messages()[0].toStdString();
        EXPECT_EQ(shown()[0].icon, lq::MsgIcon::Warning);
        // Only the empty-field warning is checked for an empty title.
        if (QString::fromLatin1(c.message).startsWith("Please")) {
            EXPECT_EQ(shown()[0].title, "");
        }
        expectIdle();
    }

    // In the manual mode the hidden percentage boxes are not required, and the other way round.
    page->selectOption(page->optManAlm);
    page->txtCapAltaP->clear();
    sim.clearLog();
    dialogs->clear();
    page->cmdSaveAlm_Click();
    EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
    page->selectOption(page->optAutoAlm);
    page->txtCapAlta->clear();
    dialogs->clear();
    page->cmdSaveAlm_Click();
    EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
}

TEST_F(AlarmesSaveTest, AutomaticOneBushingFrameIsByteExact) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    // Seeds set 1 position A's references: capacitance 10000 and tangent delta 500.
    sim.setRegs(7, {10000, 500});
    automatic();
    page->cmdSaveAlm_Click();
    // The automatic save first reads the two tangent-delta bounds at 226, then all 24 reference
    // registers of the three sets, and only then writes.
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 226, 2}, {3, 7, 24}, {16, 33, 6}}));
    EXPECT_EQ(frames16(), (std::vector<std::vector<uint8_t>>{
                              bytes({1, 16, 0, 33, 0, 6, 12, 40, 60, 41, 4, 3, 232, 5, 220, 0, 14, 0, 14})}));
    EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
    expectIdle();
    // The page shows nothing of what it computed.
    EXPECT_EQ(page->txtCapAltaP->text(), "3");
}

TEST_F(AlarmesSaveTest, AutomaticRaisesTangentDeltaToTheLowerBounds) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    automatic();
    struct Case {
        uint16_t cap, tg, minH, maxVH;
        std::vector<uint16_t> expected;
    };
    // In the first case a reference of 100 gives 200 and 300, below 300 and 600, so both are
    // raised; with bounds 0 nothing changes; each bound applies on its own, so Very High may end
    // below High.
    const Case cases[] = {
        {10000, 100, 300, 600, {10300, 10500, 300, 600, 14, 14}},  // 0.2 and 0.3 % raised
        {0, 0, 300, 600, {0, 0, 300, 600, 14, 14}},                // zero references
        {10000, 100, 0, 0, {10300, 10500, 200, 300, 14, 14}},      // no bounds
        {10000, 150, 300, 450, {10300, 10500, 300, 450, 14, 14}},  // equal: left as computed
        {10000, 100, 700, 500, {10300, 10500, 700, 500, 14, 14}},  // Very High below High
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tg) + " " + std::to_string(c.minH) + " " + std::to_string(c.maxVH));
        sim.setRegs(7, {c.cap, c.tg});
        sim.setRegs(226, {c.minH, c.maxVH});
        sim.clearLog();
        dialogs->clear();
        page->cmdSaveAlm_Click();
        ASSERT_EQ(writes16().size(), 1u);
        EXPECT_EQ(writes16()[0].values, c.expected);
        EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
    }

    // Percentages "0": the references themselves, or the bounds where greater.
    for (QLineEdit* b : {page->txtCapAltaP, page->txtCapMAltaP, page->txtTgAltaP, page->txtTgMAltaP})
        b->setText("0");
    // With every percentage 0, 5155 gives 5155 twice; 450 stays 450 for High, being above 300,
    // while Very High is raised to 600.
    sim.setRegs(7, {5155, 450});
    sim.setRegs(226, {300, 600});
    sim.clearLog();
    page->cmdSaveAlm_Click();
    ASSERT_EQ(writes16().size(), 1u);
    EXPECT_EQ(writes16()[0].values, (std::vector<uint16_t>{5155, 5155, 450, 600, 14, 14}));
}

TEST_F(AlarmesSaveTest, AutomaticUsesEachPositionsOwnReferences) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    automatic();

    // The references are read once, before the first frame; every set has its own.
    target("All", "B");
    // The seeded references differ from set to set, as the two checks below confirm, so a write
    // using another set's references would be caught.
    std::vector<std::vector<uint16_t>> expected = {autoGroup(1, 1), autoGroup(2, 1), autoGroup(3, 1)};
    EXPECT_NE(expected[0], expected[1]);
    EXPECT_NE(expected[1], expected[2]);
    page->cmdSaveAlm_Click();
    // One bounds read and one reference read serve all three frames, at 39, 63 and 87, that is 33
    // + 6 + 24(s - 1).
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 226, 2}, {3, 7, 24}, {16, 39, 6}, {16, 63, 6}, {16, 87, 6}}));
    auto w = writes16();
    ASSERT_EQ(w.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(w[i].values, expected[i]) << "set " << i + 1;

    target("2", "All");
    sim.clearLog();
    page->cmdSaveAlm_Click();
    w = writes16();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].start, 57);
    std::vector<uint16_t> all;
    // A whole set goes as one frame, its four groups in position order.
    for (int p = 0; p < 4; ++p)
        for (uint16_t v : autoGroup(2, p))
            all.push_back(v);
    EXPECT_EQ(w[0].values, all);

    target("All", "All");
    sim.clearLog();
    page->cmdSaveAlm_Click();
    w = writes16();
    ASSERT_EQ(w.size(), 3u);
    for (int s = 1; s <= 3; ++s) {
        std::vector<uint16_t> set;
        for (int p = 0; p < 4; ++p)
            for (uint16_t v : autoGroup(s, p))
                set.push_back(v);
        EXPECT_EQ(w[s - 1].start, 33 + 24 * (s - 1));
        EXPECT_EQ(w[s - 1].values, set) << "set " << s;
    }
}

TEST_F(AlarmesSaveTest, AutomaticFailuresSendNoFrame) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    setRetries(2);
    automatic();

    // Bounds not read: no reference read, no frame.
    sim.addFault({3, 226, 227}, {hmisim::FaultKind::Silence}, 2);
    page->cmdSaveAlm_Click();
    // The bounds read fails on both tries and the save stops before the reference read.
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 226, 2}, {3, 226, 2}}));
    EXPECT_EQ(messages(), (std::vector<QString>{"Error writing to QV-HMI"}));
    expectIdle();

    // References not read: no frame.
    sim.clearLog();
    dialogs->clear();
    sim.addFault({3, 7, 30}, {hmisim::FaultKind::Short, 10}, 2);
    page->cmdSaveAlm_Click();
    // The bounds read succeeds this time; the reference read fails on both tries and nothing is
    // written.
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 226, 2}, {3, 7, 24}, {3, 7, 24}}));
    EXPECT_EQ(messages(), (std::vector<QString>{"Error writing to QV-HMI"}));
    expectIdle();

    // "All" sets: the failed frame of set 2 ends the save.
    target("All", "B");
    sim.clearLog();
    dialogs->clear();
    // Set 2's frame fails on both tries after set 1's at 39 went out; set 3's at 87 is never sent.
    sim.addFault({16, 63, 63}, {hmisim::FaultKind::Silence}, 2);
    page->cmdSaveAlm_Click();
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 226, 2}, {3, 7, 24}, {16, 39, 6}, {16, 63, 6}, {16, 63, 6}}));
    EXPECT_EQ(messages(), (std::vector<QString>{"Error writing to QV-HMI"}));

    // A percentage whose threshold is beyond its register: that box alone is named, with the
    // percentages that fit, the focus goes to it, no frame and no second message.
    target("1", "A");
    struct Refusal {
        uint16_t capacitance;  // reference, x10 pF
        QLineEdit* box;
        QString message;
    };
    // A reference of 65000 with 3 % gives 66950, past 65535; the largest percentage that fits is
    // 65535 / 65000 - 1, about 0.82 %, offered as 0.8. For 62500, 3 % gives 64375 and fits but 5 %
    // gives 65625; the limit is about 4.86 %, yet 4.8 is offered since 4.9 would give 65562.5.
    const Refusal refusals[] = {
        {65000, page->txtCapAltaP, "Value out of range: 3 (-100 to " + lqtest::Local("0.8") + ")"},
        {62500, page->txtCapMAltaP, "Value out of range: 5 (-100 to " + lqtest::Local("4.8") + ")"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.capacitance);
        sim.setRegs(7, {r.capacitance, 500});
        sim.clearLog();
        dialogs->clear();
        page->cmdSaveAlm_Click();
        EXPECT_EQ(requests(), (std::vector<Req>{{3, 226, 2}, {3, 7, 24}}));
        EXPECT_EQ(messages(), (std::vector<QString>{r.message}));
        EXPECT_EQ(page->focusWidget(), r.box);
        expectIdle();
    }
    // The largest percentage offered is saved.
    page->txtCapMAltaP->setText(lqtest::Local("4.8"));
    sim.clearLog();
    dialogs->clear();
    page->cmdSaveAlm_Click();
    EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
    // 62500 x 1.03 = 64375 and 62500 x 1.048 = 65500, both within a register.
    EXPECT_EQ(sim.regs(33, 2), (std::vector<uint16_t>{64375, 65500}));
}

}  // namespace

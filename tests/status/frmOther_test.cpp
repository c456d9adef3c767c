// The other-measurements page against the simulated HMI: the reads of a tick by the number
// of sets, where each word goes, the RTD boxes, phase configuration texts, scales, failures.
#include "status_fixture.h"

#include "platform/NumText.h"
#include "status/frmInfo.h"
#include "status/frmOther.h"

#include <gtest/gtest.h>

namespace {

using namespace statustest;

// Phase-configuration texts for codes 0, 1 and 2; SetUp gives set s code s - 1, so set 1 shows
// "RBC" and set 3 "ABR".
const char* const kCodeText[] = {"RBC", "ARC", "ABR"};


// Names of every box of set s that a tick fills: each scaled word's box and the
// phase-configuration box.
QStringList boxesOfSet(int s) {
    QStringList out;
    for (const SetWord& w : kSetWords) out << QString(w.box).arg(s);
    out << QString("txtFaseC%1").arg(s);
    return out;
}

class OtherTest : public StatusFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StatusFixture::SetUp());
        // Every word of every block distinct; the words read along but not shown too.
        for (int s = 1; s <= 3; ++s) {
            // Words 8 to 40 of each set's block, each with its own value from setWordValue.
            for (int k = 8; k <= 40; ++k) sim.setReg(uint16_t(setBase(s) + k), setWordValue(s, k));
            // Word 41 of the block is the phase code, 0 to 2 here, looked up in kCodeText.
            sim.setReg(uint16_t(setBase(s) + 41), uint16_t(s - 1));
        }
        sim.setRegs(1128, {77, 78, 79, 253, 198});  // ..., 1130, RTD A, RTD B
        // Register 1 is the RTD configuration; 3 shows both temperatures.
        sim.setReg(1, 3);
    }
    lq::frmOther* page = nullptr;
    void tick() { page->Timer1->fire(); }
    QString box(const QString& name) { return page->findChild<QLineEdit*>(name)->text(); }
    void setBox(const QString& name, const QString& text) { page->findChild<QLineEdit*>(name)->setText(text); }
};

TEST_F(OtherTest, ReadsAndFilledBoxesByTheNumberOfSets) {
    // With one set the block of set 2 at 1051 is skipped, but the 39-word read from 1094 is still
    // made, since besides set 3's block it carries the RTD words.
    const struct {
        int16_t sets;
        std::vector<Req> reads;
    } rows[] = {
        {1, {{3, 1008, 34}, {3, 1094, 39}, {3, 1, 1}}},
        {2, {{3, 1008, 34}, {3, 1051, 34}, {3, 1094, 39}, {3, 1, 1}}},
        {3, {{3, 1008, 34}, {3, 1051, 34}, {3, 1094, 39}, {3, 1, 1}}},
    };
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sets);
        delete page;
        page = openQuiet<lq::frmOther>();
        setSets(r.sets);
        sim.clearLog();
        const auto before = boxTexts(page);
        tick();
        EXPECT_EQ(requestList(), r.reads);

        // Only the boxes of sets up to the count change, plus the RTD pair; with one set, set 3's
        // boxes stay as they were even though its words are read.
        QStringList expected{"txtRTDA", "txtRTDB"};
        for (int s = 1; s <= r.sets; ++s) expected << boxesOfSet(s);
        expected.sort();
        EXPECT_EQ(changed(before, boxTexts(page)), expected);
        for (int s = 1; s <= r.sets; ++s) {
            for (const SetWord& w : kSetWords)
                EXPECT_EQ(box(QString(w.box).arg(s)), lq::FormatScaled(setWordValue(s, w.k), w.scale))
                    << QString(w.box).arg(s).toStdString();
            EXPECT_EQ(box(QString("txtFaseC%1").arg(s)), kCodeText[s - 1]);
        }
        // RTD words are in tenths: 253 shows "25.3" and 198 "19.8".
        EXPECT_EQ(box("txtRTDA"), shown("25.3"));
        EXPECT_EQ(box("txtRTDB"), shown("19.8"));
    }
    EXPECT_TRUE(dialogs->messages().empty());
}

TEST_F(OtherTest, RtdBoxesFollowTheRtdConfiguration) {
    // 0 turns both RTDs off, 1 shows A only, 2 B only, 3 both; any other code, 4 or 65535, writes
    // neither box.
    const struct {
        uint16_t c;
        const char* a;
        const char* b;
    } rows[] = {
        {0, "OFF", "OFF"}, {1, "25.3", "OFF"}, {2, "OFF", "19.8"}, {3, "25.3", "19.8"}, {4, "old", "old"},
        {65535, "old", "old"},
    };
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page = openQuiet<lq::frmOther>();
    setSets(1);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.c);
        sim.setReg(1, r.c);
        // Reset before each tick, so "old" after it means the tick did not write the box.
        setBox("txtRTDA", "old");
        setBox("txtRTDB", "old");
        tick();
        EXPECT_EQ(box("txtRTDA"), shown(r.a));
        EXPECT_EQ(box("txtRTDB"), shown(r.b));
    }
}

// Read 3 fails: the temperatures of this tick are empty texts, set 3 keeps its boxes, the
// other reads are made as usual, each with its own retries.
TEST_F(OtherTest, FailedThirdReadEmptiesTheRtdBoxesAndKeepsSetThree) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page = openQuiet<lq::frmOther>();
    setSets(3);
    for (const QString& name : boxTexts(page).keys()) setBox(name, "old");
    main->txtRetry->setText("2");
    sim.addFault(readOf(1094), exceptionReply());
    tick();
    // Each read has its own attempts: the third is sent twice, and the configuration read at 1
    // still follows.
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 1008, 34}, {3, 1051, 34}, {3, 1094, 39}, {3, 1094, 39}, {3, 1, 1}}));
    // Unlike set 3's boxes, the RTD boxes are written with empty text when the read carrying them
    // fails.
    EXPECT_EQ(box("txtRTDA"), "");
    EXPECT_EQ(box("txtRTDB"), "");
    for (const QString& name : boxesOfSet(3)) EXPECT_EQ(box(name), "old") << name.toStdString();
    // Sets 1 and 2, read before the failure, are filled as usual; the voltage at word 8 shows in
    // tenths.
    EXPECT_EQ(box("txtVFTC1FA"), lq::FormatScaled(setWordValue(1, 8), 10));
    EXPECT_EQ(box("txtVFTC2FA"), lq::FormatScaled(setWordValue(2, 8), 10));

    // The configuration read failing leaves the RTD boxes as well.
    sim.clearFaults();
    sim.addFault(readOf(1), exceptionReply());
    setBox("txtRTDA", "old");
    tick();
    EXPECT_EQ(box("txtRTDA"), "old");
    // The failing configuration read writes neither RTD box: A keeps "old" and B the empty text of
    // the previous tick.
    EXPECT_EQ(box("txtRTDB"), "");
    EXPECT_TRUE(dialogs->messages().empty());
}

TEST_F(OtherTest, NoAttemptWithARetryCountOfZero) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page = openQuiet<lq::frmOther>();
    setSets(3);
    main->txtRetry->setText("0");
    tick();
    // A retry count of zero sends no request, and every box ends the tick empty.
    EXPECT_EQ(sim.requestCount(), 0u);
    for (const QString& text : boxTexts(page)) EXPECT_EQ(text, "");
    EXPECT_TRUE(dialogs->messages().empty());
}

TEST_F(OtherTest, PhaseConfigurationTexts) {
    const struct {
        uint16_t code;
        const char* text;
    } rows[] = {{0, "RBC"}, {1, "ARC"}, {2, "ABR"}, {3, "ABC"}, {9, "ABC"}, {65535, "ABC"}};
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page = openQuiet<lq::frmOther>();
    setSets(1);
    for (const auto& r : rows) {
        // 1041 is word 41 of set 1's block, its phase code; 3 and above all show "ABC".
        sim.setReg(1041, r.code);
        tick();
        EXPECT_EQ(box("txtFaseC1"), r.text) << r.code;
    }
}

TEST_F(OtherTest, ScaledWordsAreUnsignedInTheirShortestForm) {
    // Each register has a fixed scale: 1008 in tenths, 1009 in hundredths, 1033 in thousandths;
    // words are unsigned, so 65535 at 1008 shows 6553.5, and trailing zeros go, 500/1000 giving
    // "0.5" and 340/10 "34".
    const struct {
        uint16_t reg;
        uint16_t value;
        const char* box;
        const char* text;
    } rows[] = {
        {1008, 385, "txtVFTC1FA", "38.5"},  {1009, 234, "txtIC1FA", "2.34"},    {1033, 500, "txtISomaC1", "0.5"},
        {1037, 0, "txtVABC1", "0"},         {1034, 3600, "txtAsomaC1", "360"},  {1008, 65535, "txtVFTC1FA", "6553.5"},
        {1033, 5, "txtISomaC1", "0.005"},   {1035, 65535, "txtA2C1", "6553.5"}, {1009, 65535, "txtIC1FA", "655.35"},
        {1033, 65535, "txtISomaC1", "65.535"}, {1019, 340, "txtVFTC1FB", "34"},
    };
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page = openQuiet<lq::frmOther>();
    setSets(1);
    for (const auto& r : rows) {
        sim.setReg(r.reg, r.value);
        tick();
        EXPECT_EQ(box(r.box), shown(r.text)) << r.reg << " = " << r.value;
    }
}

// Under a German locale: the decimal comma and never a group separator.
TEST_F(OtherTest, ValuesInALocaleWithADecimalComma) {
    if (!lqtest::InChildUnder("de_DE.UTF-8")) return;
    // This locale groups thousands with ".", so "1200" below shows no grouping is used.
    ASSERT_EQ(QLocale::system().decimalPoint(), ",");
    ASSERT_EQ(QLocale::system().groupSeparator(), ".");
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page = openQuiet<lq::frmOther>();
    auto* info = openQuiet<lq::frmInfo>();
    setSets(1);
    sim.setRegs(1008, {65535, 1234});
    sim.setReg(1033, 12345);
    // 12000 in tenths is 1200, which would read "1.200" with a group separator.
    sim.setReg(1037, 12000);
    sim.setRegs(1141, {205, 1, 2});
    tick();
    info->Timer1->fire();
    EXPECT_EQ(box("txtVFTC1FA"), "6553,5");
    EXPECT_EQ(box("txtIC1FA"), "12,34");
    EXPECT_EQ(box("txtISomaC1"), "12,345");
    EXPECT_EQ(box("txtVABC1"), "1200");
    EXPECT_EQ(box("txtRTDA"), "25,3");
    // The information page's firmware text follows the same decimal comma.
    EXPECT_EQ(info->txtFwHMI->text(), "2,05");
}

}  // namespace

// The self-diagnostic page against the simulated HMI: the reads of a tick, where each word
// goes by the number of sets, the hexadecimal texts, failures and the memory reset.
#include "status_fixture.h"

#include "main/frmBancos.h"
#include "platform/NumText.h"
#include "status/frmAD.h"

#include <hmisim/Demo.h>

#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using namespace statustest;

// Boxes of module n and the register of each.
struct ModuleBox {
    // QString::arg puts the module number in %1: module 2 gives "txtErrosMM2".
    const char* box;  // %1: the module
    int reg;          // for module n: reg + step x (n - 1)
    // Register distance between consecutive modules; the two detail words alternate, hence 2.
    int step;
};
// All registers fall in 1145..1166, the tick's 22-word read: txtMemDetErros2MM3 is 1162 + 2 x 2 =
// 1166, its last word.
const ModuleBox kModuleBoxes[] = {
    {"txtErrosMM%1", 1145, 1},        {"txtMemErrosMM%1", 1149, 1},
    {"txtDetErros1MM%1", 1155, 2},    {"txtDetErros2MM%1", 1156, 2},
    {"txtMemDetErros1MM%1", 1161, 2}, {"txtMemDetErros2MM%1", 1162, 2},
};

// A distinct word per register from 1130 to 1166, so a box filled from the wrong one fails: 1148
// gives 0x1000 + 0x111 x 18 = 0x2332, and 1166 the largest, 0x3664.
uint16_t wordOf(int reg) { return uint16_t(0x1000 + 0x111 * (reg - 1130)); }

class ADTest : public StatusFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StatusFixture::SetUp());
        for (int r = 1130; r <= 1166; ++r) sim.setReg(uint16_t(r), wordOf(r));
    }
    lq::frmAD* page = nullptr;
    void tick() { page->Timer1->fire(); }
    QString box(const QString& name) { return page->findChild<QLineEdit*>(name)->text(); }
    void markAll() {
        // A text no tick writes, so a box the tick leaves alone keeps "old".
        for (QLineEdit* b : page->findChildren<QLineEdit*>()) b->setText("old");
    }
};

TEST_F(ADTest, ReadsAndFilledBoxesByTheNumberOfSets) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    for (int16_t sets : {1, 2, 3}) {
        SCOPED_TRACE(sets);
        // A fresh page per count so the diff shows only this tick; the first pass deletes a null
        // pointer, a no-op.
        delete page;
        page = openQuiet<lq::frmAD>();
        setSets(sets);
        sim.clearLog();
        const auto before = boxTexts(page);
        tick();
        // The same two reads for any set count: the HMI word at 1130, then all 22 module words
        // from 1145.
        EXPECT_EQ(requestList(), (std::vector<Req>{{3, 1130, 1}, {3, 1145, 22}}));

        // Two HMI boxes plus six per module up to the set count: 14 names for two sets.
        QStringList expected{"txtErrosIHM", "txtMemErrosIHM"};
        for (int n = 1; n <= sets; ++n)
            for (const ModuleBox& b : kModuleBoxes) expected << QString(b.box).arg(n);
        expected.sort();
        EXPECT_EQ(changed(before, boxTexts(page)), expected);
        EXPECT_EQ(box("txtErrosIHM"), lq::FormataHex(wordOf(1130)));
        // The HMI memory word comes from inside the module read, at 1148.
        EXPECT_EQ(box("txtMemErrosIHM"), lq::FormataHex(wordOf(1148)));
        for (int n = 1; n <= sets; ++n)
            for (const ModuleBox& b : kModuleBoxes)
                EXPECT_EQ(box(QString(b.box).arg(n)), lq::FormataHex(wordOf(b.reg + b.step * (n - 1))))
                    << QString(b.box).arg(n).toStdString();
    }
    EXPECT_TRUE(dialogs->messages().empty());
}

TEST_F(ADTest, WordsShowAsFourHexadecimalDigits) {
    // Four upper-case digits, zero-padded: 18 is 0x12, "0012"; 483 is 0x1E3, "01E3".
    const struct {
        uint16_t word;
        const char* text;
    } rows[] = {{0, "0000"}, {18, "0012"}, {161, "00A1"}, {483, "01E3"}, {65535, "FFFF"}};
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page = openQuiet<lq::frmAD>();
    setSets(3);
    for (const auto& r : rows) {
        // One word from the single read at 1130, one inside the 22-word read, and that read's last
        // word.
        sim.setReg(1130, r.word);
        sim.setReg(1148, r.word);
        sim.setReg(1166, r.word);
        tick();
        EXPECT_EQ(box("txtErrosIHM"), r.text);
        EXPECT_EQ(box("txtMemErrosIHM"), r.text);
        EXPECT_EQ(box("txtMemDetErros2MM3"), r.text);
    }
}

TEST_F(ADTest, FailedHmiWordEndsTheTickWithNothingChanged) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page = openQuiet<lq::frmAD>();
    setSets(3);
    markAll();
    // The retry box is the number of attempts in all: "3" gives three requests.
    main->txtRetry->setText("3");
    sim.addFault(readOf(1130), exceptionReply());
    const auto before = boxTexts(page);
    tick();
    // The module read is never sent once the HMI word has failed every attempt.
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 1130, 1}, {3, 1130, 1}, {3, 1130, 1}}));
    EXPECT_EQ(boxTexts(page), before);
    EXPECT_TRUE(dialogs->messages().empty());
}

TEST_F(ADTest, FailedModuleWordsLeaveAllButTheHmiWord) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page = openQuiet<lq::frmAD>();
    setSets(3);
    markAll();
    main->txtRetry->setText("2");
    sim.addFault(readOf(1145), exceptionReply());
    const auto before = boxTexts(page);
    tick();
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 1130, 1}, {3, 1145, 22}, {3, 1145, 22}}));
    // The HMI word, read before the failing block, is shown; txtMemErrosIHM stays "old" since its
    // word is in the block.
    EXPECT_EQ(changed(before, boxTexts(page)), QStringList{"txtErrosIHM"});
    EXPECT_TRUE(dialogs->messages().empty());
}

// One 06 write of 1 to 178, nothing shown and no box changed, whatever the result; while
// not connected nothing reaches the HMI.
TEST_F(ADTest, ResetSendsOneWriteAndShowsNothing) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page = openQuiet<lq::frmAD>();
    setSets(3);
    tick();
    const auto before = boxTexts(page);
    sim.clearLog();
    page->cmdReset->click();
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 1u);
    // Modbus RTU: unit 1, function 6 (write single register), register 0x00B2 = 178, value 1, then
    // the two CRC bytes.
    EXPECT_EQ(log[0].raw, (std::vector<uint8_t>{0x01, 0x06, 0x00, 0xB2, 0x00, 0x01, 0xE8, 0x2D}));
    EXPECT_EQ(boxTexts(page), before);
    EXPECT_TRUE(page->cmdReset->isEnabled());
    EXPECT_TRUE(dialogs->messages().empty());

    // Failing: retried, still nothing shown.
    main->txtRetry->setText("2");
    hmisim::Match write178;
    write178.function = 6;
    write178.first = write178.last = 178;
    sim.addFault(write178, exceptionReply());
    sim.clearLog();
    page->cmdReset_Click();
    // Two attempts, the count set above, and still no message.
    EXPECT_EQ(requestList(), (std::vector<Req>{{6, 178, 1}, {6, 178, 1}}));
    EXPECT_TRUE(dialogs->messages().empty());

    main->cmdAtivar_Click();
    ASSERT_EQ(main->cmdAtivar->text(), "Connect");
    sim.clearLog();
    page->cmdReset_Click();
    // While disconnected the reset sends nothing.
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_TRUE(dialogs->messages().empty());
    EXPECT_EQ(boxTexts(page), before);
}

// The demo device clears its memory words on the reset; the next tick shows them.
TEST_F(ADTest, DemoDeviceClearsTheMemoryWordsOnReset) {
    hmisim::seedDemo(sim);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page = openQuiet<lq::frmAD>();
    tick();
    const QStringList memory = {"txtMemErrosIHM",     "txtMemErrosMM1",     "txtMemErrosMM2",
                                "txtMemErrosMM3",     "txtMemDetErros1MM1", "txtMemDetErros2MM1",
                                "txtMemDetErros1MM2", "txtMemDetErros2MM2", "txtMemDetErros1MM3",
                                "txtMemDetErros2MM3"};
    // More than five of the ten memory boxes must be nonzero for the reset's effect to show.
    int nonzero = 0;
    for (const QString& b : memory) nonzero += box(b) != "0000";
    EXPECT_GT(nonzero, 5);
    EXPECT_EQ(box("txtErrosIHM"), "0000");
    EXPECT_EQ(box("txtErrosMM1"), "0000");

    page->cmdReset_Click();
    tick();
    for (const QString& b : memory) EXPECT_EQ(box(b), "0000") << b.toStdString();
    // Register 178, written with 1 by the reset, reads 0 again on the demo device.
    EXPECT_EQ(sim.regs(178, 1), std::vector<uint16_t>{0});
}

}  // namespace

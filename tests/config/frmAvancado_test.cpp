// The advanced page: controls, load, activation reads, the analogue output frame and the
// command buttons, against the simulated HMI.
#include "avancado_fixture.h"

#include "main/PageManager.h"
#include "main/frmBancos.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/VbTimer.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <QTreeWidget>
#include <hmisim/Demo.h>

#include <map>

using namespace lq;
using namespace avancadotest;

namespace {

using lqtest::items;

// Google Test cases drive the advanced configuration page through the AvancadoTest fixture. open()
// builds and loads the page, activatePage() runs its activation reads, and each check compares the
// controls with the registers set in the simulator `sim`, the request log it keeps and the boxes
// recorded by `dialogs`. Reads appear in the log as {function 3, first register, count} and
// commands as function 6 writes of one value. The cases cover the layout and its state before any
// link, the load and activation reads, failed reads, the analogue output frame, typing limits and
// the command buttons. A last fixture reaches the page through the main tree against the demo
// device.
TEST_F(AvancadoTest, ControlsTextsAndLoadWhileNotConnected) {
    open();
    for (const char* name :
         {"cboSaidaAnalog", "cboRTD", "txtHisterese", "txtIntervalo", "txtConstante", "txtIFuga", "txtIFuga2",
          "txtIFuga3", "cboAm1", "cboAm2", "cboAm3", "cboTroca1", "cboTroca2", "cboTroca3", "cboRoll", "txtMinTng",
          "txtMaxTng", "cmdSave", "lblWait", "cboSaida", "chkConj1", "chkConj2", "chkConj3", "chkFA", "chkFB",
          "chkFC", "optCap", "optTg", "txtInicial", "txtFinal", "lbl1", "lbl2", "cmdRec1", "cmdRec2", "cmdRec3",
          "cmdResetLOG"})
        EXPECT_NE(av->findChild<QWidget*>(name), nullptr) << name;

    // items() compares the whole list in order, so an item's index is the value the page stores:
    // index 4 here is "4 ... 20 mA", the text that a register word of 4 selects during activation.
    EXPECT_EQ(items(av->cboSaidaAnalog),
              (QStringList{"0 ... 1 mA", "0 ... 5 mA", "0 ... 10 mA", "0 ... 20 mA", "4 ... 20 mA"}));
    EXPECT_EQ(items(av->cboRTD), (QStringList{"Both OFF", "RTD A ON", "RTD B ON", "Both ON"}));
    EXPECT_EQ(items(av->cboRoll), (QStringList{"OFF", "ON"}));
    for (QComboBox* c : {av->cboAm1, av->cboAm2, av->cboAm3})
        EXPECT_EQ(items(c), (QStringList{"Stopped", "Running"}));
    for (QComboBox* c : {av->cboTroca1, av->cboTroca2, av->cboTroca3})
        EXPECT_EQ(items(c), (QStringList{"RBC", "ARC", "ABR", "ABC"}));
    EXPECT_EQ(items(av->cboSaida), (QStringList{"1", "2"}));
    // Lists start without a selection, but the output list, which the load step sets.
    for (QComboBox* c : av->findChildren<QComboBox*>()) {
        EXPECT_FALSE(c->isEditable()) << c->objectName().toStdString();
        if (c != av->cboSaida) {
            EXPECT_EQ(c->currentIndex(), -1) << c->objectName().toStdString();
        }
    }
    // Output "1" is preselected even without a link, so the frame always has an output to read
    // when one becomes available.
    EXPECT_EQ(av->cboSaida->currentText(), "1");

    QStringList labels;
    for (QLabel* l : av->findChildren<QLabel*>())
        labels << l->text();
    for (const char* t :
         {"Advanced Configuration", "RTD Configuration:", "Screen Roll:", "Relay Hysteresis:", "%", "LOG Interval:",
          "hours", "Trend Time Constant:", "days", "Low Leakage Current Alarm Set 1:", "mA",
          "Low Leakage Current Alarm Set 2:", "Low Leakage Current Alarm Set 3:", "Analog Output Range:",
          "Sampling Set 1:", "Sampling Set 2:", "Sampling Set 3:", "Bushing Exchange Set 1:",
          "Bushing Exchange Set 2:", "Bushing Exchange Set 3:", "Minimun Tangent Delta Alarm:",
          "Maximum Tangent Delta Alarm:", "Analog Output:", "Bushing Set:", "Phase:", "Analog Variable:",
          "Initial Value:", "Final Value:"})
        EXPECT_TRUE(labels.contains(t)) << t;
    EXPECT_EQ(av->fraSaidas->title(), "Analog Outputs");
    EXPECT_EQ(av->optCap->text(), "Capacitance");
    EXPECT_EQ(av->optTg->text(), "Tangent Delta");
    EXPECT_TRUE(av->optCap->isChecked());
    EXPECT_EQ(av->lbl1->text(), "pF");
    EXPECT_EQ(av->lbl2->text(), "pF");
    const std::pair<QCheckBox*, const char*> checks[] = {{av->chkConj1, "1"}, {av->chkConj2, "2"},
                                                         {av->chkConj3, "3"}, {av->chkFA, "A"},
                                                         {av->chkFB, "B"},    {av->chkFC, "C"}};
    for (const auto& [c, caption] : checks) {
        EXPECT_EQ(c->text(), caption);
        EXPECT_FALSE(c->isChecked());
    }
    EXPECT_EQ(av->cmdRec1->text(), "Recalculate Reference Set 1");
    EXPECT_EQ(av->cmdRec2->text(), "Recalculate Reference Set 2");
    EXPECT_EQ(av->cmdRec3->text(), "Recalculate Reference Set 3");
    EXPECT_EQ(av->cmdResetLOG->text(), "Reset LOG");
    // The command buttons are checked for equal size by comparing the first with the reset button.
    EXPECT_EQ(av->cmdRec1->size(), av->cmdResetLOG->size());
    EXPECT_EQ(foreColor(av->txtHisterese), vbBlue);
    EXPECT_EQ(backColor(av->txtInicial), vbWhite);
    EXPECT_EQ(foreColor(av->lblWait), vbBlue);
    EXPECT_TRUE(av->txtMinTng->alignment() & Qt::AlignHCenter);

    // Not connected: nothing read, the commands enabled.
    EXPECT_TRUE(av->cmdRec1->isEnabled());
    // With no link, activation must leave the boxes empty, send no request and raise no box; the
    // connected tests below depend on the same activation sending reads.
    activatePage();
    EXPECT_EQ(av->txtHisterese->text(), "");
    EXPECT_EQ(av->txtInicial->text(), "");
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(AvancadoTest, TheTreeMakesThisPage) {
    // The page is found by its name in the built-in factory table, and the page it makes must be
    // parented to the main window.
    const PageFactory make = builtInPageFactory("frmAvancado");
    ASSERT_TRUE(make);
    page = make(main.data());
    ASSERT_NE(qobject_cast<frmAvancado*>(page.data()), nullptr);
    EXPECT_EQ(page->parentWidget(), main.data());
}

TEST_F(AvancadoTest, LoadReadsOutputOne) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    open();
    // Loading sends a single read of 13 words from 105, the block that holds both outputs' ranges
    // and option words, and shows output 1: 4500 and 6500 in tenths give 450 and 650 pF.
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 105, 13}}));
    EXPECT_EQ(av->txtInicial->text(), "450");
    EXPECT_EQ(av->txtFinal->text(), "650");
    EXPECT_TRUE(av->optCap->isChecked());
    EXPECT_TRUE(av->chkConj1->isChecked());
    EXPECT_FALSE(av->chkConj2->isChecked());
    EXPECT_TRUE(av->chkFA->isChecked() && av->chkFB->isChecked() && av->chkFC->isChecked());
    // The main window's timer stays stopped while this page is open; the tree test shows closing
    // the page starts it again.
    EXPECT_FALSE(main->Timer->enabled());
}

TEST_F(AvancadoTest, ActivationReadsEverySettingInOrder) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    open();
    sim.clearLog();
    activatePage();
    // The seven blocks are read in this order on each activation; ActivationFailures depends on
    // this order to work out which reads a failure skips.
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 226, 2}, {3, 0, 6}, {3, 31, 1}, {3, 105, 13}, {3, 204, 1},
                                               {3, 184, 2}, {3, 119, 4}}));
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(av->txtMinTng->text(), shown("0.5"));
    EXPECT_EQ(av->txtMaxTng->text(), "1");
    EXPECT_EQ(av->cboSaidaAnalog->currentText(), "4 ... 20 mA");
    EXPECT_EQ(av->cboRTD->currentText(), "Both ON");
    EXPECT_EQ(av->txtIntervalo->text(), "24");
    EXPECT_EQ(av->txtConstante->text(), "30");
    EXPECT_EQ(av->txtIFuga->text(), shown("0.5"));
    EXPECT_EQ(av->txtHisterese->text(), "2");
    EXPECT_EQ(av->cboRoll->currentText(), "ON");
    EXPECT_EQ(av->txtIFuga2->text(), shown("0.5"));
    EXPECT_EQ(av->txtIFuga3->text(), shown("0.5"));
    for (QComboBox* c : {av->cboAm1, av->cboAm2, av->cboAm3})
        EXPECT_EQ(c->currentText(), "Running");
    for (QComboBox* c : {av->cboTroca1, av->cboTroca2, av->cboTroca3})
        EXPECT_EQ(c->currentText(), "ABC");

    // Whole words, bit by bit sampling, shortest texts; values that are no item select none.
    sim.setRegs(0, {5, 4, 1, 999, 300, 65535});
    // Hysteresis is also in tenths: 1 gives 0.1, and the earlier 20 gave 2.
    sim.setReg(31, 1);
    // Screen roll is register 204: 1 is "ON" and 2 matches no item.
    sim.setReg(204, 2);
    // Word 119 holds one running bit per set: 6 is binary 110, so set 1 is stopped and sets 2 and
    // 3 run. Words 120 to 122 index the exchange list, where 4 is past "ABC".
    sim.setRegs(119, {6, 0, 4, 1});
    // Leakage sets 2 and 3 are whole words in tenths: 256 gives 25.6 and 0 gives "0".
    sim.setRegs(184, {256, 0});
    // Both tangent delta alarms are in thousandths: 1 gives 0.001 and 65535 gives 65.535.
    sim.setRegs(226, {1, 65535});
    activatePage();
    EXPECT_EQ(av->cboSaidaAnalog->currentIndex(), -1);
    EXPECT_EQ(av->cboRTD->currentIndex(), -1);
    EXPECT_EQ(av->txtIntervalo->text(), "999");
    EXPECT_EQ(av->txtConstante->text(), "300");
    EXPECT_EQ(av->txtIFuga->text(), shown("6553.5"));
    EXPECT_EQ(av->txtHisterese->text(), shown("0.1"));
    EXPECT_EQ(av->cboRoll->currentIndex(), -1);
    EXPECT_EQ(av->cboAm1->currentText(), "Stopped");
    EXPECT_EQ(av->cboAm2->currentText(), "Running");
    EXPECT_EQ(av->cboAm3->currentText(), "Running");
    EXPECT_EQ(av->cboTroca1->currentText(), "RBC");
    EXPECT_EQ(av->cboTroca2->currentIndex(), -1);
    EXPECT_EQ(av->cboTroca3->currentText(), "ARC");
    EXPECT_EQ(av->txtIFuga2->text(), shown("25.6"));
    EXPECT_EQ(av->txtIFuga3->text(), "0");
    EXPECT_EQ(av->txtMinTng->text(), shown("0.001"));
    EXPECT_EQ(av->txtMaxTng->text(), shown("65.535"));
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(AvancadoTest, ActivationFailures) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    open();
    activatePage();
    // One retry and a fault on the first register of one block make exactly that read fail in each
    // case below.
    retries(1);
    patientLine();
    struct Case {
        int reg;                   // the read that gets no answer
        std::vector<Req> sent;     // what the activation sends
        size_t messages;           // "Error reading QV-HMI" boxes
    };
    const Req r226{3, 226, 2}, r0{3, 0, 6}, r31{3, 31, 1}, r105{3, 105, 13}, r204{3, 204, 1}, r184{3, 184, 2},
        r119{3, 119, 4};
    // Read 226 fails with no message and later reads still run. A failure in block 0 skips 31, 105
    // and 204. A failure at 31 skips 105 and 204, and one at 105 skips 204. Reads 184 and 119
    // always follow, and every failure but 226 shows one box.
    const Case cases[] = {
        {226, {r226, r0, r31, r105, r204, r184, r119}, 0},
        {0, {r226, r0, r184, r119}, 1},
        {31, {r226, r0, r31, r184, r119}, 1},
        {105, {r226, r0, r31, r105, r184, r119}, 1},
        {204, {r226, r0, r31, r105, r204, r184, r119}, 1},
        {184, {r226, r0, r31, r105, r204, r184, r119}, 1},
        {119, {r226, r0, r31, r105, r204, r184, r119}, 1},
    };
    // Each case: the failed read's registers hold other values; a failed read changes no
    // control, nor do the reads it skips.
    const std::map<int, std::vector<uint16_t>> other = {
        {226, {7, 7}}, {0, {0, 0, 1, 7, 7, 7}}, {31, {7}}, {105, {7, 7}}, {204, {0}}, {184, {7, 7}},
        {119, {0, 0, 0, 0}}};
    // Each case first restores the device values and activates once, so the controls start in a
    // known state before the faulty activation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reg);
        // Back to the device's first values.
        sim.clearFaults();
        sim.setRegs(0, {4, 3, 1, 24, 30, 5});
        sim.setReg(31, 20);
        sim.setRegs(105, {4500, 6500, 0, 2000});
        sim.setReg(204, 1);
        sim.setRegs(184, {5, 5});
        sim.setRegs(119, {7, 3, 3, 3});
        sim.setRegs(226, {500, 1000});
        activatePage();
        // The failing block gets values that differ from the restored ones, so any control it
        // still changed would fail the checks below.
        sim.setRegs(uint16_t(c.reg), other.at(c.reg));
        sim.addFault({3, c.reg, c.reg}, garbled());
        sim.clearLog();
        dialogs->clear();
        activatePage();
        EXPECT_EQ(requestList(), c.sent);
        EXPECT_EQ(texts(), std::vector<QString>(c.messages, "Error reading QV-HMI"));
        for (const auto& s : dialogs->shown) {
            EXPECT_EQ(s.title, "Tessarin");
            EXPECT_EQ(s.icon, MsgIcon::Warning);
        }
        // These controls, one from each block, must still show the restored values whether their
        // block failed, was skipped or was read again unchanged.
        EXPECT_EQ(av->txtMinTng->text(), shown("0.5"));
        EXPECT_EQ(av->cboSaidaAnalog->currentText(), "4 ... 20 mA");
        EXPECT_EQ(av->txtIntervalo->text(), "24");
        EXPECT_EQ(av->txtHisterese->text(), "2");
        EXPECT_EQ(av->txtInicial->text(), "450");
        EXPECT_EQ(av->cboRoll->currentText(), "ON");
        EXPECT_EQ(av->txtIFuga2->text(), shown("0.5"));
        EXPECT_EQ(av->cboAm1->currentText(), "Running");
        EXPECT_EQ(av->cboTroca1->currentText(), "ABC");
    }
}

TEST_F(AvancadoTest, RetryCountZeroShowsThreeMessagesAndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    open();
    sim.clearLog();
    // With no retries, activation sends nothing and shows three boxes, fewer than the seven blocks
    // it reads when connected.
    retries(0);
    activatePage();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(texts(), std::vector<QString>(3, "Error reading QV-HMI"));
}

// ---- Analogue outputs -----------------------------------------------------------------------

TEST_F(AvancadoTest, OutputTwoChosenInTheListShowsItsWord) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    open();
    sim.setRegs(107, {250, 1500});
    // Output 2's words are 107 and 108 for its range and 117 for its option word; 288 is 0x120.
    sim.setReg(117, 288);  // bits 5 and 8: set 1, tangent delta
    sim.clearLog();
    // The user picks "2": the list's own activation runs the handler.
    choose(av->cboSaida, "2");
    EXPECT_EQ(av->cboSaida->currentText(), "2");
    // The read, then the option's click (its change of option) reads again.
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 105, 13}, {3, 105, 13}}));
    EXPECT_TRUE(av->optTg->isChecked());
    // Under tangent delta the range is in thousandths: 250 gives 0.25 and 1500 gives 1.5.
    EXPECT_EQ(av->txtInicial->text(), shown("0.25"));
    EXPECT_EQ(av->txtFinal->text(), shown("1.5"));
    EXPECT_EQ(av->lbl1->text(), "%");
    EXPECT_EQ(av->lbl2->text(), "%");
    EXPECT_TRUE(av->chkConj1->isChecked());
    for (QCheckBox* c : {av->chkConj2, av->chkConj3, av->chkFA, av->chkFB, av->chkFC})
        EXPECT_FALSE(c->isChecked()) << c->objectName().toStdString();

    // The option does not change: no second read.
    sim.clearLog();
    // Choosing the same output again reads once, because the option is already tangent delta and
    // its handler does not fire.
    av->cboSaida_Click();
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 105, 13}}));
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(AvancadoTest, BitEightAloneDecidesTheVariable) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    open();
    sim.setRegs(105, {1234, 5678});
    struct Case {
        uint16_t word;
        bool tangente;
        const char* inicial;
        const char* unit;
    };
    // Word 116 is output 1's option word. 0xFE7F sets every bit except 7 and 8 and still gives
    // capacitance, so only bit 8 chooses the unit and the range scale: 1234 shows as 123.4 pF or
    // 1.234 %.
    const Case cases[] = {
        {0x0000, false, "123.4", "pF"},  // neither bit 7 nor bit 8
        {0x0180, true, "1.234", "%"},    // both
        {0x0080, false, "123.4", "pF"},
        {0x0100, true, "1.234", "%"},
        {0xFE7F, false, "123.4", "pF"},  // every other bit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        sim.setReg(116, c.word);
        av->cboSaida_Click();
        EXPECT_EQ(av->optTg->isChecked(), c.tangente);
        EXPECT_EQ(av->optCap->isChecked(), !c.tangente);
        EXPECT_EQ(av->txtInicial->text(), shown(c.inicial));
        EXPECT_EQ(av->lbl1->text(), c.unit);
    }
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(AvancadoTest, OptionClickShowsTheStoredRangeInItsUnit) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    sim.setRegs(105, {1500, 6500});
    open();
    EXPECT_EQ(av->txtInicial->text(), "150");
    sim.clearLog();
    // Clicking the other option reads block 105 again and shows the same stored 1500 in the new
    // scale: 1.5 % instead of 150 pF.
    av->optTg->click();
    EXPECT_TRUE(av->optTg->isChecked());
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 105, 13}}));
    EXPECT_EQ(av->txtInicial->text(), shown("1.5"));
    EXPECT_EQ(av->txtFinal->text(), shown("6.5"));
    EXPECT_EQ(av->lbl1->text(), "%");
    // The check boxes stay as the user set them.
    av->chkConj2->setChecked(true);
    // Switching back restores the pF view without touching the check boxes, which only an output
    // read sets.
    av->optCap->click();
    EXPECT_EQ(av->txtInicial->text(), "150");
    EXPECT_EQ(av->lbl2->text(), "pF");
    EXPECT_TRUE(av->chkConj2->isChecked());

    // A failed read: the labels already changed, the range boxes empty, one message.
    retries(1);
    patientLine();
    sim.addFault({3, 105, 105}, garbled());
    // With the read failing, the units have already switched but both range boxes are cleared, so
    // no stale number shows under the new unit.
    av->optTg->click();
    EXPECT_EQ(av->lbl1->text(), "%");
    EXPECT_EQ(av->txtInicial->text(), "");
    EXPECT_EQ(av->txtFinal->text(), "");
    EXPECT_EQ(texts(), std::vector<QString>{"Error reading QV-HMI"});

    // An output chosen while the read fails changes nothing.
    av->txtInicial->setText("12");
    dialogs->clear();
    // A failed output read leaves the user's typed range and check boxes as they were, and shows
    // one box.
    av->cboSaida->setCurrentIndex(1);
    av->cboSaida_Click();
    EXPECT_EQ(av->txtInicial->text(), "12");
    EXPECT_TRUE(av->chkConj2->isChecked());
    EXPECT_EQ(texts(), std::vector<QString>{"Error reading QV-HMI"});
}

TEST_F(AvancadoTest, NotConnectedAnOptionClickChangesOnlyTheLabels) {
    open();
    av->txtInicial->setText("450");
    // With no link the option click only swaps the units; the range box keeps "450" in its old
    // scale and nothing is sent.
    av->optTg->click();
    EXPECT_EQ(av->lbl1->text(), "%");
    EXPECT_EQ(av->lbl2->text(), "%");
    EXPECT_EQ(av->txtInicial->text(), "450");
    av->cboSaida->setCurrentIndex(1);
    av->cboSaida_Click();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_TRUE(dialogs->shown.empty());
}

// ---- Typing ---------------------------------------------------------------------------------

TEST_F(AvancadoTest, TypingLimitsAndKeyFilters) {
    open();
    struct Case {
        QLineEdit* box;
        const char* typed;
        const char* kept;
    };
    // The expected texts show each box's cut: hysteresis keeps 4 characters, the leakage and
    // tangent boxes 5, and the range boxes 6. Letters and the minus sign are dropped everywhere,
    // and separators are dropped in the interval and constant boxes.
    const Case cases[] = {
        {av->txtHisterese, "12.3456", "12.3"}, {av->txtIntervalo, "1a2.34", "123"},
        {av->txtConstante, "9,87", "98"},      {av->txtIFuga, "1,2345x6", "1,234"},
        {av->txtIFuga2, "12345678", "12345"},  {av->txtIFuga3, "-0.55555", "0.555"},
        {av->txtMinTng, "0.0014x", "0.001"},   {av->txtMaxTng, "65.5355", "65.53"},
        {av->txtInicial, "1234.567", "1234.5"}, {av->txtFinal, "a6553.5b", "6553.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        // Keys go to the focused box, so each box takes focus before its keys are typed.
        c.box->setFocus();
        lqtest::typeKeys(c.box, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.box->text(), c.kept);
        // Backspace must still remove one character after the filter, so the key filter lets
        // editing through.
        lqtest::key(c.box, Qt::Key_Backspace);
        EXPECT_EQ(c.box->text().size(), QString::fromLatin1(c.kept).size() - 1);
    }
    // Text the program sets is never cut.
    av->txtConstante->setText("300");
    // The filter acts only on typed keys: setText("300") keeps three digits that typing into this
    // box would not keep.
    EXPECT_EQ(av->txtConstante->text(), "300");
}

// ---- Commands -------------------------------------------------------------------------------

TEST_F(AvancadoTest, CommandsWriteOneRegisterEach) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    open();
    sim.clearLog();
    struct Case {
        QPushButton* button;
        int reg;
        uint16_t value;
    };
    // The three recalculate buttons write one bit each to register 123 (1, 2 and 4), and reset LOG
    // writes 1 to 203. Reset is pressed twice to show a second press still sends its write and the
    // success box.
    const Case cases[] = {{av->cmdRec1, 123, 1}, {av->cmdRec2, 123, 2}, {av->cmdRec3, 123, 4},
                          {av->cmdResetLOG, 203, 1}, {av->cmdResetLOG, 203, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        sim.clearLog();
        dialogs->clear();
        c.button->click();
        const auto log = sim.requests();
        // Each press must send exactly one write and show exactly one information box.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].function, 6);
        EXPECT_EQ(log[0].start, c.reg);
        EXPECT_EQ(log[0].values, std::vector<uint16_t>{c.value});
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].text, "Command sent succesfully");
        EXPECT_EQ(dialogs->shown[0].title, "Tessarin");
        EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Information);
    }
}

TEST_F(AvancadoTest, CommandNotAnsweredIsReported) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    open();
    sim.clearLog();
    // With the write to 123 unanswered, the same write goes out five times before one warning, and
    // the button stays enabled for another try.
    sim.addFault({6, 123, 123}, silence());
    av->cmdRec3_Click();
    EXPECT_EQ(requestList(), (std::vector<Req>(5, {6, 123, 1})));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, "Error writing to QV-HMI");
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(av->cmdRec3->isEnabled());

    // Not connected: the attempts fail at once and the error shows.
    main->cmdAtivar_Click();
    sim.clearLog();
    dialogs->clear();
    av->cmdResetLOG_Click();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(texts(), std::vector<QString>{"Error writing to QV-HMI"});
}

// ---- Through the tree, against the demo device ----------------------------------------------

class AvancadoTree : public configtest::ConfigFixture {};

TEST_F(AvancadoTree, TheDemoDeviceIsReadAndWritten) {
    // The demo seed fills the registers that the tree-driven page reads.
    hmisim::seedDemo(sim);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    const auto items = main->TreeView1->findItems("Advanced", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(items.size(), 1);
    main->TreeView1->setCurrentItem(items[0]);
    // Selecting the tree's single "Advanced" item and running its click handler puts the page in
    // Paginas under "frmAvancado".
    main->TreeView1_Click();
    auto* av = qobject_cast<frmAvancado*>(main->Paginas->page("frmAvancado"));
    ASSERT_NE(av, nullptr);
    // activated() is called by hand only when the page did not already become the last active
    // form, so activation runs once.
    if (lastActiveForm() != av)
        av->activated();
    // Firing the page's timer must leave Save enabled before settings can be written.
    av->Timer1->fire();
    ASSERT_TRUE(av->cmdSave->isEnabled());
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(av->cboSaidaAnalog->currentText(), "4 ... 20 mA");
    EXPECT_EQ(av->txtIntervalo->text(), "24");
    EXPECT_EQ(av->txtInicial->text(), "450");
    EXPECT_EQ(av->txtFinal->text(), "650");
    EXPECT_EQ(av->cboTroca3->currentText(), "ABC");

    // Output 2 and a new interval, saved; the language stays as the HMI has it.
    const uint16_t idioma = sim.reg(2);
    choose(av->cboSaida, "2");
    EXPECT_TRUE(av->optTg->isChecked());
    EXPECT_EQ(av->txtFinal->text(), "2");
    av->txtIntervalo->setText("48");
    av->txtFinal->setText(shown("1.5"));
    av->cmdSave->click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings saved succesfully"});
    EXPECT_EQ(sim.reg(3), 48);
    // The final value is typed in the tangent delta scale, so 1.5 is stored in thousandths as 1500
    // in output 2's word 108.
    EXPECT_EQ(sim.reg(108), 1500);
    EXPECT_EQ(sim.reg(2), idioma);

    // A command is taken and reads back 0.
    dialogs->clear();
    av->cmdRec2->click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Command sent succesfully"});
    // The demo device clears register 123 after the command, so it reads back 0.
    EXPECT_EQ(sim.reg(123), 0);
    av->close();
    // Closing the page starts the main window's timer again, which was stopped while the page was
    // open.
    EXPECT_TRUE(main->Timer->enabled());
}

}  // namespace

// The values the threshold pages show belong to the device they were read from and to the
// user once typed: a change of device under an open page, an activation inside a save's pump
// or before a Save, and the two leakage modes' time boxes.
#include "alarmes_fixture.h"
#include "common/TwoDevices.h"

#include "thresholds/frmModulo.h"

#include <QCoreApplication>
#include <QEvent>

#include <functional>
#include <string>

using namespace alarmestest;
using lqtest::Bloco;

namespace {

class PageValuesTest : public AlarmesTest {
protected:
    void TearDown() override {
        if (modulo)
            delete modulo.data();
        AlarmesTest::TearDown();
    }
    // Slave 2 on the same line: another unit whose leakage mode is automatic, with values of
    // its own in every register the pages read.
    void addSecondHmi() {
        std::vector<uint16_t> refs, alarms, leak;
        for (int g = 0; g < 12; ++g) {
            refs.insert(refs.end(), {uint16_t(20000 + g), uint16_t(900 + g)});
            alarms.insert(alarms.end(), {uint16_t(2500 + g), uint16_t(2800 + g), uint16_t(700 + g),
                                         uint16_t(1200 + g), uint16_t(40 + g), uint16_t(9 + g)});
            leak.insert(leak.end(), {uint16_t(250 + g), uint16_t(50 + g), uint16_t(400 + g), uint16_t(70 + g)});
        }
        lqtest::addDevice(sim, 2,
                          {{6, {1}}, {7, refs}, {33, alarms}, {127, {0, 80, 160}}, {130, leak},
                           {211, {0, 90, 180}}, {226, {300, 600}}});
    }
    std::vector<uint16_t> second(uint16_t start, uint16_t count) { return lqtest::deviceRegs(sim, 2, start, count); }
    // A window activation delivered by the event loop, after another form of the program was
    // active: inside a save it comes in the save's pump.
    void postActivation(QWidget* w) {
        lq::Form other;
        other.activated();
        QCoreApplication::postEvent(w, new QEvent(QEvent::WindowActivate));
    }
    void openModulo() {
        modulo = new lq::frmModulo(main.data());
        modulo->load();
    }
    QPointer<lq::frmModulo> modulo;
};

// Alarm page opened on slave 1, then Disconnect, address 2, Connect: neither Save writes what
// was read from slave 1 (its thresholds, its leakage block or its manual mode) to slave 2.
// The page reads slave 2 instead, and a Save after that writes slave 2's own values.
TEST_F(PageValuesTest, AlarmPageWritesNothingReadFromAnotherDevice) {
    addSecondHmi();
    ASSERT_NO_FATAL_FAILURE(connect());
    main->Timer->setEnabled(false);
    const auto alarms2 = second(33, 6), leak2 = second(127, 7);
    const std::pair<const char*, void (lq::frmAlarmes::*)()> saves[] = {
        {"thresholds", &lq::frmAlarmes::cmdSaveAlm_Click}, {"leakage", &lq::frmAlarmes::cmdSaveAlmIfuga_Click}};
    for (const auto& [name, save] : saves) {
        SCOPED_TRACE(name);
        if (page)
            delete page.data();
        ASSERT_NO_FATAL_FAILURE(lqtest::reconnect(main.data(), "1"));
        openPage();
        ASSERT_TRUE(page->optManIfuga->isChecked());
        ASSERT_EQ(page->txtCapAlta->text(), "150");
        ASSERT_NO_FATAL_FAILURE(lqtest::reconnect(main.data(), "2"));
        sim.clearLog();
        dialogs->clear();
        (page->*save)();
        EXPECT_EQ(lqtest::writesTo(sim, 2), 0u);
        EXPECT_EQ(second(33, 6), alarms2);
        EXPECT_EQ(second(127, 7), leak2);
        ASSERT_FALSE(messages().empty());
        EXPECT_TRUE(messages().front().contains("another device")) << messages().front().toStdString();
        // Read as the load reads: the thresholds shown, the mode, that mode's values.
        EXPECT_EQ(requests(), (std::vector<Req>{{3, 33, 6}, {3, 127, 1}, {3, 128, 2}, {3, 212, 2}}));
        // The page now shows slave 2: its thresholds and its automatic leakage mode.
        EXPECT_EQ(page->txtCapAlta->text(), "250");
        EXPECT_TRUE(page->optAutoIfuga->isChecked());
        EXPECT_EQ(page->txtIfAltaP->text(), "8");
        EXPECT_EQ(page->txtIfTAlto->text(), "90");
    }
    // A Save after that writes slave 2's own values to slave 2.
    dialogs->clear();
    page->cmdSaveAlmIfuga_Click();
    EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
    EXPECT_EQ(second(127, 3), (std::vector<uint16_t>{0, 80, 160}));
    EXPECT_EQ(second(212, 2), (std::vector<uint16_t>{90, 180}));
    EXPECT_EQ(sim.reg(127), 1);
}

// Connected to slave 1; the address typed 2 (and Tab) while connected and set 2 A chosen (read
// from slave 2), the address back to 1: a Save sends nothing and the page reads slave 1 again;
// the Saves after that write slave 1's own set 2 A, nothing of slave 2's.
TEST_F(PageValuesTest, ABushingReadFromAnotherAddressIsReadAgainBeforeTheSave) {
    addSecondHmi();
    ASSERT_NO_FATAL_FAILURE(openConnected());
    main->Timer->setEnabled(false);
    const auto alarms1 = sim.regs(57, 6), leak1 = sim.regs(146, 4);
    main->txtEnd->setText("2");
    main->txtEnd_LostFocus();
    choose("2", "A");
    ASSERT_EQ(page->txtCapAlta->text(), dec("250.4"));
    ASSERT_EQ(page->txtIfTAlto->text(), "54");
    main->txtEnd->setText("1");
    main->txtEnd_LostFocus();
    sim.clearLog();
    dialogs->clear();
    page->cmdSaveAlm_Click();
    EXPECT_EQ(lqtest::writesTo(sim, 1), 0u);
    ASSERT_FALSE(messages().empty());
    EXPECT_TRUE(messages().front().contains("another device")) << messages().front().toStdString();
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 57, 6}, {3, 127, 1}, {3, 146, 4}}));
    EXPECT_EQ(page->txtCapAlta->text(), dec("150.4"));
    EXPECT_EQ(page->txtIfTAlto->text(), "14");
    for (auto save : {&lq::frmAlarmes::cmdSaveAlm_Click, &lq::frmAlarmes::cmdSaveAlmIfuga_Click}) {
        dialogs->clear();
        (page->*save)();
        EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
    }
    EXPECT_EQ(sim.regs(57, 6), alarms1);
    EXPECT_EQ(sim.regs(146, 4), leak1);
    EXPECT_EQ(lqtest::writesTo(sim, 2), 0u);
}

// 12 typed as "I Leakage High Time" in the manual mode on slave 1, then slave 2 (automatic):
// Save is refused and the page reads slave 2; the manual time is not kept in the automatic
// boxes, so the next Save writes slave 2's own times, never 12 as its automatic time.
TEST_F(PageValuesTest, ATimeTypedInOneLeakageModeIsNotKeptInTheOther) {
    addSecondHmi();
    ASSERT_NO_FATAL_FAILURE(openConnected());
    main->Timer->setEnabled(false);
    ASSERT_TRUE(page->optManIfuga->isChecked());
    page->txtIfTAlto->selectAll();
    page->txtIfTAlto->setFocus();
    typeKeys(page->txtIfTAlto, "12");
    ASSERT_EQ(page->txtIfTAlto->text(), "12");
    ASSERT_NO_FATAL_FAILURE(lqtest::reconnect(main.data(), "2"));
    dialogs->clear();
    page->cmdSaveAlmIfuga_Click();
    EXPECT_EQ(lqtest::writesTo(sim, 2), 0u);
    ASSERT_FALSE(messages().empty());
    EXPECT_TRUE(messages().front().contains("another device"));
    EXPECT_TRUE(page->optAutoIfuga->isChecked());
    EXPECT_EQ(page->txtIfTAlto->text(), "90");
    EXPECT_EQ(page->txtIfTMAlto->text(), "180");
    dialogs->clear();
    page->cmdSaveAlmIfuga_Click();
    EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
    EXPECT_EQ(second(212, 2), (std::vector<uint16_t>{90, 180}));
    EXPECT_EQ(lqtest::writesTo(sim, 1), 0u);
}

// "Automatic" chosen on a unit in the manual mode and 33 typed as its High time, then a new
// Connect: Save is refused and the page reads again keeping the user's mode with its time (that
// mode's values read, not the manual block); the next Save writes the automatic mode with 33.
TEST_F(PageValuesTest, TheLeakageModeChosenStaysWithItsTimesThroughARead) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    main->Timer->setEnabled(false);
    dialogs->answers.push_back(lq::MsgResult::Yes);
    page->optAutoIfuga->click();
    ASSERT_EQ(page->txtIfTAlto->text(), "120");
    page->txtIfTAlto->selectAll();
    page->txtIfTAlto->setFocus();
    typeKeys(page->txtIfTAlto, "33");
    ASSERT_NO_FATAL_FAILURE(lqtest::reconnect(main.data(), "1"));
    sim.setReg(213, 250);
    sim.clearLog();
    dialogs->clear();
    page->cmdSaveAlmIfuga_Click();
    EXPECT_EQ(lqtest::writesTo(sim, 1), 0u);
    ASSERT_FALSE(messages().empty());
    EXPECT_TRUE(messages().front().contains("another device"));
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 33, 6}, {3, 127, 1}, {3, 128, 2}, {3, 212, 2}}));
    EXPECT_TRUE(page->optAutoIfuga->isChecked());
    EXPECT_EQ(page->Label16->text(), "%");
    EXPECT_EQ(page->txtIfTAlto->text(), "33");
    EXPECT_EQ(page->txtIfTMAlto->text(), "250");
    dialogs->clear();
    page->cmdSaveAlmIfuga_Click();
    EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
    EXPECT_EQ(sim.reg(127), 0);
    EXPECT_EQ(sim.regs(212, 2), (std::vector<uint16_t>{33, 250}));
}

// One device on the line and the cable moved to another unit between Disconnect and Connect:
// a Connect is a new device, so the reference page writes nothing it read before.
TEST_F(PageValuesTest, ReferencePageTakesAConnectForAnotherDevice) {
    ASSERT_NO_FATAL_FAILURE(connect());
    main->Timer->setEnabled(false);
    openModulo();
    ASSERT_EQ(modulo->txtCap->text(), "1100");
    ASSERT_NO_FATAL_FAILURE(lqtest::reconnect(main.data(), "1", [this] {
        sim.setRegs(6, {3, 4321, 99});  // the other unit
    }));
    sim.clearLog();
    dialogs->clear();
    modulo->cmdSave_Click();
    EXPECT_EQ(lqtest::writesTo(sim, 1), 0u);
    EXPECT_EQ(sim.regs(6, 3), (std::vector<uint16_t>{3, 4321, 99}));
    ASSERT_FALSE(messages().empty());
    EXPECT_TRUE(messages().front().contains("another device"));
    EXPECT_EQ(modulo->txtCap->text(), dec("432.1"));
    EXPECT_EQ(modulo->cboNConj->currentText(), "3");
}

// A WindowActivate that comes while a save pumps reads the page after the save's last write:
// after the save the boxes equal the device, and a second Save writes the same values.
TEST_F(PageValuesTest, AnActivationInsideASavesPumpReadsAfterIt) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    main->Timer->setEnabled(false);
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"leakage", [this] {
             page->txtIfAlta->setText(dec("1.8"));
             postActivation(page);
             page->cmdSaveAlmIfuga_Click();
             EXPECT_EQ(sim.regs(130, 4), (std::vector<uint16_t>{180, 10, 300, 20}));
             EXPECT_EQ(page->txtIfAlta->text(), dec("1.8"));
         }},
        {"thresholds", [this] {
             page->txtCapAlta->setText("160");
             postActivation(page);
             page->cmdSaveAlm_Click();
             EXPECT_EQ(sim.reg(33), 1600);
             EXPECT_EQ(page->txtCapAlta->text(), "160");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearLog();
        dialogs->clear();
        c.run();
        EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
        // Every read of the activation after the save's last write.
        const auto log = sim.requests();
        size_t lastWrite = 0;
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].function != 3)
                lastWrite = i;
        EXPECT_LT(lastWrite + 1, log.size()) << "the activation read nothing after the save";
    }
    // The reference page: typed 505, the device gets 5050 and the box shows 505.
    openModulo();
    modulo->txtCap->setText("505");
    postActivation(modulo);
    sim.clearLog();
    modulo->cmdSave_Click();
    EXPECT_EQ(sim.reg(7), 5050);
    EXPECT_EQ(modulo->txtCap->text(), "505");
    EXPECT_EQ(sim.requests().back().function, 3) << "the activation read nothing after the save";
}

// A value typed, then the page activated (the click on Save that brings the page to the front),
// then Save: the device holds the typed value; the boxes not typed show the fresh read.
TEST_F(PageValuesTest, AnActivationKeepsWhatTheUserTypedForTheSave) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    openModulo();
    struct Case {
        const char* name;
        lq::Form* form;
        QLineEdit* typedBox;
        QString typed;
        QLineEdit* otherBox;
        QString fresh;
        std::function<void()> save;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"thresholds", page, page->txtCapAlta, "120", page->txtCapMAlta, "190", [this] { page->cmdSaveAlm_Click(); },
         [this] { EXPECT_EQ(sim.regs(33, 2), (std::vector<uint16_t>{1200, 1900})); }},
        {"leakage", page, page->txtIfTAlto, "26", page->txtIfAlta, dec("1.7"),
         [this] { page->cmdSaveAlmIfuga_Click(); },
         [this] { EXPECT_EQ(sim.regs(130, 2), (std::vector<uint16_t>{170, 26})); }},
        {"reference", modulo, modulo->txtCap, "505", modulo->txtTg, dec("0.4"), [this] { modulo->cmdSave_Click(); },
         [this] { EXPECT_EQ(sim.regs(7, 2), (std::vector<uint16_t>{5050, 400})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.typedBox->selectAll();
        typeKeys(c.typedBox, c.typed);
        ASSERT_EQ(c.typedBox->text(), c.typed);
        // The device changed meanwhile.
        sim.setRegs(33, {1500, 1900});
        sim.setRegs(130, {170, 10});
        sim.setRegs(7, {525, 400});
        lq::Form other;
        other.activated();
        c.form->activated();
        EXPECT_EQ(c.typedBox->text(), c.typed);
        EXPECT_EQ(c.otherBox->text(), c.fresh);
        dialogs->clear();
        c.save();
        EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
        c.check();
    }
    // After the save the typed box counts as read: an activation shows the device again.
    sim.setReg(33, 1550);
    sim.setReg(7, 600);
    activatePage();
    EXPECT_EQ(page->txtCapAlta->text(), "155");
    lq::Form other;
    other.activated();
    modulo->activated();
    EXPECT_EQ(modulo->txtCap->text(), "60");
}

// "Manual" with "All" after an automatic read shows and writes the manual times (the last
// single position's), never 212 / 213 as every bushing's times.
TEST_F(PageValuesTest, ManualAllNeverTakesTheAutomaticTimes) {
    sim.setRegs(212, {30, 60});
    ASSERT_NO_FATAL_FAILURE(openConnected());
    ASSERT_EQ(page->txtIfTAlto->text(), "10");
    dialogs->answers.push_back(lq::MsgResult::Yes);
    page->optAutoIfuga->click();
    ASSERT_EQ(page->txtIfTAlto->text(), "30");
    choose("1", "All");
    page->optManIfuga->click();
    EXPECT_EQ(page->txtIfTAlto->text(), "10");
    EXPECT_EQ(page->txtIfTMAlto->text(), "20");
    sim.clearLog();
    dialogs->clear();
    page->cmdSaveAlmIfuga_Click();
    EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
    const auto frames = writes16();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].start, 130);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(frames[0].values[4 * p + 1], 10) << p;
        EXPECT_EQ(frames[0].values[4 * p + 3], 20) << p;
    }
    // Back in "Automatic": the HMI's times again, not the bushings'.
    dialogs->answers.push_back(lq::MsgResult::Yes);
    page->optAutoIfuga->click();
    EXPECT_EQ(page->txtIfTAlto->text(), "30");
    EXPECT_EQ(page->txtIfTMAlto->text(), "60");
}

// "Automatic" clicked while not connected: the activation after Connect reads the HMI's times,
// and "Manual" with "All" then shows the manual times again, not those.
TEST_F(PageValuesTest, AnAutomaticReadAtActivationKeepsTheManualTimesApart) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    ASSERT_EQ(page->txtIfTAlto->text(), "10");
    main->cmdAtivar_Click();  // disconnect
    dialogs->answers.push_back(lq::MsgResult::Yes);
    page->optAutoIfuga->click();
    ASSERT_TRUE(page->optAutoIfuga->isChecked());
    ASSERT_NO_FATAL_FAILURE(connect());
    target("1", "All");
    activatePage();
    EXPECT_EQ(page->txtIfTAlto->text(), "120");
    EXPECT_EQ(page->Label16->text(), "%");
    page->optManIfuga->click();
    EXPECT_EQ(page->txtIfTAlto->text(), "10");
    EXPECT_EQ(page->txtIfTMAlto->text(), "20");
}

// A failed automatic read empties the automatic boxes (no bushing's times shown as the HMI's);
// the save then refuses, and after the line answers the HMI's values come back.
TEST_F(PageValuesTest, AFailedAutomaticReadEmptiesTheAutomaticBoxes) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    ASSERT_EQ(page->txtIfTAlto->text(), "10");
    setRetries(1);
    patientLine();
    sim.addFault({3, 212, 213}, garbled(), 1);
    dialogs->answers.push_back(lq::MsgResult::Yes);
    page->optAutoIfuga->click();
    EXPECT_EQ(messages(), (std::vector<QString>{"Recalculate Alarms?", "Error reading QV-HMI"}));
    for (QLineEdit* b : {page->txtIfAltaP, page->txtIfMAltaP, page->txtIfTAlto, page->txtIfTMAlto})
        EXPECT_EQ(b->text(), "") << b->objectName().toStdString();
    sim.clearLog();
    dialogs->clear();
    page->cmdSaveAlmIfuga_Click();
    EXPECT_EQ(messages(), (std::vector<QString>{"Error reading QV-HMI"}));
    EXPECT_EQ(sim.requestCount(), 0u);
    // "Manual" shows set 1 A's own times again.
    page->optManIfuga->click();
    EXPECT_EQ(page->txtIfTAlto->text(), "10");
    dialogs->answers.push_back(lq::MsgResult::Yes);
    page->optAutoIfuga->click();
    EXPECT_EQ(page->txtIfTAlto->text(), "120");
    EXPECT_EQ(page->txtIfTMAlto->text(), "240");
}

}  // namespace

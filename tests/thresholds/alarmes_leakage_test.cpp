// Alarm page, leakage half: the two modes, the question "Recalculate Alarms?", and the save.
#include "alarmes_fixture.h"

using namespace alarmestest;

namespace {

// Fixture for the leakage half of the alarm page, adding two checks used after saves and mode
// clicks.
class AlarmesLeakageTest : public AlarmesTest {
protected:
    // After a save ends, whether it succeeded or failed, the leakage Save button is enabled again
    // and the wait label is empty.
    void expectIdle() {
        EXPECT_TRUE(page->cmdSaveAlmIfuga->isEnabled());
        EXPECT_EQ(page->lblWait->text(), "");
    }
    // The confirmation dialog shown when the leakage mode changes must be a Yes/No question with
    // this exact text and title.
    void expectQuestion(const lq::ScriptedDialogs::Shown& s) {
        EXPECT_EQ(s.text, "Recalculate Alarms?");
        EXPECT_EQ(s.title, "Alarms");
        EXPECT_EQ(s.buttons, lq::MsgButtons::YesNo);
        EXPECT_EQ(s.icon, lq::MsgIcon::Question);
    }
};

TEST_F(AlarmesLeakageTest, QuestionYesShowsTheHmiLevels) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    sim.clearLog();
    // Scripted dialog answers are queued before the action that shows the question.
    dialogs->answers.push_back(lq::MsgResult::Yes);
    page->optAutoIfuga->click();
    ASSERT_EQ(shown().size(), 1u);
    expectQuestion(shown()[0]);
    EXPECT_TRUE(page->optAutoIfuga->isChecked());
    // The levels and the times the automatic save writes.
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 128, 2}, {3, 212, 2}}));
    // Register 128 holds the High level in tenths of a percent, so the simulator's 50 is shown as
    // "5".
    EXPECT_EQ(page->txtIfAltaP->text(), "5");
    EXPECT_EQ(page->txtIfMAltaP->text(), "10");
    EXPECT_EQ(page->Label16->text(), "%");
    EXPECT_EQ(page->Label14->text(), "%");
    EXPECT_FALSE(page->txtIfAltaP->isHidden());
    EXPECT_TRUE(page->txtIfAlta->isHidden());
    EXPECT_EQ(page->txtIfTAlto->text(), "120");
    EXPECT_EQ(page->txtIfTMAlto->text(), "240");

    // A failed read of the levels or of the times says so and empties the four boxes: nothing
    // stands for the HMI's values that was not read from it.
    setRetries(1);
    patientLine();
    // Each pass corrupts the reply to one of the two automatic reads: the levels at 128..129 or
    // the times at 212..213.
    for (int start : {128, 212}) {
        SCOPED_TRACE(start);
        sim.clearLog();
        dialogs->clear();
        page->txtIfAltaP->setText("7");
        page->txtIfTAlto->setText("8");
        sim.addFault({3, uint16_t(start), uint16_t(start + 1)}, garbled(), 1);
        page->optAutoIfuga_Click();
        EXPECT_EQ(messages(), (std::vector<QString>{"Recalculate Alarms?", "Error reading QV-HMI"}));
        // A failure at 128 stops before the times are read, so only one request is sent; a failure
        // at 212 comes after the levels read succeeded.
        EXPECT_EQ(requests().size(), start == 128 ? 1u : 2u);
        for (QLineEdit* b : {page->txtIfAltaP, page->txtIfMAltaP, page->txtIfTAlto, page->txtIfTMAlto})
            EXPECT_EQ(b->text(), "") << b->objectName().toStdString();
    }

    // While Automatic is selected every selection change asks again; No returns to manual
    // and reads the new selection.
    setRetries(5);
    sim.clearLog();
    dialogs->clear();
    dialogs->answers.push_back(lq::MsgResult::No);
    // Set index 1 with position A reads capacitance at 33+24=57 and leakage at 130+16=146. Each
    // set moves the blocks by 24 and 16 registers, and each position moves them by 6 and 4.
    page->selectConj(1);
    ASSERT_EQ(shown().size(), 1u);
    expectQuestion(shown()[0]);
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 57, 6}, {3, 146, 4}}));
    EXPECT_TRUE(page->optManIfuga->isChecked());
    EXPECT_FALSE(page->optAutoIfuga->isChecked());
    EXPECT_EQ(page->Label16->text(), "mA");
    EXPECT_TRUE(page->txtIfAltaP->isHidden());
    EXPECT_FALSE(page->txtIfAlta->isHidden());
    // The simulator's High time for set 2, position A is its base 10 plus that group's offset of
    // 4.
    EXPECT_EQ(page->txtIfTAlto->text(), QString::number(10 + 4));
}

TEST_F(AlarmesLeakageTest, QuestionNoAndDisconnectedPaths) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    sim.clearLog();
    dialogs->answers.push_back(lq::MsgResult::No);
    page->optAutoIfuga->click();
    EXPECT_TRUE(page->optManIfuga->isChecked());
    // Answering No reads the manual leakage block of set 1 A, four registers at 130.
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 130, 4}}));
    EXPECT_EQ(messages(), (std::vector<QString>{"Recalculate Alarms?"}));

    // Disconnected: the question is still asked; Yes changes nothing more.
    main->cmdAtivar_Click();
    ASSERT_EQ(main->cmdAtivar->text(), "Connect");
    sim.clearLog();
    dialogs->clear();
    dialogs->answers.push_back(lq::MsgResult::Yes);
    page->selectOption(page->optAutoIfuga);
    EXPECT_EQ(messages(), (std::vector<QString>{"Recalculate Alarms?"}));
    EXPECT_TRUE(page->optAutoIfuga->isChecked());
    // Answering Yes while disconnected checks the option but leaves the manual units and boxes in
    // place.
    EXPECT_EQ(page->Label16->text(), "mA");
    EXPECT_TRUE(page->txtIfAltaP->isHidden());
    EXPECT_TRUE(requests().empty());
}

TEST_F(AlarmesLeakageTest, ManualSaveFrameIsByteExact) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    // Set 2, position C maps to leakage registers 130+16+8=154.
    choose("2", "C");
    page->txtIfAlta->setText("1.5");
    page->txtIfTAlto->setText("10");
    page->txtIfMAlta->setText("3");
    page->txtIfTMAlto->setText("20");
    sim.clearLog();
    page->cmdSaveAlmIfuga_Click();
    // The mode register 127 is written first with 1, meaning manual; 0 means automatic.
    EXPECT_EQ(requests(), (std::vector<Req>{{6, 127, 1}, {16, 154, 4}}));
    EXPECT_EQ(sim.requests()[0].values, (std::vector<uint16_t>{1}));
    // Frame: address 1, function 16, start 154, count 4, byte count 8, then 150 (1.5 mA in
    // hundredths), 10, 300 (bytes 1,44) and 20.
    EXPECT_EQ(frames16(), (std::vector<std::vector<uint8_t>>{bytes({1, 16, 0, 154, 0, 4, 8, 0, 150, 0, 10, 1, 44, 0, 20})}));
    // 15 bytes of frame plus the two CRC bytes.
    EXPECT_EQ(sim.requests()[1].raw.size(), 17u);
    EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
    expectIdle();

    // One set, all positions: one frame of 16 registers.
    target("1", "All");
    sim.clearLog();
    dialogs->clear();
    page->cmdSaveAlmIfuga_Click();
    EXPECT_EQ(requests(), (std::vector<Req>{{6, 127, 1}, {16, 130, 16}}));
    EXPECT_EQ(sim.regs(130, 16), (std::vector<uint16_t>{150, 10, 300, 20, 150, 10, 300, 20, 150, 10, 300, 20,
                                                         150, 10, 300, 20}));
}

TEST_F(AlarmesLeakageTest, ManualSaveFailures) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    // Each failed request is sent twice before the save gives up.
    setRetries(2);

    // All sets, position A: the failed frame at 146 ends the save.
    target("All", "A");
    sim.clearLog();
    sim.addFault({16, 146, 146}, {hmisim::FaultKind::Silence}, 2);
    page->cmdSaveAlmIfuga_Click();
    EXPECT_EQ(requests(), (std::vector<Req>{{6, 127, 1}, {16, 130, 4}, {16, 146, 4}, {16, 146, 4}}));
    EXPECT_EQ(messages(), (std::vector<QString>{"Error writing to QV-HMI"}));
    expectIdle();

    // All/All: every frame is sent; a failure of the first is reported.
    target("All", "All");
    sim.clearLog();
    dialogs->clear();
    sim.addFault({16, 130, 130}, {hmisim::FaultKind::Silence}, 2);
    page->cmdSaveAlmIfuga_Click();
    EXPECT_EQ(requests(),
              (std::vector<Req>{{6, 127, 1}, {16, 130, 16}, {16, 130, 16}, {16, 146, 16}, {16, 162, 16}}));
    EXPECT_EQ(messages(), (std::vector<QString>{"Error writing to QV-HMI"}));

    // The mode write fails: reported, and no threshold frame follows.
    target("1", "A");
    sim.clearLog();
    dialogs->clear();
    // When the mode write fails, no threshold frame is sent.
    sim.addFault({6, 127, 127}, {hmisim::FaultKind::Silence}, 2);
    page->cmdSaveAlmIfuga_Click();
    EXPECT_EQ(requests(), (std::vector<Req>{{6, 127, 1}, {6, 127, 1}}));
    EXPECT_EQ(messages(), (std::vector<QString>{"Error writing to QV-HMI"}));
    expectIdle();
}

TEST_F(AlarmesLeakageTest, AutomaticSaveWritesModeLevelsTimesAndCommand) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    page->selectOption(page->optAutoIfuga);  // answered Yes: levels 5 and 10
    // 12.5 % is written as 125 tenths, and the unchanged Very High level 10 as 100.
    page->txtIfAltaP->setText(lqtest::Local("12.5"));
    page->txtIfTAlto->setText("30");
    page->txtIfTMAlto->setText("60");
    sim.clearLog();
    dialogs->clear();
    page->cmdSaveAlmIfuga_Click();
    // Order of the automatic save: mode 0, the two levels in one frame, each time with a
    // single-register write, then 1 to register 211.
    EXPECT_EQ(requests(), (std::vector<Req>{{6, 127, 1}, {16, 128, 2}, {6, 212, 1}, {6, 213, 1}, {6, 211, 1}}));
    EXPECT_EQ(frames16(), (std::vector<std::vector<uint8_t>>{bytes({1, 16, 0, 128, 0, 2, 4, 0, 125, 0, 100})}));
    // Registers 127..129 now hold the mode and both levels.
    EXPECT_EQ(sim.regs(127, 3), (std::vector<uint16_t>{0, 125, 100}));
    EXPECT_EQ(sim.regs(211, 3), (std::vector<uint16_t>{1, 30, 60}));
    EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
    expectIdle();
}

TEST_F(AlarmesLeakageTest, AutomaticSaveStopsAtTheFirstFailedWrite) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    page->selectOption(page->optAutoIfuga);
    setRetries(2);
    // For each case, the write that fails and the requests expected: every earlier write once, the
    // failing one twice, nothing after it.
    struct Case {
        int function, reg;
        std::vector<Req> sent;
    };
    const Case cases[] = {
        {16, 128, {{6, 127, 1}, {16, 128, 2}, {16, 128, 2}}},
        {6, 212, {{6, 127, 1}, {16, 128, 2}, {6, 212, 1}, {6, 212, 1}}},
        {6, 213, {{6, 127, 1}, {16, 128, 2}, {6, 212, 1}, {6, 213, 1}, {6, 213, 1}}},
        {6, 211, {{6, 127, 1}, {16, 128, 2}, {6, 212, 1}, {6, 213, 1}, {6, 211, 1}, {6, 211, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reg);
        sim.clearLog();
        // Faults are cleared so that only this case's fault is active.
        sim.clearFaults();
        dialogs->clear();
        sim.addFault({c.function, c.reg, c.reg}, {hmisim::FaultKind::Silence, 0, 1, 0, 0, false}, 2);
        page->cmdSaveAlmIfuga_Click();
        EXPECT_EQ(requests(), c.sent);
        EXPECT_EQ(messages(), (std::vector<QString>{"Error writing to QV-HMI"}));
        expectIdle();
    }
}

TEST_F(AlarmesLeakageTest, RefusedInputsSendNothing) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    // Each case sets one box to a bad value in the given mode and names the warning it must raise.
    struct Case {
        bool automatic;
        const char* box;
        const char* text;
        const char* message;
    };
    // 655.36 mA is 65536 hundredths and 6553.6 % is 65536 tenths, both one past the 16-bit maximum
    // 65535; "1,2.3" has two separators.
    const Case cases[] = {
        {false, "txtIfAlta", "", "Please fill in all the fields"},
        {false, "txtIfTMAlto", "", "Please fill in all the fields"},
        {false, "txtIfMAlta", "1,2.3", "Invalid number"},
        {false, "txtIfAlta", "655.36", "Value out of range"},
        {false, "txtIfTAlto", "65536", "Value out of range"},
        {true, "txtIfAltaP", "", "Please fill in all the fields"},
        {true, "txtIfTAlto", "", "Please fill in all the fields"},
        {true, "txtIfMAltaP", "x", "Invalid number"},
        {true, "txtIfAltaP", "6553.6", "Value out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " = \"" + c.text + "\"");
        // Each mode step puts the device's values back into the boxes.
        page->selectOption(c.automatic ? page->optAutoIfuga : page->optManIfuga);
        // Both times are filled so that only the box under test is bad.
        page->txtIfTAlto->setText("10");
        page->txtIfTMAlto->setText("20");
        page->findChild<QLineEdit*>(QString::fromLatin1(c.box))->setText(QString::fromLatin1(c.text));
        sim.clearLog();
        dialogs->clear();
        page->cmdSaveAlmIfuga_Click();
        EXPECT_TRUE(requests().empty());
        ASSERT_EQ(messages().size(), 1u);
        // Only the start of the message is checked, so any text after it is allowed.
        EXPECT_TRUE(messages()[0].startsWith(QString::fromLatin1(c.message))) << messages()[0].toStdString();
        EXPECT_EQ(shown()[0].icon, lq::MsgIcon::Warning);
    }
}

}  // namespace

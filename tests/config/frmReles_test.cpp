// The relay page: the assignment word of the fifteen boxes, the contact-mode bit changed by
// read-modify-write, relay 8, reads on load, activation and the list, and failures.
#include "config_fixture.h"

#include "config/MascaraRele.h"
#include "config/frmReles.h"
#include "platform/VbTimer.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

using namespace configtest;
using lq::frmReles;

class RelesTest : public ConfigFixture {
protected:
    frmReles* openReles() { return openPage<frmReles>(); }
    frmReles* reles() { return static_cast<frmReles*>(page.data()); }
    // The boxes' checked states as a word (bit of each box), and their enabled states.
    uint16_t checked() const {
        uint16_t w = 0;
        for (int i = 0; i < frmReles::NumCaixas; ++i)
            if (static_cast<frmReles*>(page.data())->Caixa(i)->isChecked())
                w |= uint16_t(1u << lq::MascaraRele[i].bit);
        return w;
    }
    int enabledBoxes() const {
        int n = 0;
        for (int i = 0; i < frmReles::NumCaixas; ++i)
            n += static_cast<frmReles*>(page.data())->Caixa(i)->isEnabled();
        return n;
    }
    void check(std::initializer_list<QCheckBox*> boxes) {
        reles()->MostraMascara(0);
        for (QCheckBox* b : boxes)
            b->setChecked(true);
    }
    // Save with the Save button, after a tick of the page timer.
    void save() {
        reles()->Timer1->fire();
        reles()->cmdSave->click();
    }
    // The written values of the function-06 requests in the log, as (register, value).
    std::vector<std::pair<int, int>> writes() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& r : sim.requests())
            if (r.function == 6)
                out.emplace_back(r.start, r.values.at(0));
        return out;
    }
};

TEST_F(RelesTest, ControlsAndTheLoadWhileNotConnected) {
    frmReles* p = openReles();
    EXPECT_EQ(lqtest::items(p->cboRele), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(p->cboRele->currentText(), "1");
    EXPECT_EQ(p->findChildren<QCheckBox*>().size(), 15);
    for (const auto& b : lq::MascaraRele) {
        auto* box = p->findChild<QCheckBox*>(b.name);
        ASSERT_NE(box, nullptr) << b.name;
        EXPECT_EQ(box->text(), b.caption);
        EXPECT_FALSE(box->isChecked());
    }
    EXPECT_EQ(p->optNA->text(), "Normally Open");
    EXPECT_EQ(p->optNF->text(), "Normally Closed");
    EXPECT_TRUE(p->optNA->isChecked());
    QStringList labels;
    for (QLabel* l : p->findChildren<QLabel*>())
        labels << l->text();
    for (const char* t : {"Relay:", "Bushing Set:", "Phase:"})
        EXPECT_TRUE(labels.contains(t)) << t;
    EXPECT_EQ(enabledBoxes(), 15);
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_TRUE(dialogs->shown.empty());
}

// Records whether the main poll was running when a message box came up.
class PollAtMessage : public lq::ScriptedDialogs {
public:
    explicit PollAtMessage(lq::frmBancos* main) : main_(main) {}
    lq::MsgResult message(const QString& text, const QString& title, lq::MsgIcon icon,
                          lq::MsgButtons buttons) override {
        pollRunning.push_back(main_->Timer->enabled());
        return ScriptedDialogs::message(text, title, icon, buttons);
    }
    std::vector<bool> pollRunning;

private:
    lq::frmBancos* main_;
};

TEST_F(RelesTest, LoadReadsRelayOneBeforeTheMainPollStops) {
    sim.setRegs(109, {0x603F, 0x0E3F});
    sim.setReg(32, 5);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    frmReles* p = openReles();
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 109, 7}, {3, 32, 1}}));
    EXPECT_EQ(checked(), 0x603F);
    EXPECT_TRUE(p->optNF->isChecked());
    EXPECT_FALSE(main->Timer->enabled());
    page->close();
    delete page.data();

    // A failed read at load: its message comes while the poll still runs.
    PollAtMessage recorder(main.data());
    setRetry("1");
    patientLine();
    sim.addFault({3, 109, 115}, garbled());
    openReles();
    EXPECT_EQ(recorder.messages(), (std::vector<QString>{"Error reading QV-HMI"}));
    EXPECT_EQ(recorder.pollRunning, (std::vector<bool>{true}));
    EXPECT_FALSE(main->Timer->enabled());
}

TEST_F(RelesTest, AssignmentWordOfTheBoxes) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    frmReles* p = openReles();
    struct Case {
        const char* what;
        const char* relay;
        std::vector<QCheckBox*> boxes;
        int reg;
        int word;
    };
    std::vector<QCheckBox*> all;
    for (int i = 0; i < frmReles::NumCaixas; ++i)
        all.push_back(p->Caixa(i));
    const Case cases[] = {
        {"all", "1", all, 109, 0xFFBF},
        {"none", "7", {}, 115, 0},
        {"I Leakage High", "2", {p->chkIFugaAlta}, 110, 32768},
        {"set 1, A, B, C, Capacitance High", "3", {p->chkConj1, p->chkFA, p->chkFB, p->chkFC, p->chkCapAlta}, 111,
         0x4027},
        {"Low Leakage Current, set 3", "5", {p->chkIFuga, p->chkConj3}, 113, 0x0108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p->cboRele->setCurrentIndex(p->cboRele->findText(c.relay));
        p->MostraMascara(0);
        for (QCheckBox* b : c.boxes)
            b->setChecked(true);
        sim.setReg(32, 0);
        sim.clearLog();
        dialogs->clear();
        save();
        EXPECT_EQ(requestList(), (std::vector<Req>{{3, 109, 7}, {6, c.reg, 1}, {3, 32, 1}, {6, 32, 1}}));
        EXPECT_EQ(writes(), (std::vector<std::pair<int, int>>{{c.reg, c.word}, {32, 0}}));
        EXPECT_EQ(sim.reg(uint16_t(c.reg)), c.word);
        EXPECT_EQ(shownMessages(), (std::vector<std::string>{saved()}));
        EXPECT_EQ(p->lblWait->text(), "");
        EXPECT_TRUE(p->cmdSave->isEnabled());
    }
}

TEST_F(RelesTest, DeviceWordIsShownAndSavedWithoutBitSix) {
    sim.setRegs(109, {0x0000, 0x0000, 0xFFFF});
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    frmReles* p = openReles();
    sim.clearLog();
    choose(p->cboRele, "3");  // through the list itself
    EXPECT_EQ(p->cboRele->currentText(), "3");
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 109, 7}, {3, 32, 1}}));
    EXPECT_EQ(checked(), 0xFFBF);
    sim.clearLog();
    save();
    EXPECT_EQ(sim.reg(111), 0xFFBF);
    // After a save nothing is read again.
    EXPECT_EQ(requestList().size(), 4u);
}

TEST_F(RelesTest, ContactModeChangesOnlyTheRelaysBit) {
    struct Case {
        const char* relay;
        bool normallyClosed;
        int mode;
    };
    const Case cases[] = {
        {"2", true, 7}, {"1", false, 4}, {"3", true, 5}, {"8", true, 0x85}, {"3", false, 1},
    };
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    frmReles* p = openReles();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.relay) + (c.normallyClosed ? " NF" : " NA"));
        sim.setReg(32, 5);
        p->cboRele->setCurrentIndex(p->cboRele->findText(c.relay));
        (c.normallyClosed ? p->optNF : p->optNA)->setChecked(true);
        sim.clearLog();
        save();
        EXPECT_EQ(sim.reg(32), c.mode);
        EXPECT_EQ(writes().back(), (std::pair<int, int>{32, c.mode}));
    }
}

TEST_F(RelesTest, RelayEightHasNoWord) {
    sim.setRegs(109, {0x603F, 0x0E3F, 0x81BF, 0x1027, 0x24BF, 0xFF97, 0x0000});
    sim.setReg(32, 5);
    sim.setReg(116, 0x1234);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    frmReles* p = openReles();
    ASSERT_EQ(checked(), 0x603F);
    sim.clearLog();

    // Through the list: the boxes are disabled and show nothing checked; both reads go out.
    choose(p->cboRele, "8");
    EXPECT_EQ(p->cboRele->currentText(), "8");
    EXPECT_EQ(enabledBoxes(), 0);
    EXPECT_EQ(checked(), 0);
    EXPECT_FALSE(p->optNF->isChecked());
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 109, 7}, {3, 32, 1}}));

    // Activation reads again and leaves the boxes disabled.
    sim.clearLog();
    activatePage();
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 109, 7}, {3, 32, 1}}));
    EXPECT_EQ(enabledBoxes(), 0);

    sim.clearLog();
    p->optNF->setChecked(true);
    save();
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 109, 7}, {3, 32, 1}, {6, 32, 1}}));
    EXPECT_EQ(writes(), (std::vector<std::pair<int, int>>{{32, 0x85}}));
    EXPECT_EQ(sim.reg(116), 0x1234);
    EXPECT_EQ(shownMessages(), (std::vector<std::string>{saved()}));

    choose(p->cboRele, "1");
    EXPECT_EQ(enabledBoxes(), 15);
    EXPECT_TRUE(p->optNF->isChecked());
}

TEST_F(RelesTest, ChoosingWhileNotConnectedOnlyEnablesOrDisablesTheBoxes) {
    frmReles* p = openReles();
    p->chkTgAlta->setChecked(true);
    p->optNF->setChecked(true);
    choose(p->cboRele, "4");
    EXPECT_EQ(p->cboRele->currentText(), "4");
    EXPECT_EQ(enabledBoxes(), 15);
    activatePage();
    EXPECT_EQ(checked(), 1u << 11);
    // Relay 8's greyed boxes show nothing checked.
    choose(p->cboRele, "8");
    EXPECT_EQ(enabledBoxes(), 0);
    EXPECT_EQ(checked(), 0);
    EXPECT_TRUE(p->optNF->isChecked());
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(RelesTest, AFailedSaveStepEndsTheSave) {
    struct Case {
        const char* what;
        hmisim::Match match;
        std::vector<Req> sent;
    };
    const Case cases[] = {
        {"link check", {3, 109, 115}, {{3, 109, 7}}},
        {"word", {6, 110, 110}, {{3, 109, 7}, {6, 110, 1}}},
        {"mode read", {3, 32, 32}, {{3, 109, 7}, {6, 110, 1}, {3, 32, 1}}},
        {"mode write", {6, 32, 32}, {{3, 109, 7}, {6, 110, 1}, {3, 32, 1}, {6, 32, 1}}},
    };
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    frmReles* p = openReles();
    setRetry("1");
    patientLine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p->cboRele->setCurrentIndex(1);
        check({p->chkTgAlta});
        sim.clearLog();
        dialogs->clear();
        sim.addFault(c.match, garbled());
        save();
        EXPECT_EQ(requestList(), c.sent);
        EXPECT_EQ(shownMessages(), (std::vector<std::string>{writeError()}));
        EXPECT_TRUE(p->cmdSave->isEnabled());
        EXPECT_EQ(p->lblWait->text(), "");
        sim.clearFaults();
    }
    // Retry count 0: no attempt, the error at once.
    setRetry("0");
    sim.clearLog();
    dialogs->clear();
    save();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(shownMessages(), (std::vector<std::string>{writeError()}));
}

TEST_F(RelesTest, AFailedReadChangesNoControl) {
    sim.setRegs(109, {0x603F, 0x0E3F});
    sim.setReg(32, 1);  // relay 1 normally closed, relay 2 normally open
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    frmReles* p = openReles();
    ASSERT_EQ(checked(), 0x603F);
    ASSERT_TRUE(p->optNF->isChecked());
    setRetry("1");
    patientLine();
    for (int first : {109, 32}) {
        SCOPED_TRACE(first);
        sim.clearLog();
        dialogs->clear();
        sim.addFault({3, first, first}, garbled());
        choose(p->cboRele, "2");
        EXPECT_EQ(requestList().size(), first == 109 ? 1u : 2u);
        EXPECT_EQ(shownMessages(), (std::vector<std::string>{readError()}));
        EXPECT_EQ(checked(), 0x603F);
        EXPECT_TRUE(p->optNF->isChecked());
        sim.clearFaults();
        p->cboRele->setCurrentIndex(0);
    }
    // Both reads answered: relay 2's word and mode.
    choose(p->cboRele, "2");
    EXPECT_EQ(checked(), 0x0E3F);
    EXPECT_TRUE(p->optNA->isChecked());
}

}  // namespace

namespace {

using namespace configtest;
using lq::frmReles;

class RelesChoiceTest : public RelesTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RelesTest::SetUp());
        sim.setRegs(109, {0x603F, 0x0E3F, 0x81BF, 0x1027, 0x24BF, 0xFF97, 0x0000});
        sim.setReg(32, 1);  // relay 1 normally closed, relay 3 normally open
        sim.setReg(116, 0x80 | 0x20 | 0x07);
    }
};

// A choice whose read fails goes back to the relay the controls show; once the line
// answers, Save writes that relay (with the user's change) and leaves the chosen one alone.
TEST_F(RelesChoiceTest, AFailedChoiceThenSaveWritesTheRelayShown) {
    struct Case {
        const char* relay;
        int failing;  // first register of the read that fails
    };
    const Case cases[] = {{"3", 109}, {"3", 32}, {"8", 109}, {"8", 32}};
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.relay) + " / " + std::to_string(c.failing));
        sim.setRegs(109, {0x603F, 0x0E3F, 0x81BF});
        sim.setReg(32, 1);
        setRetry("3");
        frmReles* p = openReles();
        ASSERT_EQ(checked(), 0x603F);
        setRetry("1");
        patientLine();
        sim.addFault({3, c.failing, c.failing}, garbled(), 1);
        dialogs->clear();
        choose(p->cboRele, c.relay);
        EXPECT_EQ(shownMessages(), (std::vector<std::string>{readError()}));
        EXPECT_EQ(p->cboRele->currentText(), "1");
        EXPECT_EQ(enabledBoxes(), 15);
        EXPECT_EQ(checked(), 0x603F);
        EXPECT_TRUE(p->optNF->isChecked());

        // The line answers; the user adds a box and saves.
        p->chkIFuga->setChecked(true);
        sim.clearLog();
        dialogs->clear();
        save();
        EXPECT_EQ(writes(), (std::vector<std::pair<int, int>>{{109, 0x613F}, {32, 1}}));
        EXPECT_EQ(sim.reg(109), 0x613F);
        EXPECT_EQ(sim.reg(111), 0x81BF);
        EXPECT_EQ(sim.reg(116), 0x80 | 0x20 | 0x07);  // not the page's
        EXPECT_EQ(shownMessages(), (std::vector<std::string>{saved()}));
        page->close();
        delete page.data();
    }
}

// A relay chosen while not connected is not saved until it was read; a failed read of it
// takes the list back.
TEST_F(RelesChoiceTest, AChoiceNotReadIsNotSaved) {
    sim.setReg(116, 0x1234);
    // Loaded while not connected: nothing read, nothing saved.
    frmReles* p = openReles();
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    save();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(shownMessages(), (std::vector<std::string>{readError()}));
    activatePage();
    ASSERT_EQ(checked(), 0x603F);

    main->cmdAtivar_Click();  // disconnect
    choose(p->cboRele, "3");
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    save();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(shownMessages(), (std::vector<std::string>{readError()}));

    // The user comes back to the page while the read fails: relay 1 again.
    setRetry("1");
    patientLine();
    sim.addFault({3, 109, 109}, garbled(), 1);
    dialogs->clear();
    activatePage();
    EXPECT_EQ(p->cboRele->currentText(), "1");
    EXPECT_EQ(shownMessages(), (std::vector<std::string>{readError()}));
    // Relay 1's values shown were read before this Connect: the Save reads it again first.
    sim.clearLog();
    dialogs->clear();
    save();
    EXPECT_TRUE(writes().empty());
    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_NE(shownMessages()[0].find("another device"), std::string::npos);
    EXPECT_EQ(checked(), 0x603F);
    sim.clearLog();
    dialogs->clear();
    save();
    EXPECT_EQ(writes(), (std::vector<std::pair<int, int>>{{109, 0x603F}, {32, 1}}));
    EXPECT_EQ(sim.reg(111), 0x81BF);

    // Relay 8 chosen while not connected shows no word and saves only after its read.
    main->cmdAtivar_Click();
    choose(p->cboRele, "8");
    EXPECT_EQ(checked(), 0);
    choose(p->cboRele, "1");
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    save();
    EXPECT_EQ(sim.requestCount(), 0u);
    activatePage();
    EXPECT_EQ(checked(), 0x603F);
    dialogs->clear();
    save();
    EXPECT_EQ(shownMessages(), (std::vector<std::string>{saved()}));
    EXPECT_EQ(sim.reg(116), 0x1234);
}

}  // namespace

namespace {

using namespace configtest;
using lq::frmReles;

// A relay chosen while the Save pumps (a click queued behind it): the save writes the word
// of the relay it was clicked for, and the new relay is read after it.
TEST_F(RelesChoiceTest, ARelayChosenDuringTheSaveIsReadAfterIt) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    frmReles* p = openReles();
    activatePage();
    ASSERT_EQ(checked(), 0x603F);
    check({p->chkTgAlta});
    const uint16_t word = checked();
    sim.clearLog();
    dialogs->clear();
    QMetaObject::invokeMethod(p, [p] { lqtest::choose(p->cboRele, "3"); }, Qt::QueuedConnection);
    save();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings saved succesfully"});
    EXPECT_EQ(writes(), (std::vector<std::pair<int, int>>{{109, word}, {32, 1}}));
    EXPECT_EQ(sim.reg(109), word);
    EXPECT_EQ(sim.reg(111), 0x81BF);
    // Relay 3 read after the writes: its word shows.
    EXPECT_EQ(sim.requests().back().function, 3);
    EXPECT_EQ(p->cboRele->currentText(), "3");
    EXPECT_EQ(checked(), 0x81BF);
}

}  // namespace

// Alarm page: the leakage mode the HMI holds, the automatic leakage values (levels and times)
// read before they are written, and mode clicks made while a save pumps.
#include "alarmes_fixture.h"

#include <functional>
#include <string>

using namespace alarmestest;

namespace {

class AlarmesModesTest : public AlarmesTest {
protected:
    // The automatic leakage boxes: High %, Very High %, High time, Very High time.
    QStringList autoBoxes() const {
        return {page->txtIfAltaP->text(), page->txtIfMAltaP->text(), page->txtIfTAlto->text(),
                page->txtIfTMAlto->text()};
    }
    // Function-06 and -16 requests as (function, start, first value).
    std::vector<Req> writes() const {
        std::vector<Req> out;
        for (const auto& r : sim.requests())
            if (r.function != 3)
                out.emplace_back(r.function, r.start, r.values.empty() ? -1 : r.values[0]);
        return out;
    }
};

// The automatic save writes the times the page read from 212 and 213, not a bushing's.
TEST_F(AlarmesModesTest, AnAutomaticSaveKeepsTheHmiTimesItDidNotChange) {
    sim.setRegs(212, {30, 60});
    ASSERT_NO_FATAL_FAILURE(openConnected());
    ASSERT_EQ(page->txtIfTAlto->text(), "10");  // set 1 A's manual time
    sim.clearLog();
    dialogs->answers.push_back(lq::MsgResult::Yes);
    page->optAutoIfuga->click();
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 128, 2}, {3, 212, 2}}));
    EXPECT_EQ(autoBoxes(), (QStringList{"5", "10", "30", "60"}));

    // Only the High level changed.
    page->txtIfAltaP->setText("12");
    sim.clearLog();
    dialogs->clear();
    page->cmdSaveAlmIfuga_Click();
    EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
    EXPECT_EQ(writes(), (std::vector<Req>{{6, 127, 0}, {16, 128, 120}, {6, 212, 30}, {6, 213, 60}, {6, 211, 1}}));
    EXPECT_EQ(sim.regs(127, 3), (std::vector<uint16_t>{0, 120, 100}));
    EXPECT_EQ(sim.regs(212, 2), (std::vector<uint16_t>{30, 60}));

    // Coming back to the page in this mode reads the automatic values, not the bushing's.
    sim.setRegs(212, {31, 61});
    sim.clearLog();
    dialogs->clear();
    activatePage();
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 33, 6}, {3, 128, 2}, {3, 212, 2}}));
    EXPECT_EQ(autoBoxes(), (QStringList{"12", "10", "31", "61"}));
    target("All", "A");
    sim.clearLog();
    activatePage();
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 128, 2}, {3, 212, 2}}));
    EXPECT_EQ(autoBoxes(), (QStringList{"12", "10", "31", "61"}));
    EXPECT_TRUE(messages().empty());
}

// Until a read of the four automatic values has succeeded the automatic save sends nothing;
// values typed after such a read are the user's and go out.
TEST_F(AlarmesModesTest, AnAutomaticSaveWaitsForAReadOfAllFour) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    dialogs->answers.push_back(lq::MsgResult::Yes);
    page->optAutoIfuga->click();
    ASSERT_TRUE(page->optAutoIfuga->isChecked());
    setRetries(1);
    patientLine();
    for (uint16_t start : {uint16_t(128), uint16_t(212)}) {
        SCOPED_TRACE(start);
        sim.addFault({3, start, uint16_t(start + 1)}, garbled(), 1);
        dialogs->clear();
        dialogs->answers.push_back(lq::MsgResult::Yes);
        page->optAutoIfuga_Click();
        EXPECT_EQ(messages(), (std::vector<QString>{"Recalculate Alarms?", "Error reading QV-HMI"}));
        EXPECT_TRUE(page->optAutoIfuga->isChecked());
        sim.clearLog();
        dialogs->clear();
        page->cmdSaveAlmIfuga_Click();
        EXPECT_EQ(messages(), (std::vector<QString>{"Error reading QV-HMI"}));
        EXPECT_EQ(sim.requestCount(), 0u);
        EXPECT_EQ(page->lblWait->text(), "");
    }
    dialogs->answers.push_back(lq::MsgResult::Yes);
    page->optAutoIfuga_Click();
    page->txtIfTAlto->setText("45");
    sim.clearLog();
    dialogs->clear();
    page->cmdSaveAlmIfuga_Click();
    EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
    EXPECT_EQ(sim.regs(212, 2), (std::vector<uint16_t>{45, 240}));
}

// The page opens in the leakage mode the HMI holds, with that mode's reads and no question;
// a save of what it shows keeps the mode.
TEST_F(AlarmesModesTest, ThePageOpensInTheHmisLeakageMode) {
    sim.setReg(127, 0);
    ASSERT_NO_FATAL_FAILURE(connect());
    sim.clearLog();
    openPage();
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(page->optAutoIfuga->isChecked());
    EXPECT_TRUE(page->optManAlm->isChecked());
    EXPECT_EQ(requests(),
              (std::vector<Req>{{3, 33, 6}, {3, 130, 4}, {3, 33, 6}, {3, 127, 1}, {3, 128, 2}, {3, 212, 2}}));
    EXPECT_EQ(autoBoxes(), (QStringList{"5", "10", "120", "240"}));
    EXPECT_EQ(page->Label16->text(), "%");
    EXPECT_FALSE(page->txtIfAltaP->isHidden());
    EXPECT_TRUE(page->txtIfAlta->isHidden());

    sim.clearLog();
    page->cmdSaveAlmIfuga_Click();
    EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
    EXPECT_EQ(writes(), (std::vector<Req>{{6, 127, 0}, {16, 128, 50}, {6, 212, 120}, {6, 213, 240}, {6, 211, 1}}));
    EXPECT_EQ(sim.reg(127), 0);

    // The user's "Manual" is the mode a manual save writes.
    dialogs->clear();
    page->optManIfuga->click();
    sim.clearLog();
    page->cmdSaveAlmIfuga_Click();
    EXPECT_EQ(writes(), (std::vector<Req>{{6, 127, 1}, {16, 130, 150}}));
    EXPECT_EQ(sim.reg(127), 1);
}

// A failed read of the mode: the page shows Manual and a leakage save writes no mode until
// a read succeeded or the user clicked an option.
TEST_F(AlarmesModesTest, AModeNotReadIsNotWritten) {
    sim.setReg(127, 0);
    ASSERT_NO_FATAL_FAILURE(connect());
    setRetries(1);
    patientLine();
    sim.addFault({3, 127, 127}, garbled(), 1);
    openPage();
    EXPECT_EQ(messages(), (std::vector<QString>{"Error reading QV-HMI"}));
    EXPECT_TRUE(page->optManIfuga->isChecked());
    dialogs->clear();
    sim.clearLog();
    page->cmdSaveAlmIfuga_Click();
    EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
    EXPECT_EQ(writes(), (std::vector<Req>{{16, 130, 150}}));
    EXPECT_EQ(sim.reg(127), 0);

    // "Manual" clicked, though already shown: the user's mode.
    page->optManIfuga->click();
    sim.clearLog();
    page->cmdSaveAlmIfuga_Click();
    EXPECT_EQ(writes(), (std::vector<Req>{{6, 127, 1}, {16, 130, 150}}));
}

// A mode option clicked while a save pumps (input queued behind the Save click): the save
// writes what it took at its click; the option's step runs after the save's last write, so
// the page then shows what the device holds.
struct ModeCase {
    const char* name;
    std::function<void(lq::ScriptedDialogs&, lq::frmAlarmes*)> before;  // the mode shown, edits
    bool leakageSave;
    std::function<QRadioButton*(lq::frmAlarmes*)> click;
    std::vector<lq::MsgResult> answers;
    std::vector<Req> readsAfter;
    std::vector<QString> messages;
};

class ModeClickDuringASave : public AlarmesModesTest, public ::testing::WithParamInterface<int> {};

const ModeCase kModeCases[] = {
    {"ThresholdsManualDuringAnAutomaticSave",
     [](lq::ScriptedDialogs&, lq::frmAlarmes* p) {
         p->selectFase(1);  // set 1 B
         p->optAutoAlm->click();
     },
     false, [](lq::frmAlarmes* p) { return p->optManAlm; }, {}, {{3, 39, 6}}, {"Settings saved succesfully"}},
    {"ThresholdsAutomaticDuringAManualSave",
     [](lq::ScriptedDialogs&, lq::frmAlarmes* p) { p->txtCapAlta->setText("515"); }, false,
     [](lq::frmAlarmes* p) { return p->optAutoAlm; }, {}, {}, {"Settings saved succesfully"}},
    {"LeakageAutomaticDuringAManualSave", [](lq::ScriptedDialogs&, lq::frmAlarmes* p) { p->txtIfAlta->setText("2"); },
     true, [](lq::frmAlarmes* p) { return p->optAutoIfuga; }, {lq::MsgResult::Yes}, {{3, 128, 2}, {3, 212, 2}},
     {"Settings saved succesfully", "Recalculate Alarms?"}},
    {"LeakageManualDuringAnAutomaticSave",
     [](lq::ScriptedDialogs& d, lq::frmAlarmes* p) {
         d.answers.push_back(lq::MsgResult::Yes);
         p->optAutoIfuga->click();
         p->txtIfTAlto->setText("77");
     },
     true, [](lq::frmAlarmes* p) { return p->optManIfuga; }, {}, {{3, 130, 4}}, {"Settings saved succesfully"}},
};

TEST_P(ModeClickDuringASave, ItsStepRunsAfterTheSavesLastWrite) {
    const ModeCase& c = kModeCases[GetParam()];
    ASSERT_NO_FATAL_FAILURE(openConnected());
    c.before(*dialogs, page);
    sim.clearLog();
    dialogs->clear();
    for (lq::MsgResult a : c.answers)
        dialogs->answers.push_back(a);
    QRadioButton* opt = c.click(page);
    QMetaObject::invokeMethod(page, [opt] { opt->click(); }, Qt::QueuedConnection);
    if (c.leakageSave)
        page->cmdSaveAlmIfuga_Click();
    else
        page->cmdSaveAlm_Click();
    EXPECT_TRUE(opt->isChecked());
    EXPECT_EQ(messages(), c.messages);

    // Every read after the last write, and only the option's step's.
    const auto log = requests();
    size_t lastWrite = 0;
    for (size_t i = 0; i < log.size(); ++i)
        if (std::get<0>(log[i]) != 3)
            lastWrite = i;
    const std::vector<Req> after(log.begin() + std::ptrdiff_t(lastWrite) + 1, log.end());
    EXPECT_EQ(after, c.readsAfter);
    for (size_t i = 0; i < lastWrite; ++i) {
        if (std::get<0>(log[i]) == 3) {  // only the automatic save's own reads
            EXPECT_TRUE(std::get<1>(log[i]) == 226 || std::get<1>(log[i]) == 7) << std::get<1>(log[i]);
        }
    }

    // The boxes shown are what the device holds.
    if (opt == page->optManAlm) {
        const auto w = sim.regs(39, 6);
        EXPECT_EQ(page->txtCapAlta->text(), lq::FormatScaled(w[0], 10));
        EXPECT_EQ(page->txtCapMAlta->text(), lq::FormatScaled(w[1], 10));
        EXPECT_EQ(page->txtTgAlta->text(), lq::FormatScaled(w[2], 1000));
        EXPECT_EQ(page->txtTgMAlta->text(), lq::FormatScaled(w[3], 1000));
        EXPECT_EQ(page->txtTendCapAlta->text(), QString::number(w[4]));
        EXPECT_FALSE(page->txtCapAlta->isHidden());
    } else if (opt == page->optAutoAlm) {
        EXPECT_EQ(sim.regs(33, 1), (std::vector<uint16_t>{5150}));
        EXPECT_FALSE(page->txtCapAltaP->isHidden());
    } else if (opt == page->optAutoIfuga) {
        EXPECT_EQ(sim.regs(130, 1), (std::vector<uint16_t>{200}));
        EXPECT_EQ(autoBoxes(), (QStringList{"5", "10", "120", "240"}));
        EXPECT_FALSE(page->txtIfAltaP->isHidden());
    } else {
        EXPECT_EQ(sim.regs(212, 1), (std::vector<uint16_t>{77}));
        EXPECT_EQ(page->txtIfTAlto->text(), "10");
        EXPECT_EQ(page->txtIfAlta->text(), dec("1.5"));
        EXPECT_FALSE(page->txtIfAlta->isHidden());
    }
    EXPECT_EQ(page->lblWait->text(), "");
}

std::string ModeName(const ::testing::TestParamInfo<int>& info) { return kModeCases[info.param].name; }

INSTANTIATE_TEST_SUITE_P(Modes, ModeClickDuringASave, ::testing::Range(0, int(std::size(kModeCases))), ModeName);

}  // namespace

// Every control whose handler reads the device or asks a question, clicked while a save or
// a command pumps (input queued behind the click that started it), waits: nothing is read
// between the command's writes, and the control's step runs once after the command.
#include "fabrica_fixture.h"

#include "config/ConfigPage.h"
#include "config/frmAvancado.h"
#include "config/frmReles.h"
#include "thresholds/frmAlarmes.h"
#include "thresholds/frmModulo.h"

#include <QPointer>
#include <QRadioButton>
#include <QTreeWidget>

#include <string>

using namespace fabricatest;

namespace {

struct Handler {
    const char* name;
    const char* page;
    // What the page shows before (no answer is given to a question here).
    std::function<void(lq::Form*, lq::ScriptedDialogs&)> before;
    // The user's click, queued.
    std::function<void(lq::Form*)> click;
    bool asks;          // "Recalculate Alarms?" (answered Yes) after the command's message
    std::string reads;  // the step's requests, after the command's
    // The requests of the activation of a window the step shows (when the queue runs).
    std::string activation = {};
};

template <class F>
F* as(lq::Form* f) {
    return static_cast<F*>(f);
}

const Handler kHandlers[] = {
    {"AlarmSet", "frmAlarmes", nullptr,
     [](lq::Form* f) { lqtest::choose(as<lq::frmAlarmes>(f)->cboConj, "2"); }, false, "R57/6 R146/4"},
    {"AlarmPhase", "frmAlarmes", nullptr,
     [](lq::Form* f) { lqtest::choose(as<lq::frmAlarmes>(f)->cboFase, "B"); }, false, "R39/6 R134/4"},
    {"AlarmManual", "frmAlarmes", [](lq::Form* f, lq::ScriptedDialogs&) { as<lq::frmAlarmes>(f)->optAutoAlm->click(); },
     [](lq::Form* f) { as<lq::frmAlarmes>(f)->optManAlm->click(); }, false, "R33/6"},
    {"LeakageAutomatic", "frmAlarmes", nullptr, [](lq::Form* f) { as<lq::frmAlarmes>(f)->optAutoIfuga->click(); },
     true, "R128/2 R212/2"},
    {"LeakageManual", "frmAlarmes",
     [](lq::Form* f, lq::ScriptedDialogs& d) {
         d.answers.push_back(lq::MsgResult::Yes);
         as<lq::frmAlarmes>(f)->optAutoIfuga->click();
     },
     [](lq::Form* f) { as<lq::frmAlarmes>(f)->optManIfuga->click(); }, false, "R130/4"},
    {"ReferenceSet", "frmModulo", nullptr, [](lq::Form* f) { lqtest::choose(as<lq::frmModulo>(f)->cboConj, "2"); },
     false, "R6/25 R6/1"},
    {"ReferencePhase", "frmModulo", nullptr,
     [](lq::Form* f) { lqtest::choose(as<lq::frmModulo>(f)->cboFase, "C"); }, false, "R6/25 R6/1"},
    {"Output", "frmAvancado", nullptr, [](lq::Form* f) { lqtest::choose(as<lq::frmAvancado>(f)->cboSaida, "2"); },
     false, "R105/13"},
    {"OutputTangentDelta", "frmAvancado", nullptr, [](lq::Form* f) { as<lq::frmAvancado>(f)->optTg->click(); },
     false, "R105/13"},
    {"OutputCapacitance", "frmAvancado",
     [](lq::Form* f, lq::ScriptedDialogs&) { as<lq::frmAvancado>(f)->optTg->click(); },
     [](lq::Form* f) { as<lq::frmAvancado>(f)->optCap->click(); }, false, "R105/13"},
    {"Relay", "frmReles", nullptr, [](lq::Form* f) { lqtest::choose(as<lq::frmReles>(f)->cboRele, "2"); }, false,
     "R109/7 R32/1"},
    {"FactorySet", nullptr, nullptr, [](lq::Form* f) { lqtest::choose(as<lq::frmFabrica>(f)->cboCalculoTng, "2"); },
     false, "R220/3 R215/1"},
    // The main window's tree and download window: their pages' load steps read.
    {"TreeNode", "main", nullptr,
     [](lq::Form* f) {
         auto* m = as<lq::frmBancos>(f);
         m->TreeView1->setCurrentItem(m->TreeView1->findItems("Alarms", Qt::MatchExactly | Qt::MatchRecursive).at(0));
         m->TreeView1_Click();
     },
     false, "R33/6 R130/4 R33/6 R127/1 R130/4", " R33/6 R130/4"},
    {"MemoryDownload", "main", nullptr, [](lq::Form* f) { as<lq::frmBancos>(f)->cmdDownloadRAM->click(); }, false,
     "R208/1"},
};

// What runs while the click waits: the factory page's save, or its HMI reset (a command).
struct Running {
    const char* name;
    std::function<void(lq::frmFabrica*)> run;
    std::string sequence;
    QString message;
};

std::vector<Running> running() {
    return {
        {"Save", [](lq::frmFabrica* p) { p->cmdSave->click(); },
         "W198=64 W199=32 W124=1 W125=0 W126=1 W217=101 W218=102 W219=103 W214=11", "Settings saved succesfully"},
        {"Command", [](lq::frmFabrica* p) { p->cmdResetIhm->click(); }, "W237=" + G1() + " W238=" + G2(),
         "Reset succesfully HMI"},
    };
}

class WaitingSteps : public FabricaTest, public ::testing::WithParamInterface<std::tuple<int, int>> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FabricaTest::SetUp());
        sim.setReg(6, 3);
        sim.setReg(127, 1);  // leakage alarms in the manual mode
        sim.setRegs(105, {4500, 6500, 0, 2000});
        sim.setRegs(116, {0xA7, 0xA7});
    }
};

TEST_P(WaitingSteps, AClickDuringASaveOrCommandRunsItsStepAfterIt) {
    const Handler& h = kHandlers[std::get<0>(GetParam())];
    const Running r = running().at(size_t(std::get<1>(GetParam())));
    ASSERT_NO_FATAL_FAILURE(openConnected());
    lq::Form* f = page;
    if (h.page && h.page == std::string("main")) {
        f = main.data();
    } else if (h.page) {
        other = lq::builtInPageFactory(h.page)(main.data());
        ASSERT_NE(other, nullptr);
        other->load();
        f = other;
    }
    if (h.before)
        h.before(f, *dialogs);
    clearWire();
    if (h.asks)
        dialogs->answers.push_back(lq::MsgResult::Yes);
    QMetaObject::invokeMethod(f, [&h, f] { h.click(f); }, Qt::QueuedConnection);
    r.run(page);
    // The command's requests, then the step's alone.
    EXPECT_EQ(sequence(), r.sequence + " " + h.reads);
    std::vector<QString> messages{r.message};
    if (h.asks)
        messages.push_back("Recalculate Alarms?");
    EXPECT_EQ(dialogs->messages(), messages);
    // Once: nothing more from the queue.
    QCoreApplication::processEvents();
    EXPECT_EQ(sequence(), r.sequence + " " + h.reads + h.activation);
    EXPECT_EQ(page->lblWait->text(), "");
}

std::string Name(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
    return std::string(kHandlers[std::get<0>(info.param)].name) + "During" +
           running().at(size_t(std::get<1>(info.param))).name;
}

INSTANTIATE_TEST_SUITE_P(Handlers, WaitingSteps,
                         ::testing::Combine(::testing::Range(0, int(std::size(kHandlers))), ::testing::Values(0, 1)),
                         Name);

}  // namespace

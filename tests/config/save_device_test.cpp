// A save or command goes whole to the unit addressed when it began: an address typed while it
// waits (handled in its pump) stays in the box and counts from the next click. And while it
// runs, the controls whose values it writes take no input, so nothing typed meanwhile stands
// under its message unwritten.
#include "fabrica_fixture.h"

#include "common/TwoDevices.h"
#include "config/ConfigPage.h"
#include "config/frmAvancado.h"
#include "config/frmReles.h"
#include "platform/VbTimer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <utility>
#include <vector>

namespace {

using namespace fabricatest;

// The registers the relay, advanced and factory pages read (first, count).
const std::pair<uint16_t, uint16_t> PageAreas[] = {{0, 6},    {31, 2},  {105, 4}, {109, 7}, {116, 2}, {119, 5},
                                                   {124, 3},  {184, 2}, {198, 2}, {204, 1}, {214, 12}, {226, 2}};

class SaveDevice : public FabricaTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FabricaTest::SetUp());
        sim.setRegs(0, {4, 3, 1, 24, 30, 5});
        sim.setRegs(31, {20, 1});
        sim.setRegs(105, {4500, 6500, 0, 2000});
        sim.setRegs(109, {0x603F, 0x0E3F, 0x81BF});
        sim.setRegs(116, {0xA7, 0x137});
        sim.setRegs(119, {7, 3, 3, 3});
        sim.setRegs(184, {5, 5});
        sim.setReg(204, 1);
        sim.setRegs(226, {500, 1000});
        // Slave 2 on the same line: another unit holding the same settings.
        std::vector<lqtest::Bloco> copy;
        for (const auto& [first, count] : PageAreas)
            copy.emplace_back(first, sim.regs(first, count));
        lqtest::addDevice(sim, 2, copy);
    }
    // The factory page, or another page opened beside it and read as the user opens it.
    lq::ConfigPage* pageNamed(const char* name) {
        if (!name)
            return page.data();
        auto* p = qobject_cast<lq::ConfigPage*>(lq::builtInPageFactory(name)(main.data()));
        other = p;
        p->load();
        lq::Form elsewhere;
        elsewhere.activated();
        p->activated();
        return p;
    }
    // The address typed and Tab pressed while the program is busy: handled in its next pump.
    void typeAddressWhileBusy(const QString& text) {
        QPointer<lq::frmBancos> m = main;
        QMetaObject::invokeMethod(
            main.data(),
            [m, text] {
                if (!m)
                    return;
                m->txtEnd->setFocus();
                m->txtEnd->selectAll();
                lqtest::typeKeys(m->txtEnd, text);
                m->txtEnd_LostFocus();
            },
            Qt::QueuedConnection);
    }
    // Every request logged since the last clear went to `address`.
    void expectOnlyAt(uint8_t address) {
        for (const auto& r : sim.requests())
            EXPECT_EQ(r.slave, address) << r.function << " " << r.start;
    }
};

struct Operation {
    const char* name;
    const char* page;  // nullptr: the factory page
    std::function<void(lq::ConfigPage*)> prepare;
    std::function<void(lq::ConfigPage*)> click;
    QString message;
    // A save of values read from the unit: its next click on another unit is refused and
    // reads that unit first.
    bool readsFirst;
};

void Save(lq::ConfigPage* p) {
    p->Timer1->fire();
    p->cmdSave->click();
}

const Operation kOperations[] = {
    {"RelaySave", "frmReles", [](lq::ConfigPage* p) { lqtest::choose(static_cast<lq::frmReles*>(p)->cboRele, "2"); },
     Save, "Settings saved succesfully", true},
    {"AdvancedSave", "frmAvancado", nullptr, Save, "Settings saved succesfully", true},
    {"FactorySave", nullptr, nullptr, Save, "Settings saved succesfully", true},
    {"Recalculation", "frmAvancado", nullptr,
     [](lq::ConfigPage* p) { static_cast<lq::frmAvancado*>(p)->cmdRec1->click(); }, "Command sent succesfully",
     false},
};

class SaveDeviceOf : public SaveDevice, public ::testing::WithParamInterface<int> {};

// Connected to slave 1, the click, and address 2 typed while it waits: every request of it
// goes to slave 1 and the box keeps 2. The next click goes to slave 2: a save of what slave 1
// gave is refused and reads slave 2 first; the click after it writes slave 2.
TEST_P(SaveDeviceOf, AnAddressTypedWhileItWaitsCountsFromTheNextClick) {
    const Operation& op = kOperations[GetParam()];
    ASSERT_NO_FATAL_FAILURE(openConnected());
    lq::ConfigPage* p = pageNamed(op.page);
    ASSERT_NE(p, nullptr);
    if (op.prepare)
        op.prepare(p);
    ASSERT_TRUE(dialogs->messages().empty()) << dialogs->messages().front().toStdString();
    clearWire();
    typeAddressWhileBusy("2");
    op.click(p);
    EXPECT_EQ(lqtest::writesTo(sim, 2), 0u);
    EXPECT_GT(lqtest::writesTo(sim, 1), 0u);
    expectOnlyAt(1);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{op.message});
    EXPECT_EQ(main->txtEnd->text(), "2");

    clearWire();
    op.click(p);
    if (op.readsFirst) {
        EXPECT_EQ(lqtest::writesTo(sim, 1) + lqtest::writesTo(sim, 2), 0u);
        ASSERT_FALSE(dialogs->messages().empty());
        EXPECT_TRUE(dialogs->messages().front().contains("another device")) << dialogs->messages().front().toStdString();
        EXPECT_GT(sim.requestCount(), 0u);
        expectOnlyAt(2);
        clearWire();
        op.click(p);
    }
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{op.message});
    EXPECT_GT(lqtest::writesTo(sim, 2), 0u);
    expectOnlyAt(2);
    EXPECT_EQ(main->txtEnd->text(), "2");
}

// Disconnect and Connect while the save waits: the connection it began with is gone, so it
// sends nothing; the next Save refuses values read before the Connect and reads them again.
TEST_F(SaveDevice, ASaveWhoseConnectionWasClosedInItsPumpSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    clearWire();
    QPointer<lq::frmBancos> m = main;
    QMetaObject::invokeMethod(
        main.data(),
        [m] {
            m->cmdAtivar_Click();
            m->cmdAtivar_Click();
            m->Timer->setEnabled(false);
        },
        Qt::QueuedConnection);
    page->cmdSave->click();
    EXPECT_EQ(main->cmdAtivar->text(), "Disconnect");
    EXPECT_EQ(lqtest::writesTo(sim, 1), 0u);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings not saved succesfully"});

    clearWire();
    page->cmdSave->click();
    EXPECT_EQ(lqtest::writesTo(sim, 1), 0u);
    ASSERT_FALSE(dialogs->messages().empty());
    EXPECT_TRUE(dialogs->messages().front().contains("another device")) << dialogs->messages().front().toStdString();
    clearWire();
    page->cmdSave->click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings saved succesfully"});
    EXPECT_GT(lqtest::writesTo(sim, 1), 0u);
}

// Another window's read handled in the save's pump, after the address typed, is an operation
// of its own: it goes to slave 2, the save's writes to slave 1.
TEST_F(SaveDevice, AReadOfAnotherWindowInItsPumpTakesTheAddressTyped) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    clearWire();
    typeAddressWhileBusy("2");
    std::vector<uint16_t> read;
    QMetaObject::invokeMethod(
        main.data(),
        [&read] {
            if (auto w = lq::LeRegistros(198, 2))
                read = *w;
        },
        Qt::QueuedConnection);
    page->cmdSave->click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings saved succesfully"});
    EXPECT_EQ(read, (std::vector<uint16_t>{64, 32}));
    const auto log = sim.requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().slave, 2);
    EXPECT_EQ(log.front().function, 3);
    EXPECT_EQ(lqtest::writesTo(sim, 2), 0u);
    EXPECT_EQ(lqtest::writesTo(sim, 1), log.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Operations, SaveDeviceOf, ::testing::Range(0, int(std::size(kOperations))),
                         [](const ::testing::TestParamInfo<int>& info) { return kOperations[info.param].name; });

// Input given to a written control while the save waits (handled in its pump) is not taken:
// under "Settings saved succesfully" the control shows what was written. Given after the save,
// it is taken and the next Save writes it.
struct Input {
    const char* name;
    const char* page;  // nullptr: the factory page
    std::function<void(lq::ConfigPage*)> give;
    std::function<QString(lq::ConfigPage*)> shown;
    uint16_t reg;
    uint16_t given;  // the register value the input gives
};

lq::frmAvancado* Advanced(lq::ConfigPage* p) { return static_cast<lq::frmAvancado*>(p); }
lq::frmFabrica* Factory(lq::ConfigPage* p) { return static_cast<lq::frmFabrica*>(p); }

void TypeInto(QLineEdit* box, const char* text) {
    box->setFocus();
    box->selectAll();
    lqtest::typeKeys(box, text);
}

const Input kInputs[] = {
    {"LogInterval", "frmAvancado", [](lq::ConfigPage* p) { TypeInto(Advanced(p)->txtIntervalo, "35"); },
     [](lq::ConfigPage* p) { return Advanced(p)->txtIntervalo->text(); }, 3, 35},
    {"RtdList", "frmAvancado", [](lq::ConfigPage* p) { lqtest::key(Advanced(p)->cboRTD, Qt::Key_Up); },
     [](lq::ConfigPage* p) { return Advanced(p)->cboRTD->currentText(); }, 1, 2},
    {"FactoryXa", nullptr, [](lq::ConfigPage* p) { TypeInto(Factory(p)->txtXa, "77"); },
     [](lq::ConfigPage* p) { return Factory(p)->txtXa->text(); }, 217, 77},
};

class InputDuringSave : public SaveDevice, public ::testing::WithParamInterface<int> {};

TEST_P(InputDuringSave, IsNotTakenAndWhatShowsWasWritten) {
    const Input& in = kInputs[GetParam()];
    ASSERT_NO_FATAL_FAILURE(openConnected());
    lq::ConfigPage* p = pageNamed(in.page);
    ASSERT_NE(p, nullptr);
    const uint16_t before = sim.reg(in.reg);
    ASSERT_NE(before, in.given);
    const QString shown = in.shown(p);
    clearWire();
    QPointer<lq::ConfigPage> guard(p);
    QMetaObject::invokeMethod(
        p, [guard, &in] { if (guard) in.give(guard); }, Qt::QueuedConnection);
    Save(p);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings saved succesfully"});
    EXPECT_EQ(in.shown(p), shown);
    EXPECT_EQ(sim.reg(in.reg), before);
    EXPECT_GT(lqtest::writesTo(sim, 1), 0u);

    in.give(p);
    EXPECT_NE(in.shown(p), shown);
    clearWire();
    Save(p);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings saved succesfully"});
    EXPECT_EQ(sim.reg(in.reg), in.given);
}

INSTANTIATE_TEST_SUITE_P(Controls, InputDuringSave, ::testing::Range(0, int(std::size(kInputs))),
                         [](const ::testing::TestParamInfo<int>& info) { return kInputs[info.param].name; });

}  // namespace

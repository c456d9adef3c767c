// The values the configuration pages show belong to the device they were read from and to
// the user once typed: a change of device under an open page, and an activation before Save.
#include "config_fixture.h"
#include "fabrica_fixture.h"
#include "common/TwoDevices.h"

#include "avancado_fixture.h"
#include "config/frmAvancado.h"
#include "config/frmDate.h"
#include "config/frmLing.h"
#include "config/frmReles.h"
#include "platform/Seams.h"
#include "platform/VbTimer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>

#include <functional>
#include <string>

using avancadotest::shown;
using lqtest::Bloco;

namespace {

// The registers of the factory page on a unit other than the simulator's seed.
const std::vector<Bloco> OutraFabrica = {
    {124, {0, 0, 0}}, {198, {100, 200}}, {214, {1, 2, 3}}, {217, {1, 2, 3, 4, 5, 6, 7, 8, 9}}};

std::vector<uint16_t> FactoryRegs(hmisim::HmiSim& sim, uint8_t address) {
    std::vector<uint16_t> out;
    for (const auto& [start, values] : OutraFabrica) {
        const auto r = lqtest::deviceRegs(sim, address, start, uint16_t(values.size()));
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

using fabricatest::FabricaTest;
class FactoryDeviceChange : public FabricaTest, public ::testing::WithParamInterface<bool> {};

// The factory page opened on one unit, then Disconnect, another unit (slave 2 on the same line,
// or the cable moved to another unit at the same address), Connect, Save: nothing read from the
// first unit goes to the second. The page reads the second unit, the value the user typed stays,
// and the next Save writes it with the second unit's own values.
TEST_P(FactoryDeviceChange, SaveWritesNothingReadFromTheFirstUnit) {
    const bool otherAddress = GetParam();
    if (otherAddress)
        lqtest::addDevice(sim, 2, OutraFabrica);
    ASSERT_NO_FATAL_FAILURE(openConnected());
    ASSERT_EQ(boxes(), (QStringList{"32", "64", "101", "102", "103", "11"}));
    page->txtXa->selectAll();
    typeKeys(page->txtXa, "77");
    const uint8_t address = otherAddress ? 2 : 1;
    ASSERT_NO_FATAL_FAILURE(lqtest::reconnect(main.data(), otherAddress ? "2" : "1", [&] {
        if (!otherAddress)
            for (const auto& [start, values] : OutraFabrica)
                sim.setRegs(start, values);
    }));
    const auto before = FactoryRegs(sim, address);
    clearWire();
    page->cmdSave_Click();
    EXPECT_EQ(lqtest::writesTo(sim, address), 0u);
    EXPECT_EQ(FactoryRegs(sim, address), before);
    ASSERT_FALSE(dialogs->messages().empty());
    EXPECT_TRUE(dialogs->messages().front().contains("another device")) << dialogs->messages().front().toStdString();
    EXPECT_EQ(sequence(), "R198/2 R124/3 R217/3 R214/1");
    EXPECT_EQ(boxes(), (QStringList{"200", "100", "77", "2", "3", "1"}));
    EXPECT_FALSE(page->chkKc1->isChecked());

    clearWire();
    page->cmdSave_Click();
    EXPECT_EQ(dialogs->messages(), (std::vector<QString>{"Settings saved succesfully"}));
    EXPECT_EQ(lqtest::deviceRegs(sim, address, 217, 3), (std::vector<uint16_t>{77, 2, 3}));
    EXPECT_EQ(lqtest::deviceRegs(sim, address, 198, 2), (std::vector<uint16_t>{100, 200}));
    EXPECT_EQ(lqtest::deviceRegs(sim, address, 124, 3), (std::vector<uint16_t>{0, 0, 0}));
    if (otherAddress) {
        EXPECT_EQ(sim.regs(217, 3), (std::vector<uint16_t>{101, 102, 103}));
    }
}
INSTANTIATE_TEST_SUITE_P(Units, FactoryDeviceChange, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "AnotherAddress" : "CableMoved"; });

// Connected to slave 1; the address typed 2 (and Tab) while connected, set 2 picked in the
// calculation list (its read goes to slave 2), the address back to 1, Save: nothing is sent,
// the page says why and reads slave 1 again; the next Save writes slave 1's own set 2.
class FactoryChoiceOfAnotherUnit : public FabricaTest {};
TEST_F(FactoryChoiceOfAnotherUnit, IsReadAgainBeforeAnythingIsWritten) {
    lqtest::addDevice(sim, 2, OutraFabrica);
    ASSERT_NO_FATAL_FAILURE(openConnected());
    main->txtEnd->setText("2");
    main->txtEnd_LostFocus();
    lqtest::choose(page->cboCalculoTng, "2");
    ASSERT_EQ(boxes(), (QStringList{"32", "64", "4", "5", "6", "2"}));  // slave 2's set 2
    main->txtEnd->setText("1");
    main->txtEnd_LostFocus();
    const auto before2 = FactoryRegs(sim, 2);
    clearWire();
    page->cmdSave_Click();
    EXPECT_EQ(lqtest::writesTo(sim, 1), 0u);
    EXPECT_EQ(lqtest::writesTo(sim, 2), 0u);
    ASSERT_FALSE(dialogs->messages().empty());
    EXPECT_TRUE(dialogs->messages().front().contains("another device")) << dialogs->messages().front().toStdString();
    EXPECT_EQ(sequence(), "R198/2 R124/3 R220/3 R215/1");
    EXPECT_EQ(boxes(), (QStringList{"32", "64", "201", "202", "203", "12"}));

    clearWire();
    page->cmdSave_Click();
    EXPECT_EQ(dialogs->messages(), (std::vector<QString>{"Settings saved succesfully"}));
    EXPECT_EQ(sim.regs(220, 3), (std::vector<uint16_t>{201, 202, 203}));
    EXPECT_EQ(sim.reg(215), 12);
    EXPECT_EQ(lqtest::writesTo(sim, 2), 0u);
    EXPECT_EQ(FactoryRegs(sim, 2), before2);
}

class ConfigValuesTest : public configtest::ConfigFixture {};

// The advanced page connected to slave 1; the address typed 2 while connected and output 2
// picked (read from slave 2), the address back to 1, Save: nothing is sent and the page is
// read from slave 1 again; the next Save writes slave 1's own output 2.
TEST_F(ConfigValuesTest, AnOutputReadFromAnotherAddressIsReadAgainBeforeTheSave) {
    lqtest::addDevice(sim, 2,
                      {{0, {1, 2, 2, 12, 15, 7}}, {31, {5}}, {105, {100, 200, 300, 400}}, {116, {0x80, 0x100 | 0x1}},
                       {119, {1, 0, 0, 0}}, {184, {3, 4}}, {204, {0}}, {226, {200, 400}}});
    sim.setRegs(105, {4500, 6500, 0, 2000});
    sim.setRegs(116, {0x80 | 0x20, 0x80 | 0x2});
    ASSERT_NO_FATAL_FAILURE(connect());
    main->Timer->setEnabled(false);
    auto* av = openPage<lq::frmAvancado>();
    activatePage();
    main->txtEnd->setText("2");
    main->txtEnd_LostFocus();
    choose(av->cboSaida, "2");
    ASSERT_TRUE(av->optTg->isChecked());
    ASSERT_EQ(av->txtInicial->text(), shown("0.3"));
    main->txtEnd->setText("1");
    main->txtEnd_LostFocus();
    sim.clearLog();
    dialogs->clear();
    av->cmdSave_Click();
    EXPECT_EQ(lqtest::writesTo(sim, 1), 0u);
    EXPECT_EQ(lqtest::writesTo(sim, 2), 0u);
    ASSERT_FALSE(dialogs->messages().empty());
    EXPECT_TRUE(dialogs->messages().front().contains("another device"));
    EXPECT_TRUE(av->optCap->isChecked());
    EXPECT_EQ(av->txtInicial->text(), "0");
    EXPECT_EQ(av->txtFinal->text(), "200");
    dialogs->clear();
    av->cmdSave_Click();
    EXPECT_EQ(dialogs->messages(), (std::vector<QString>{"Settings saved succesfully"}));
    EXPECT_EQ(sim.regs(107, 2), (std::vector<uint16_t>{0, 2000}));
    EXPECT_EQ(sim.reg(117), 0x80 | 0x2);
    EXPECT_EQ(lqtest::writesTo(sim, 2), 0u);
}

// "Tangent Delta" clicked for output 1 (the unit has a capacitance output), 0.5 and 2 typed,
// an activation, Save: a tangent-delta output of 0.5 to 2 %. Once saved, a range typed in %
// is not kept when the read output is a capacitance one again: it shows the read range in pF.
TEST_F(ConfigValuesTest, AnOutputsVariableStaysWithItsRangeThroughAnActivation) {
    sim.setRegs(105, {4500, 6500, 0, 2000});
    sim.setRegs(116, {0x80 | 0x20, 0x80});
    ASSERT_NO_FATAL_FAILURE(connect());
    main->Timer->setEnabled(false);
    auto* av = openPage<lq::frmAvancado>();
    activatePage();
    ASSERT_TRUE(av->optCap->isChecked());
    av->optTg->click();
    ASSERT_EQ(av->lbl1->text(), "%");
    for (auto [box, text] : {std::pair{av->txtInicial, "0.5"}, std::pair{av->txtFinal, "2"}}) {
        box->selectAll();
        box->setFocus();
        lqtest::typeKeys(box, shown(text));
        ASSERT_EQ(box->text(), shown(text));
    }
    activatePage();
    EXPECT_TRUE(av->optTg->isChecked());
    EXPECT_EQ(av->lbl1->text(), "%");
    EXPECT_EQ(av->txtInicial->text(), shown("0.5"));
    EXPECT_EQ(av->txtFinal->text(), "2");
    dialogs->clear();
    av->cmdSave_Click();
    EXPECT_EQ(dialogs->messages(), (std::vector<QString>{"Settings saved succesfully"}));
    EXPECT_EQ(sim.regs(105, 2), (std::vector<uint16_t>{500, 2000}));
    EXPECT_EQ(sim.reg(116), 0x100 | 0x20);

    av->txtInicial->selectAll();
    lqtest::typeKeys(av->txtInicial, "1");
    sim.setRegs(105, {4500, 6500});
    sim.setReg(116, 0x80 | 0x20);  // a capacitance output again
    activatePage();
    EXPECT_TRUE(av->optCap->isChecked());
    EXPECT_EQ(av->lbl1->text(), "pF");
    EXPECT_EQ(av->txtInicial->text(), "450");
    EXPECT_EQ(av->txtFinal->text(), "650");
}

// A date and time the user set stay through an activation and Save writes them; a picker the
// user did not change shows the PC's clock; once saved, both show the PC's clock again.
TEST_F(ConfigValuesTest, TheDatePageKeepsWhatTheUserSetThroughAnActivation) {
    static QDateTime clock;
    clock = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 41));
    lq::setClockHook([] { return clock; });
    struct Restore {
        ~Restore() { lq::setClockHook({}); }
    } restore;
    ASSERT_NO_FATAL_FAILURE(connect());
    main->Timer->setEnabled(false);
    auto* p = openPage<lq::frmDate>();
    activatePage();
    // 17 Dec 2026 16:57 with the arrow keys, section by section.
    auto step = [](QDateTimeEdit* picker, QDateTimeEdit::Section section, int times) {
        picker->setCurrentSection(section);
        for (int i = 0; i < times; ++i)
            lqtest::key(picker, Qt::Key_Up);
    };
    step(p->txtDate, QDateTimeEdit::MonthSection, 9);
    step(p->txtDate, QDateTimeEdit::DaySection, 12);
    step(p->txtHora, QDateTimeEdit::HourSection, 2);
    step(p->txtHora, QDateTimeEdit::MinuteSection, 50);
    ASSERT_EQ(p->txtDate->date(), QDate(2026, 12, 17));
    ASSERT_EQ(p->txtHora->time(), QTime(16, 57));
    clock = clock.addSecs(600);
    activatePage();
    EXPECT_EQ(p->txtDate->date(), QDate(2026, 12, 17));
    EXPECT_EQ(p->txtHora->time(), QTime(16, 57));
    p->Timer1->fire();
    dialogs->clear();
    sim.clearLog();
    p->cmdSave->click();
    EXPECT_EQ(dialogs->messages(), (std::vector<QString>{"Settings saved succesfully"}));
    EXPECT_EQ(sim.regs(179, 5), (std::vector<uint16_t>{17, 12, 26, 16, 57}));

    // Only the time changed: the date is the PC's at the next activation.
    step(p->txtHora, QDateTimeEdit::HourSection, 1);
    clock = QDateTime(QDate(2026, 3, 6), QTime(9, 30, 12));
    activatePage();
    EXPECT_EQ(p->txtDate->date(), QDate(2026, 3, 6));
    EXPECT_EQ(p->txtHora->time(), QTime(17, 57));
    p->cmdSave->click();
    EXPECT_EQ(sim.regs(179, 5), (std::vector<uint16_t>{6, 3, 26, 17, 57}));
    activatePage();
    EXPECT_EQ(p->txtHora->time(), QTime(9, 30));
}

struct PageCase {
    const char* name;
    std::function<lq::ConfigPage*()> open;
    std::function<void(lq::ConfigPage*)> save;
};

// Open on slave 1, Disconnect, address 2, Connect, Save: nothing goes to slave 2 until the page
// read it; the Save after that read succeeds.
TEST_F(ConfigValuesTest, RelayLanguageAndAdvancedPagesWriteOnlyWhereTheyRead) {
    lqtest::addDevice(sim, 2,
                      {{0, {1, 2, 2, 12, 15, 7}}, {31, {5, 3}}, {105, {100, 200, 300, 400}}, {109, {9, 10, 11}},
                       {116, {0x80, 0x80}}, {119, {1, 0, 0, 0}}, {184, {3, 4}}, {226, {200, 400}}});
    sim.setRegs(0, {4, 3, 1, 24, 30, 5});
    sim.setRegs(105, {4500, 6500, 0, 2000});
    sim.setRegs(116, {0x80 | 0x20, 0x80});
    sim.setRegs(226, {500, 1000});
    const PageCase cases[] = {
        {"relays", [this] { return openPage<lq::frmReles>(); },
         [](lq::ConfigPage* p) { static_cast<lq::frmReles*>(p)->cmdSave_Click(); }},
        {"language", [this] { return openPage<lq::frmLing>(); },
         [](lq::ConfigPage* p) { static_cast<lq::frmLing*>(p)->cmdSave_Click(); }},
        {"advanced", [this] { return openPage<lq::frmAvancado>(); },
         [](lq::ConfigPage* p) { static_cast<lq::frmAvancado*>(p)->cmdSave_Click(); }},
    };
    ASSERT_NO_FATAL_FAILURE(connect());
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (page)
            delete page.data();
        ASSERT_NO_FATAL_FAILURE(lqtest::reconnect(main.data(), "1"));
        lq::ConfigPage* p = c.open();
        activatePage();
        ASSERT_NO_FATAL_FAILURE(lqtest::reconnect(main.data(), "2"));
        const auto before = lqtest::deviceRegs(sim, 2, 0, 240);
        sim.clearLog();
        dialogs->clear();
        c.save(p);
        EXPECT_EQ(lqtest::writesTo(sim, 2), 0u);
        EXPECT_EQ(lqtest::deviceRegs(sim, 2, 0, 240), before);
        ASSERT_FALSE(dialogs->messages().empty());
        EXPECT_TRUE(dialogs->messages().front().contains("another device"))
            << dialogs->messages().front().toStdString();
        dialogs->clear();
        c.save(p);
        EXPECT_EQ(dialogs->messages(), (std::vector<QString>{"Settings saved succesfully"}));
        EXPECT_GT(lqtest::writesTo(sim, 2), 0u);
        EXPECT_EQ(lqtest::writesTo(sim, 1), 0u);
    }
    EXPECT_EQ(lqtest::deviceRegs(sim, 2, 2, 1), (std::vector<uint16_t>{2}));
    EXPECT_EQ(lqtest::deviceRegs(sim, 2, 109, 1), (std::vector<uint16_t>{9}));
    EXPECT_EQ(lqtest::deviceRegs(sim, 2, 105, 2), (std::vector<uint16_t>{100, 200}));
}

// What the user set (a typed box, a list picked, a box clicked), then an activation, then Save:
// the device holds the user's value; a control the user did not touch shows the fresh read.
TEST_F(ConfigValuesTest, AnActivationKeepsWhatTheUserSetForTheSave) {
    sim.setRegs(0, {4, 3, 1, 24, 30, 5});
    sim.setRegs(105, {4500, 6500, 0, 2000});
    sim.setRegs(116, {0x80 | 0x20, 0x80});
    sim.setRegs(226, {500, 1000});
    sim.setRegs(109, {0x4000});
    ASSERT_NO_FATAL_FAILURE(connect());
    main->Timer->setEnabled(false);

    auto* avancado = openPage<lq::frmAvancado>();
    activatePage();
    avancado->txtIntervalo->selectAll();
    avancado->txtIntervalo->setFocus();
    lqtest::typeKeys(avancado->txtIntervalo, "48");
    ASSERT_EQ(avancado->txtIntervalo->text(), "48");
    sim.setRegs(3, {12, 20});  // the interval and the trend constant changed meanwhile
    activatePage();
    EXPECT_EQ(avancado->txtIntervalo->text(), "48");
    EXPECT_EQ(avancado->txtConstante->text(), "20");
    dialogs->clear();
    avancado->cmdSave_Click();
    EXPECT_EQ(dialogs->messages(), (std::vector<QString>{"Settings saved succesfully"}));
    EXPECT_EQ(sim.regs(3, 2), (std::vector<uint16_t>{48, 20}));
    // Saved: the box counts as read again.
    sim.setReg(3, 6);
    activatePage();
    EXPECT_EQ(avancado->txtIntervalo->text(), "6");
    delete avancado;

    auto* ling = openPage<lq::frmLing>();
    activatePage();
    ASSERT_EQ(ling->cboIdioma->currentText(), "English");
    choose(ling->cboIdioma, "Spanish");
    activatePage();
    EXPECT_EQ(ling->cboIdioma->currentText(), "Spanish");
    dialogs->clear();
    ling->cmdSave_Click();
    EXPECT_EQ(sim.reg(2), 2);
    delete ling;

    auto* reles = openPage<lq::frmReles>();
    activatePage();
    ASSERT_TRUE(reles->chkCapAlta->isChecked());
    reles->chkTgAlta->click();
    sim.setReg(109, 0x4000 | 0x2000);  // Capacitance Very High set meanwhile
    activatePage();
    EXPECT_TRUE(reles->chkTgAlta->isChecked());
    EXPECT_TRUE(reles->chkCapMAlta->isChecked());
    dialogs->clear();
    reles->cmdSave_Click();
    EXPECT_EQ(dialogs->messages(), (std::vector<QString>{"Settings saved succesfully"}));
    EXPECT_EQ(sim.reg(109), 0x4000 | 0x2000 | 0x0800);
}

}  // namespace

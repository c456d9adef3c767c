// The demo device as the configuration pages show it.
#include "config_fixture.h"

#include "config/frmAvancado.h"
#include "config/frmFabrica.h"
#include "config/frmLing.h"
#include "config/frmReles.h"

#include <QLineEdit>
#include <QPushButton>

#include <QCheckBox>
#include <QRadioButton>

#include <gtest/gtest.h>
#include <hmisim/Demo.h>

namespace {

using namespace configtest;

// Uses the shared configuration fixture unchanged; each test seeds the simulator with the demo
// device before connecting.
class DemoConfigTest : public ConfigFixture {};

TEST_F(DemoConfigTest, LanguageAndRelaysOfTheDemoDevice) {
    hmisim::seedDemo(sim);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    {
        auto* ling = openPage<lq::frmLing>();
        activatePage();
        EXPECT_EQ(ling->cboIdioma->currentText(), "English");
        delete ling;
    }
    auto* reles = openPage<lq::frmReles>();
    struct Case {
        const char* relay;
        std::vector<QCheckBox*> boxes;
        bool normallyClosed;
    };
    // Each relay with the alarm boxes the demo device ticks for it and whether its contact is
    // normally closed; relays 1 to 3 differ in both.
    const Case cases[] = {
        {"1", {reles->chkCapAlta, reles->chkCapMAlta}, true},
        {"2", {reles->chkTgAlta, reles->chkTgMAlta, reles->chkTendTgAlta}, false},
        {"3", {reles->chkIFuga, reles->chkIFugaAlta, reles->chkIFugaMAlta}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relay);
        choose(reles->cboRele, c.relay);
        // The six boxes chkConj1 to chkConj3 and chkFA to chkFC are ticked for every one of the
        // three relays.
        for (QCheckBox* b : {reles->chkConj1, reles->chkConj2, reles->chkConj3, reles->chkFA, reles->chkFB,
                             reles->chkFC})
            EXPECT_TRUE(b->isChecked()) << b->objectName().toStdString();
        // Counting the ticked boxes from index 6 up to NumCaixas and matching that against the
        // listed boxes proves no unlisted box is ticked: relay 2 must give exactly 3.
        int alarms = 0;
        for (int i = 6; i < lq::frmReles::NumCaixas; ++i)
            alarms += reles->Caixa(i)->isChecked();
        EXPECT_EQ(alarms, int(c.boxes.size()));
        for (QCheckBox* b : c.boxes)
            EXPECT_TRUE(b->isChecked()) << b->objectName().toStdString();
        EXPECT_EQ(reles->optNF->isChecked(), c.normallyClosed);
    }
    // For relay 7 every box is clear, the first six included.
    choose(reles->cboRele, "7");
    for (int i = 0; i < lq::frmReles::NumCaixas; ++i)
        EXPECT_FALSE(reles->Caixa(i)->isChecked());
    EXPECT_TRUE(dialogs->shown.empty());
}

// On the demo device, with one request dropped: a Save never writes what was not read for
// the relay, the output or the compensation switches it writes.
TEST_F(DemoConfigTest, ADroppedReadNeverTurnsIntoAWrongWrite) {
    hmisim::seedDemo(sim);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    // Snapshots of the relay, output and compensation registers, taken before any page opens, to
    // compare against after each Save.
    const std::vector<uint16_t> relays = sim.regs(109, 7);
    const std::vector<uint16_t> outputs = sim.regs(105, 4);
    const std::vector<uint16_t> words = sim.regs(116, 2);
    // With the retry count at 1, a single garbled reply is enough to fail a read.
    setRetry("1");
    patientLine();
    {
        auto* reles = openPage<lq::frmReles>();
        // Only the next read of register 109 comes back garbled, so picking relay 3 fails and the
        // list stays on relay 1.
        sim.addFault({3, 109, 109}, garbled(), 1);
        choose(reles->cboRele, "3");
        EXPECT_EQ(reles->cboRele->currentText(), "1");
        // A timer tick enables Save; the click must then rewrite nothing, so registers 109 to 115
        // still match the snapshot.
        reles->Timer1->fire();
        reles->cmdSave->click();
        EXPECT_EQ(sim.regs(109, 7), relays);
        delete reles;
    }
    {
        auto* av = openPage<lq::frmAvancado>();
        activatePage();
        sim.addFault({3, 105, 105}, garbled(), 1);
        choose(av->cboSaida, "2");
        EXPECT_EQ(av->cboSaida->currentText(), "1");
        av->cmdSave_Click();
        EXPECT_EQ(sim.regs(105, 4), outputs);
        EXPECT_EQ(sim.regs(116, 2), words);
        delete av;
    }
    {
        // Added before the page opens so its load loses the compensation read; the Save then
        // refuses with the missing-field message, leaving 124 to 126 unchanged and 199 at 32
        // rather than the typed 48.
        sim.addFault({3, 124, 124}, garbled(), 1);
        auto* fab = openPage<lq::frmFabrica>();
        fab->txtNAmostrasCap->setText("48");
        dialogs->clear();
        fab->cmdSave->click();
        EXPECT_EQ(sim.regs(124, 3), (std::vector<uint16_t>{1, 1, 0}));
        EXPECT_EQ(sim.reg(199), 32);
        EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Please fill in all the fields"});
        delete fab;
    }
}

}  // namespace

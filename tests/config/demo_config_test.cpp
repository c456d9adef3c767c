// The demo device as the configuration pages show it.
#include "config_fixture.h"

#include "config/frmLing.h"
#include "config/frmReles.h"

#include <QCheckBox>
#include <QRadioButton>

#include <gtest/gtest.h>
#include <hmisim/Demo.h>

namespace {

using namespace configtest;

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
    const Case cases[] = {
        {"1", {reles->chkCapAlta, reles->chkCapMAlta}, true},
        {"2", {reles->chkTgAlta, reles->chkTgMAlta, reles->chkTendTgAlta}, false},
        {"3", {reles->chkIFuga, reles->chkIFugaAlta, reles->chkIFugaMAlta}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relay);
        choose(reles->cboRele, c.relay);
        for (QCheckBox* b : {reles->chkConj1, reles->chkConj2, reles->chkConj3, reles->chkFA, reles->chkFB,
                             reles->chkFC})
            EXPECT_TRUE(b->isChecked()) << b->objectName().toStdString();
        int alarms = 0;
        for (int i = 6; i < lq::frmReles::NumCaixas; ++i)
            alarms += reles->Caixa(i)->isChecked();
        EXPECT_EQ(alarms, int(c.boxes.size()));
        for (QCheckBox* b : c.boxes)
            EXPECT_TRUE(b->isChecked()) << b->objectName().toStdString();
        EXPECT_EQ(reles->optNF->isChecked(), c.normallyClosed);
    }
    choose(reles->cboRele, "7");
    for (int i = 0; i < lq::frmReles::NumCaixas; ++i)
        EXPECT_FALSE(reles->Caixa(i)->isChecked());
    EXPECT_TRUE(dialogs->shown.empty());
}

}  // namespace

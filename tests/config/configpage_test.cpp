// The frame every configuration page shares, once over every page built on it: window,
// Save button, page timer, load and unload steps, busy state.
#include "config_fixture.h"

#include "config/ConfigPage.h"
#include "main/PageManager.h"
#include "main/Services.h"
#include "platform/VbTimer.h"
#include "shared/SetWrites.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

using configtest::ConfigFixture;

struct PageCase {
    const char* name;
    const char* caption;
    bool pageTimer = true;  // Timer1 enables Save only while connected; else Save always enabled
    bool showsMain = true;  // the unload step shows the main window
};

// Every page on the frame; a new page adds its line.
const PageCase kPages[] = {
    {"frmLing", "Language Configuration"},
    {"frmDate", "Date/Time"},
    {"frmReles", "Relay Configuration"},
    {"frmAvancado", "Advanced Configuration"},
    {"frmFabrica", "Factory Configuration", false, false},
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class ConfigPageFrame : public ConfigFixture, public ::testing::WithParamInterface<PageCase> {
protected:
    // The page as the tree makes it, not loaded yet.
    lq::ConfigPage* make() {
        const lq::PageFactory factory = lq::builtInPageFactory(GetParam().name);
        EXPECT_TRUE(factory);
        if (!factory)
            return nullptr;
        auto* p = qobject_cast<lq::ConfigPage*>(factory(main.data()));
        page = p;
        return p;
    }
};

TEST_P(ConfigPageFrame, WindowAndControlsAtCreation) {
    lq::ConfigPage* p = make();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->objectName(), GetParam().name);
    EXPECT_EQ(p->windowTitle(), GetParam().caption);
    EXPECT_EQ(p->parentWidget(), main.data());
    EXPECT_FALSE(p->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(p->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(p->lblTitulo->text(), GetParam().caption);
    EXPECT_TRUE(p->lblTitulo->font().bold());
    EXPECT_EQ(p->findChild<QPushButton*>("cmdSave"), p->cmdSave);
    EXPECT_EQ(p->cmdSave->text(), "Save");
    EXPECT_EQ(p->cmdSave->isEnabled(), !GetParam().pageTimer);
    EXPECT_EQ(p->lblWait->text(), "");
    EXPECT_FALSE(p->Timer1->enabled());
    EXPECT_FALSE(p->isLoaded());
}

TEST_P(ConfigPageFrame, ShownCentredOnTheScreenAtAFixedSize) {
    lq::ConfigPage* p = make();
    ASSERT_NE(p, nullptr);
    p->move(0, 0);
    p->show();
    EXPECT_EQ(p->minimumSize(), p->maximumSize());
    EXPECT_GE(p->width(), p->sizeHint().width());
    ASSERT_NE(p->screen(), nullptr);
    const QPoint centre = p->screen()->availableGeometry().center();
    EXPECT_LE((p->geometry().center() - centre).manhattanLength(), 8);
    // Later showings leave the window where it is.
    p->hide();
    p->move(10, 10);
    p->show();
    EXPECT_EQ(p->pos(), QPoint(10, 10));
}

TEST_P(ConfigPageFrame, LoadStopsAndUnloadRestartsTheMainPoll) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    lq::ConfigPage* p = make();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(main->Timer->enabled());
    p->load();
    EXPECT_FALSE(main->Timer->enabled());
    EXPECT_EQ(p->Timer1->enabled(), GetParam().pageTimer);
    EXPECT_EQ(p->Timer1->interval(), 500);
    dialogs->clear();

    main->hide();
    p->show();
    p->close();
    EXPECT_TRUE(p->isClosed());
    EXPECT_TRUE(main->Timer->enabled());
    EXPECT_EQ(main->isVisible(), GetParam().showsMain);
    EXPECT_FALSE(p->Timer1->enabled());
}

TEST_P(ConfigPageFrame, PageTimerEnablesSaveOnlyWhileConnectedShownOrHidden) {
    lq::ConfigPage* p = make();
    ASSERT_NE(p, nullptr);
    p->load();
    // Without a page timer Save is enabled whether connected or not.
    const bool offline = !GetParam().pageTimer;
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        p->setVisible(shown);
        p->Timer1->fire();
        EXPECT_EQ(p->cmdSave->isEnabled(), offline);
        ASSERT_NO_FATAL_FAILURE(connect());
        EXPECT_EQ(p->cmdSave->isEnabled(), offline);  // until the next tick
        p->Timer1->fire();
        EXPECT_TRUE(p->cmdSave->isEnabled());
        main->cmdAtivar_Click();  // disconnect
        ASSERT_EQ(main->cmdAtivar->text(), "Connect");
        p->Timer1->fire();
        EXPECT_EQ(p->cmdSave->isEnabled(), offline);
    }
}

TEST_P(ConfigPageFrame, PageTimerKeepsSaveDisabledWhileASaveRuns) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    lq::ConfigPage* p = make();
    ASSERT_NE(p, nullptr);
    p->load();
    bool enabledDuringSave = true;
    lq::RunSave(nullptr, nullptr, nullptr, [&] {
        p->Timer1->fire();
        enabledDuringSave = p->cmdSave->isEnabled();
        return true;
    });
    EXPECT_EQ(enabledDuringSave, !GetParam().pageTimer);
    p->Timer1->fire();
    EXPECT_TRUE(p->cmdSave->isEnabled());
}

// One save at a time across the pages: the page's Save clicked while another save runs
// sends nothing and shows nothing, whatever the page's own checks would say.
TEST_P(ConfigPageFrame, ASaveClickedWhileAnotherSaveRunsDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    lq::ConfigPage* p = make();
    ASSERT_NE(p, nullptr);
    p->load();
    p->Timer1->fire();
    ASSERT_TRUE(p->cmdSave->isEnabled());
    sim.clearLog();
    dialogs->clear();
    const lq::SaveOutcome outer = lq::RunSave(nullptr, nullptr, nullptr, [&] {
        p->cmdSave->click();
        return true;
    });
    EXPECT_EQ(outer, lq::SaveOutcome::Saved);
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings saved succesfully"});
    EXPECT_EQ(p->lblWait->text(), "");
}

INSTANTIATE_TEST_SUITE_P(Pages, ConfigPageFrame, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<PageCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

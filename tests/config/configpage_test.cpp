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
};

// Every page on the frame; a new page adds its line.
const PageCase kPages[] = {
    {"frmLing", "Language Configuration"},
    {"frmDate", "Date/Time"},
    {"frmReles", "Relay Configuration"},
    {"frmAvancado", "Advanced Configuration"},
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
    EXPECT_FALSE(p->cmdSave->isEnabled());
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
    EXPECT_TRUE(p->Timer1->enabled());
    EXPECT_EQ(p->Timer1->interval(), 500);
    dialogs->clear();

    main->hide();
    p->show();
    p->close();
    EXPECT_TRUE(p->isClosed());
    EXPECT_TRUE(main->Timer->enabled());
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(p->Timer1->enabled());
}

TEST_P(ConfigPageFrame, PageTimerEnablesSaveOnlyWhileConnectedShownOrHidden) {
    lq::ConfigPage* p = make();
    ASSERT_NE(p, nullptr);
    p->load();
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        p->setVisible(shown);
        p->Timer1->fire();
        EXPECT_FALSE(p->cmdSave->isEnabled());
        ASSERT_NO_FATAL_FAILURE(connect());
        EXPECT_FALSE(p->cmdSave->isEnabled());  // until the next tick
        p->Timer1->fire();
        EXPECT_TRUE(p->cmdSave->isEnabled());
        main->cmdAtivar_Click();  // disconnect
        ASSERT_EQ(main->cmdAtivar->text(), "Connect");
        p->Timer1->fire();
        EXPECT_FALSE(p->cmdSave->isEnabled());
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
    EXPECT_FALSE(enabledDuringSave);
    p->Timer1->fire();
    EXPECT_TRUE(p->cmdSave->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Pages, ConfigPageFrame, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<PageCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

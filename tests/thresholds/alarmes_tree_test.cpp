// Alarm page opened through the main window's tree: both halves read and write the HMI.
#include "alarmes_fixture.h"

#include "main/PageManager.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTreeWidget>
#include <cstdlib>

using namespace alarmestest;

namespace {

// Saves a picture of the page into the folder named by ALARMES_SHOT_DIR, when set.
void keepShot(QWidget* w, const char* name) {
    const QPixmap pix = w->grab();
    EXPECT_FALSE(pix.isNull());
    if (const char* dir = std::getenv("ALARMES_SHOT_DIR")) {
        EXPECT_TRUE(pix.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name))));
    }
}

TEST_F(AlarmesTest, OpenedFromTheTreeBothHalvesReadAndWrite) {
    ASSERT_NO_FATAL_FAILURE(connect());
    const auto items = main->TreeView1->findItems("Alarms", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(items.size(), 1);
    main->TreeView1->setCurrentItem(items[0]);
    main->TreeView1_Click();
    page = qobject_cast<lq::frmAlarmes*>(main->Paginas->page("frmAlarmes"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    page->timer1()->fire();
    EXPECT_TRUE(page->cmdSaveAlm->isEnabled());
    EXPECT_EQ(page->txtCapAlta->text(), "150");
    EXPECT_EQ(page->txtTgAlta->text(), dec("0.5"));
    EXPECT_EQ(page->txtTendCapAlta->text(), "30");
    EXPECT_EQ(page->txtIfAlta->text(), dec("1.5"));
    EXPECT_EQ(page->txtIfTMAlto->text(), "20");
    keepShot(page, "frmAlarmes_manual.png");

    // Left half: a manual save of set 1, position A.
    page->txtCapAlta->setText(dec("152.5"));
    page->cmdSaveAlm->click();
    EXPECT_EQ(sim.reg(33), 1525);
    // Right half: the automatic mode with the HMI's levels, saved.
    page->optAutoIfuga->click();
    EXPECT_EQ(page->txtIfAltaP->text(), "5");
    page->optAutoAlm->click();
    keepShot(page, "frmAlarmes_automatic.png");
    page->cmdSaveAlmIfuga->click();
    EXPECT_EQ(sim.reg(127), 0);
    EXPECT_EQ(sim.reg(211), 1);
    EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully", "Recalculate Alarms?",
                                                "Settings saved succesfully"}));

    page->close();
    EXPECT_TRUE(main->Timer->enabled());
}

}  // namespace

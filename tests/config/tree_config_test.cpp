// The configuration pages opened through the main window's tree against the demo device:
// each reads and writes the HMI.
#include "config_fixture.h"

#include "config/frmDate.h"
#include "config/frmLing.h"
#include "config/frmReles.h"
#include "main/PageManager.h"
#include "platform/Seams.h"
#include "platform/VbTimer.h"

#include <QCheckBox>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <hmisim/Demo.h>

#include <cstdlib>

namespace {

using namespace configtest;

// Saves a picture of the page into the folder named by CONFIG_SHOT_DIR, when set.
void keepShot(QWidget* w, const char* name) {
    const QPixmap pix = w->grab();
    EXPECT_FALSE(pix.isNull());
    if (const char* dir = std::getenv("CONFIG_SHOT_DIR")) {
        EXPECT_TRUE(pix.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name))));
    }
}

class TreeConfigTest : public ConfigFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ConfigFixture::SetUp());
        hmisim::seedDemo(sim);
        lq::setClockHook([] { return QDateTime(QDate(2026, 3, 5), QTime(14, 7, 41)); });
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        patientLine();  // every read here is meant to succeed, also on a loaded machine
    }
    void TearDown() override {
        lq::setClockHook({});
        ConfigFixture::TearDown();
    }
    // Clicks the node and gives the page it shows, active and with its page timer ticked.
    template <class T>
    T* open(const char* node, const char* name) {
        const auto items = main->TreeView1->findItems(node, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(items.size(), 1);
        if (items.size() != 1)
            return nullptr;
        main->TreeView1->setCurrentItem(items[0]);
        main->TreeView1_Click();
        auto* p = qobject_cast<T*>(main->Paginas->page(name));
        EXPECT_NE(p, nullptr) << name;
        if (!p)
            return nullptr;
        EXPECT_TRUE(p->isVisible());
        if (lq::lastActiveForm() != p)
            p->activated();
        p->Timer1->fire();
        EXPECT_TRUE(p->cmdSave->isEnabled());
        EXPECT_FALSE(main->Timer->enabled());
        return p;
    }
};

TEST_F(TreeConfigTest, EachPageReadsAndWritesTheDevice) {
    auto* ling = open<lq::frmLing>("Language", "frmLing");
    ASSERT_NE(ling, nullptr);
    EXPECT_EQ(ling->cboIdioma->currentText(), "English");
    keepShot(ling, "frmLing.png");
    choose(ling->cboIdioma, "Spanish");
    ling->cmdSave->click();
    EXPECT_EQ(sim.reg(2), 2);

    auto* date = open<lq::frmDate>("Date/Time", "frmDate");
    ASSERT_NE(date, nullptr);
    keepShot(date, "frmDate.png");
    date->cmdSave->click();
    EXPECT_EQ(sim.regs(179, 5), (std::vector<uint16_t>{5, 3, 26, 14, 7}));

    auto* reles = open<lq::frmReles>("Relays", "frmReles");
    ASSERT_NE(reles, nullptr);
    EXPECT_TRUE(reles->chkCapAlta->isChecked());
    EXPECT_TRUE(reles->optNF->isChecked());
    keepShot(reles, "frmReles.png");
    choose(reles->cboRele, "2");
    reles->optNF->setChecked(true);
    reles->cmdSave->click();
    EXPECT_EQ(sim.reg(32), 7);
    EXPECT_EQ(sim.reg(110), 0x0E3F);

    EXPECT_EQ(dialogs->messages(), (std::vector<QString>(3, "Settings saved succesfully")));
    for (lq::Form* p : std::initializer_list<lq::Form*>{ling, date, reles})
        p->close();
    EXPECT_TRUE(main->Timer->enabled());
}

}  // namespace

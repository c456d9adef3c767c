// The status pages opened from the main window's tree: closing one while another stays
// loaded restarts the main poll; the one left keeps polling and skips the poll's pumps.
#include "status_fixture.h"

#include "common/PumpProbe.h"
#include "main/PageManager.h"
#include "platform/NumText.h"
#include "status/frmAD.h"
#include "status/frmOther.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace statustest;

class StatusTree : public StatusFixture {
protected:
    void click(const QString& text) {
        const auto found = main->TreeView1->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        main->TreeView1->setCurrentItem(found.first());
        main->TreeView1_Click();
    }
};

TEST_F(StatusTree, ClosingSelfDiagnosticWhileOtherMeasurementsStaysLoaded) {
    for (uint16_t r = 1000; r < 1200; ++r) sim.setReg(r, uint16_t(r - 990));
    sim.setReg(1, 3);
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(click("Other Measurements"));
    ASSERT_NO_FATAL_FAILURE(click("Self-Diagnostic"));
    auto* other = qobject_cast<lq::frmOther*>(main->Paginas->page("frmOther"));
    auto* ad = qobject_cast<lq::frmAD*>(main->Paginas->page("frmAD"));
    ASSERT_NE(other, nullptr);
    ASSERT_NE(ad, nullptr);
    EXPECT_FALSE(other->isVisible());
    EXPECT_TRUE(ad->isVisible());
    EXPECT_FALSE(main->Timer->enabled());

    ad->close();
    EXPECT_EQ(main->Paginas->page("frmAD"), nullptr);
    EXPECT_TRUE(main->Timer->enabled());
    EXPECT_TRUE(other->Timer1->enabled());
    main->Timer->setEnabled(false);
    main->TimerPisca->setEnabled(false);
    other->Timer1->setEnabled(false);  // the test fires it

    // The hidden page keeps polling.
    sim.clearLog();
    other->Timer1->fire();
    EXPECT_EQ(requestList().size(), 4u);
    EXPECT_EQ(other->txtRTDA->text(), lq::FormatScaled(1131 - 990, 10));

    // Its ticks during the main poll's pumps send nothing.
    for (QLineEdit* b : other->findChildren<QLineEdit*>()) b->setText("old");
    sim.clearLog();
    main->Vez = false;
    main->Timer_Timer();
    const auto alone = requestList();
    sim.clearLog();
    int fired = 0;
    {
        lqtest::PumpProbe probe(sim, main);
        probe.state().action = [&](int) {
            if (main->Ocupado != 1) return;
            other->Timer1->fire();
            ++fired;
        };
        main->Vez = false;
        main->Timer_Timer();
    }
    EXPECT_GT(fired, 0);
    EXPECT_EQ(requestList(), alone);
    EXPECT_EQ(other->txtRTDA->text(), "old");
    EXPECT_EQ(main->Ocupado, 0);
    sim.clearLog();
    other->Timer1->fire();
    EXPECT_EQ(requestList().size(), 4u);
}

}  // namespace

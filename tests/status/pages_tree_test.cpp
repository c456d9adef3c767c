// The status pages opened from the main window's tree: closing one while another stays
// loaded restarts the main poll; the one left keeps polling and skips the poll's pumps; the
// live view's "OK" is its own poll's, whatever the loaded pages read.
#include "status_fixture.h"

#include "common/PumpProbe.h"
#include "main/PageManager.h"
#include "platform/NumText.h"
#include "platform/Colour.h"
#include "platform/Led.h"
#include "status/frmAD.h"
#include "status/frmInfo.h"
#include "status/frmOther.h"

#include <QLabel>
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

// The main poll's own reads fail (an exception to the first read of either pass, registers
// no status page reads) while "Self-Diagnostic" and "Information", visited once, keep reading
// well behind the live view. Their good reads neither count as a pass nor paint "OK": the
// fourth failed pass shows "ERROR", and it stays while they read. A page in front shows the
// link state of its own reads; back on the live view, the poll's state is on screen at once.
TEST_F(StatusTree, TheLiveViewShowsErrorFromItsFourthFailedPassWhileLoadedPagesReadWell) {
    for (uint16_t r = 1000; r < 1200; ++r) sim.setReg(r, uint16_t(r - 990));
    ASSERT_NO_FATAL_FAILURE(connect());
    main->txtRetry->setText("2");
    ASSERT_NO_FATAL_FAILURE(click("Self-Diagnostic"));
    ASSERT_NO_FATAL_FAILURE(click("Information"));
    ASSERT_NO_FATAL_FAILURE(click("On-line Measurements"));
    auto* ad = qobject_cast<lq::frmAD*>(main->Paginas->page("frmAD"));
    auto* info = qobject_cast<lq::frmInfo*>(main->Paginas->page("frmInfo"));
    ASSERT_NE(ad, nullptr);
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(main->Timer->enabled());
    // The poll runs, but only the test ticks it and the pages.
    main->Timer->setInterval(24 * 3600 * 1000);
    for (lq::StatusPage* p : std::vector<lq::StatusPage*>{ad, info}) p->Timer1->setEnabled(false);
    const auto pagesTick = [&] {
        ad->Timer1->fire();
        info->Timer1->fire();
    };
    pagesTick();
    ASSERT_EQ(main->lblComm->text(), "OK");
    const auto textsAd = boxTexts(ad), textsInfo = boxTexts(info);

    sim.addFault(readOf(6), exceptionReply());
    sim.addFault(readOf(1010), exceptionReply());
    for (int pass = 1; pass <= 6; ++pass) {
        SCOPED_TRACE(pass);
        main->Timer_Timer();
        EXPECT_EQ(main->GRet, pass);
        const char* expected = pass <= 3 ? "OK" : "ERROR";
        EXPECT_EQ(main->lblComm->text(), expected);
        sim.clearLog();
        pagesTick();
        EXPECT_EQ(requestList().size(), 5u);  // the pages read, each read answered
        EXPECT_EQ(main->GRet, pass);
        EXPECT_EQ(main->lblComm->text(), expected);
    }
    EXPECT_EQ(lq::foreColor(main->lblComm), lq::vbRed);
    main->ledComm->setBackColor(lq::vbWhite);
    main->TimerPisca_Timer();
    EXPECT_EQ(main->ledComm->backColor(), lq::vbRed);
    EXPECT_EQ(boxTexts(ad), textsAd);
    EXPECT_EQ(boxTexts(info), textsInfo);

    // A page in front: the poll stops and the label tells the page's own reads.
    ASSERT_NO_FATAL_FAILURE(click("Self-Diagnostic"));
    ASSERT_FALSE(main->Timer->enabled());
    ad->Timer1->fire();
    EXPECT_EQ(main->lblComm->text(), "OK");
    EXPECT_EQ(main->GRet, 6);
    // The live view again: its poll still fails, and says so before its next pass.
    ASSERT_NO_FATAL_FAILURE(click("On-line Measurements"));
    main->Timer->setInterval(24 * 3600 * 1000);
    EXPECT_EQ(main->lblComm->text(), "ERROR");
    EXPECT_EQ(lq::foreColor(main->lblComm), lq::vbRed);
    pagesTick();
    EXPECT_EQ(main->lblComm->text(), "ERROR");
    // Its reads answered again: "OK" once a pass of each kind completed.
    sim.clearFaults();
    main->Timer_Timer();
    EXPECT_EQ(main->lblComm->text(), "ERROR");
    main->Timer_Timer();
    EXPECT_EQ(main->lblComm->text(), "OK");
    EXPECT_EQ(lq::foreColor(main->lblComm), lq::vbBlue);
    EXPECT_EQ(main->GRet, 0);
    EXPECT_TRUE(dialogs->messages().empty());
}

}  // namespace

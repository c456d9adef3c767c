// The language page against the simulated HMI: the read on activation, the one write of
// its Save with the retry rule, and the cases without a selection.
#include "config_fixture.h"

#include "config/frmLing.h"
#include "platform/VbTimer.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace configtest;
using lq::frmLing;

class LingTest : public ConfigFixture {
protected:
    frmLing* openLing() { return openPage<frmLing>(); }
    frmLing* ling() { return static_cast<frmLing*>(page.data()); }
};

TEST_F(LingTest, ListEntriesAndNoSelectionAfterLoad) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    frmLing* p = openLing();
    EXPECT_EQ(lqtest::items(p->cboIdioma), (QStringList{"Portuguese", "English", "Spanish"}));
    EXPECT_FALSE(p->cboIdioma->isEditable());
    EXPECT_EQ(p->cboIdioma->currentIndex(), -1);
    EXPECT_NE(p->findChild<QLabel*>("lblIdioma"), nullptr);
    // The load step reads nothing.
    EXPECT_EQ(sim.requestCount(), 0u);
}

TEST_F(LingTest, ActivationShowsTheDeviceValueAndSaveWritesTheChoiceOnce) {
    sim.setReg(2, 1);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    frmLing* p = openLing();
    activatePage();
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 2, 1}}));
    EXPECT_EQ(p->cboIdioma->currentText(), "English");

    // Choosing sends nothing; Save sends exactly one write.
    sim.clearLog();
    choose(p->cboIdioma, "Spanish");
    EXPECT_EQ(p->cboIdioma->currentText(), "Spanish");
    EXPECT_EQ(sim.requestCount(), 0u);
    p->Timer1->fire();
    p->cmdSave->click();
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].raw, WithCrc({1, 6, 0, 2, 0, 2}));
    EXPECT_EQ(sim.reg(2), 2);
    EXPECT_EQ(shownMessages(), (std::vector<std::string>{saved()}));
    // No busy state, nothing read back.
    EXPECT_EQ(p->lblWait->text(), "");
    EXPECT_TRUE(p->cmdSave->isEnabled());

    // Coming back keeps an unsaved choice; once saved, the list shows the device's value again.
    choose(p->cboIdioma, "Portuguese");
    activatePage();
    EXPECT_EQ(p->cboIdioma->currentText(), "Portuguese");
    dialogs->clear();
    p->cmdSave->click();
    EXPECT_EQ(sim.reg(2), 0);
    sim.setReg(2, 2);
    activatePage();
    EXPECT_EQ(p->cboIdioma->currentText(), "Spanish");
}

TEST_F(LingTest, SaveRetriesAsTheRetryCountSays) {
    struct Case {
        const char* retry;
        int silent;  // requests without an answer before the device answers
        size_t requests;
        std::string message;
        uint16_t stored;
    };
    const Case cases[] = {
        {"3", 3, 3, writeError(), 0},
        {"3", 1, 2, saved(), 1},
        {"0", 0, 0, writeError(), 0},
    };
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    frmLing* p = openLing();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.retry) + " retries, silent " + std::to_string(c.silent));
        sim.setReg(2, 0);
        sim.clearLog();
        dialogs->clear();
        setRetry(c.retry);
        p->cboIdioma->setCurrentIndex(1);
        if (c.silent > 0) {
            hmisim::Fault f = silence();
            f.process = false;
            sim.faultNext(c.silent, f);
        }
        p->cmdSave_Click();
        const auto log = sim.requests();
        ASSERT_EQ(log.size(), c.requests);
        for (const auto& r : log)
            EXPECT_EQ(r.raw, WithCrc({1, 6, 0, 2, 0, 1}));
        EXPECT_EQ(shownMessages(), (std::vector<std::string>{c.message}));
        EXPECT_EQ(sim.reg(2), c.stored);
        EXPECT_EQ(p->cboIdioma->currentText(), "English");
        sim.clearFaults();
    }
}

TEST_F(LingTest, ActivationWhileNotConnectedSendsAndShowsNothing) {
    frmLing* p = openLing();
    p->cboIdioma->setCurrentIndex(2);
    activatePage();
    p->Timer1->fire();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(p->cboIdioma->currentText(), "Spanish");
    EXPECT_FALSE(p->cmdSave->isEnabled());
}

TEST_F(LingTest, ReadResults) {
    // Device value -> the list afterwards (starting from "Spanish"); a failed read keeps it.
    struct Case {
        uint16_t value;
        bool fails;
        int index;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {0, false, 0, {}},  {2, false, 2, {}},  {7, false, -1, {}},
        {3, false, -1, {}}, {65535, false, -1, {}}, {1, true, 2, {readError()}},
    };
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    frmLing* p = openLing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        p->cboIdioma->setCurrentIndex(2);
        dialogs->clear();
        sim.setReg(2, c.value);
        if (c.fails)
            sim.addFault({3, 2, 2}, silence());
        activatePage();
        EXPECT_EQ(p->cboIdioma->currentIndex(), c.index);
        EXPECT_EQ(shownMessages(), c.messages);
        sim.clearFaults();
    }
}

TEST_F(LingTest, SaveWithoutSelectionAsksForOneAndSendsNothing) {
    // Register 2 holds a value outside the list: no selection, and Save writes no guess.
    sim.setReg(2, 7);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    frmLing* p = openLing();
    activatePage();
    ASSERT_EQ(p->cboIdioma->currentIndex(), -1);
    sim.clearLog();
    p->Timer1->fire();
    p->cmdSave->click();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(shownMessages(), (std::vector<std::string>{fillIn()}));
    EXPECT_EQ(sim.reg(2), 7);
}

}  // namespace

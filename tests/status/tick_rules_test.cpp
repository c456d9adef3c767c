// What the three status pages share: the load and unload steps, and the rules of a tick
// (the main poll running, not connected, a tick inside a pump of the main poll).
#include "status_fixture.h"

#include "common/PumpProbe.h"
#include "status/frmAD.h"
#include "status/frmInfo.h"
#include "status/frmOther.h"

#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using namespace statustest;

struct PageKind {
    const char* name;
    int firstMs;
    std::function<lq::Form*(StatusFixture&)> open;
};

void PrintTo(const PageKind& k, std::ostream* os) { *os << k.name; }

class TickRules : public StatusFixture, public ::testing::WithParamInterface<PageKind> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StatusFixture::SetUp());
        // Every word the pages read is nonzero, so a read shows in the boxes.
        for (uint16_t r = 1000; r < 1200; ++r) sim.setReg(r, uint16_t(r - 990));
        sim.setReg(1, 3);
    }
    lq::Form* openPage() { return GetParam().open(*this); }
    static lq::VbTimer* timer1(lq::Form* page) { return page->findChild<lq::VbTimer*>(); }
};

template <class T>
PageKind kind(const char* name, int firstMs) {
    return {name, firstMs, [](StatusFixture& f) -> lq::Form* { return f.open<T>(); }};
}

INSTANTIATE_TEST_SUITE_P(Pages, TickRules,
                         ::testing::Values(kind<lq::frmOther>("frmOther", 1), kind<lq::frmAD>("frmAD", 500),
                                           kind<lq::frmInfo>("frmInfo", 1000)),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(TickRules, LoadStopsTheMainPollThenStartsTimer1AndUnloadReverses) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(main->Timer->enabled());
    lq::Form* page = openPage();
    EXPECT_EQ(page->objectName(), GetParam().name);
    EXPECT_FALSE(main->Timer->enabled());
    ASSERT_NE(timer1(page), nullptr);
    EXPECT_TRUE(timer1(page)->enabled());
    EXPECT_EQ(timer1(page)->interval(), GetParam().firstMs);
    for (const QString& text : boxTexts(page)) EXPECT_EQ(text, "");
    for (QLineEdit* b : page->findChildren<QLineEdit*>()) {
        EXPECT_TRUE(b->isReadOnly()) << b->objectName().toStdString();
        EXPECT_EQ(b->alignment() & Qt::AlignHCenter, Qt::AlignHCenter) << b->objectName().toStdString();
    }

    main->hide();
    lq::VbTimer* t = timer1(page);
    page->close();
    EXPECT_FALSE(t->enabled());
    EXPECT_TRUE(main->Timer->enabled());
    EXPECT_TRUE(main->isVisible());
}

TEST_P(TickRules, WhileTheMainPollRunsATickDoesNothingAndKeepsItsInterval) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    lq::Form* page = openPage();
    main->Ocupado = 1;
    timer1(page)->fire();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(timer1(page)->interval(), GetParam().firstMs);
    for (const QString& text : boxTexts(page)) EXPECT_EQ(text, "");

    main->Ocupado = 0;
    timer1(page)->fire();
    EXPECT_GT(sim.requestCount(), 0u);
    EXPECT_EQ(timer1(page)->interval(), 2000);
}

TEST_P(TickRules, NotConnectedATickOnlySetsTheInterval) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    lq::Form* page = openPage();
    // The caption decides, even with the port still open.
    main->cmdAtivar->setText("Connect");
    timer1(page)->fire();
    EXPECT_EQ(timer1(page)->interval(), 2000);
    EXPECT_EQ(sim.requestCount(), 0u);
    main->cmdAtivar->setText("Disconnect");

    // A real disconnect.
    main->cmdAtivar_Click();
    ASSERT_EQ(main->cmdAtivar->text(), "Connect");
    timer1(page)->setInterval(GetParam().firstMs);
    sim.clearLog();
    timer1(page)->fire();
    EXPECT_EQ(timer1(page)->interval(), 2000);
    EXPECT_EQ(sim.requestCount(), 0u);
    for (const QString& text : boxTexts(page)) EXPECT_EQ(text, "");
    EXPECT_TRUE(dialogs->messages().empty());
}

// A status tick fired in every pump of the main poll sends nothing: the poll's requests
// are the same as without it.
TEST_P(TickRules, ATickInAPumpOfTheMainPollSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    lq::Form* page = openPage();
    timer1(page)->setEnabled(false);  // only the probe fires it
    for (bool vez : {false, true}) {
        SCOPED_TRACE(vez ? "alarm pass" : "measurement pass");
        sim.clearLog();
        main->Vez = vez;
        main->Timer_Timer();
        const auto alone = requestList();

        sim.clearLog();
        int fired = 0;
        {
            lqtest::PumpProbe probe(sim, main);
            probe.state().action = [&](int) {
                if (main->Ocupado != 1) return;
                timer1(page)->fire();
                ++fired;
            };
            main->Vez = vez;
            main->Timer_Timer();
        }
        if (!vez) {
            EXPECT_GT(fired, 0);  // the measurement pass pumps between its reads
        }
        EXPECT_EQ(requestList(), alone);
        for (const QString& text : boxTexts(page)) EXPECT_EQ(text, "");
    }
    // After the poll the page reads again.
    sim.clearLog();
    timer1(page)->fire();
    EXPECT_GT(sim.requestCount(), 0u);
}

}  // namespace

// A device that does not answer: a click waits for the tick in progress only, and the reads
// of the status and variables pages tell the main window's communication label.
#include "status_fixture.h"

#include "common/SystemInput.h"
#include "main/frmBancos.h"
#include "platform/Colour.h"
#include "platform/VbTimer.h"
#include "status/frmAD.h"
#include "status/frmDepurador.h"
#include "status/frmInfo.h"
#include "status/frmOther.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace statustest;

class SilentDevice : public StatusFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StatusFixture::SetUp());
        for (uint16_t r = 1000; r < 1200; ++r) sim.setReg(r, uint16_t(r - 990));
        sim.setReg(1, 3);
        // Short time-outs, so that a silent read costs 2 x 100 ms.
        main->txtTimeout->setText("100");
        main->txtRetry->setText("2");
    }
    void silence() { sim.addFault(hmisim::Match{}, hmisim::Fault{hmisim::FaultKind::Silence}); }
    // Runs the event loop until done() or a bound of passes.
    static void runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) QCoreApplication::processEvents();
    }
};

// All three status pages loaded, the blink running, every timer overdue: the first status
// tick runs inside the blink's pump, the user clicks "Disconnect" during it, and the click
// takes effect when that tick ends; the other two pages tick afterwards and read nothing.
// The click waits in the window system's queue, as the user's input does while the thread
// is blocked: it comes first only because due ticks yield to waiting input.
TEST_F(SilentDevice, AClickDuringAStatusTickTakesEffectWhenThatTickEnds) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    auto* other = openQuiet<lq::frmOther>();
    auto* ad = openQuiet<lq::frmAD>();
    auto* info = openQuiet<lq::frmInfo>();
    main->TimerPisca->setEnabled(true);

    std::vector<std::string> order;
    other->Timer1->onTimer([&] {
        order.push_back("frmOther");
        ASSERT_TRUE(lqtest::systemClick(main->cmdAtivar));
        other->Timer1_Timer();
    });
    ad->Timer1->onTimer([&] {
        order.push_back("frmAD");
        ad->Timer1_Timer();
    });
    info->Timer1->onTimer([&] {
        order.push_back("frmInfo");
        info->Timer1_Timer();
    });
    QObject::connect(main->cmdAtivar, &QPushButton::clicked, main, [&] { order.push_back("click"); });

    silence();
    main->TimerPisca->elapse();
    for (lq::StatusPage* p : std::vector<lq::StatusPage*>{other, ad, info}) p->Timer1->elapse();
    runUntil([&] { return order.size() >= 4; });

    EXPECT_EQ(order, (std::vector<std::string>{"frmOther", "click", "frmAD", "frmInfo"}));
    EXPECT_EQ(main->cmdAtivar->text(), "Connect");
    // Only the ticking page's reads went out, each with its two attempts.
    std::vector<Req> expected;
    for (Req r : std::vector<Req>{{3, 1008, 34}, {3, 1051, 34}, {3, 1094, 39}, {3, 1, 1}})
        expected.insert(expected.end(), 2, r);
    EXPECT_EQ(requestList(), expected);
    EXPECT_TRUE(dialogs->messages().empty());
}

// A failed read of a status tick shows "ERROR" and lights the light red on screen at once,
// although the tick does not pump: the window's pixels, taken while the tick's next read
// waits for the silent device, are those of "ERROR" and a red light, from either half of
// the blink.
TEST_F(SilentDevice, ErrorIsOnScreenBeforeTheSilentTickEnds) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    auto* other = openQuiet<lq::frmOther>();

    const WId window = main->winId();
    QScreen* screen = main->screen();
    const QRect label(main->lblComm->mapTo(main, QPoint()), main->lblComm->size());
    const QRect light(main->ledComm->mapTo(main, QPoint()), main->ledComm->size());
    const auto pixels = [window, screen](const QRect& r) {
        return screen->grabWindow(window, r.x(), r.y(), r.width(), r.height()).toImage();
    };

    for (uint32_t half : {lq::vbGreen, lq::vbWhite}) {  // the light lit, or in the blink's dark half
        SCOPED_TRACE(half == lq::vbGreen ? "lit" : "dark");
        sim.clearFaults();
        other->Timer1->fire();
        ASSERT_EQ(main->lblComm->text(), "OK");
        main->ledComm->setBackColor(half);
        QCoreApplication::processEvents();  // all painted
        const QImage okLabel = pixels(label), lightBefore = pixels(light);
        ASSERT_FALSE(okLabel.isNull());

        // Taken on the simulated HMI's thread when the tick's second read arrives: the
        // tick's thread is then waiting for the reply.
        QImage midLabel, midLight;
        std::atomic<bool> taken{false};
        sim.setTraceHook([&](const hmisim::Request& rq) {
            if (rq.start == 1051 && !taken) {
                midLabel = pixels(label);
                midLight = pixels(light);
                taken = true;
            }
        });
        silence();
        other->Timer1->fire();
        sim.setTraceHook({});
        ASSERT_TRUE(taken);
        EXPECT_EQ(main->lblComm->text(), "ERROR");
        EXPECT_EQ(main->ledComm->backColor(), lq::vbRed);

        QCoreApplication::processEvents();  // what the tick left to paint
        const QImage errorLabel = pixels(label), redLight = pixels(light);
        EXPECT_TRUE(errorLabel != okLabel);
        EXPECT_TRUE(midLabel == errorLabel) << "the label on screen during the tick is not \"ERROR\"";
        EXPECT_TRUE(redLight != lightBefore);
        EXPECT_TRUE(midLight == redLight) << "the light on screen during the tick is not red";
    }
}

struct PageCase {
    const char* name;
    std::function<lq::Form*(StatusFixture&)> open;
    std::function<void(lq::Form*)> tick;
};

template <class T>
PageCase pageCase(const char* name) {
    return {name, [](StatusFixture& f) -> lq::Form* { return f.openQuiet<T>(); },
            [](lq::Form* p) { static_cast<T*>(p)->Timer1->fire(); }};
}

// With a page in front the main poll is stopped: the page's own reads set "ERROR" (red, the
// light blinking red) when they fail and "OK" (blue) when they succeed again, leaving the
// poll's count of failed passes alone; the page's boxes keep their texts and no message is
// shown.
TEST_F(SilentDevice, APageReadOutcomeSetsTheCommunicationLabelWhileThePollIsStopped) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    const PageCase cases[] = {pageCase<lq::frmOther>("frmOther"), pageCase<lq::frmAD>("frmAD"),
                              pageCase<lq::frmInfo>("frmInfo"), pageCase<lq::frmDepurador>("frmDepurador")};
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        lq::Form* page = c.open(*this);
        ASSERT_FALSE(main->Timer->enabled());
        sim.clearFaults();
        c.tick(page);
        ASSERT_EQ(main->lblComm->text(), "OK");
        const auto shown = boxTexts(page);

        silence();
        c.tick(page);
        EXPECT_EQ(main->lblComm->text(), "ERROR");
        EXPECT_EQ(lq::foreColor(main->lblComm), lq::vbRed);
        EXPECT_EQ(boxTexts(page), shown);
        main->ledComm->setBackColor(lq::vbWhite);
        main->TimerPisca_Timer();
        EXPECT_EQ(main->ledComm->backColor(), lq::vbRed);

        sim.clearFaults();
        main->GRet = 2;
        c.tick(page);
        EXPECT_EQ(main->lblComm->text(), "OK");
        EXPECT_EQ(lq::foreColor(main->lblComm), lq::vbBlue);
        EXPECT_EQ(main->GRet, 2);  // the poll's count: a page's read is no pass of it
        main->ledComm->setBackColor(lq::vbWhite);
        main->TimerPisca_Timer();
        EXPECT_EQ(main->ledComm->backColor(), lq::vbGreen);
        EXPECT_TRUE(dialogs->messages().empty());
        delete page;
    }
    EXPECT_EQ(main->cmdAtivar->text(), "Disconnect");
}

}  // namespace

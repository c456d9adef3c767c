// Another address typed while connected: the live view and every loaded status page speak for
// the unit addressed now, at once and on screen, with or without a page in front; the label
// and the count of sets are that unit's only.
#include "status_fixture.h"
#include "common/TwoDevices.h"

#include "main/PageManager.h"
#include "platform/Colour.h"
#include "platform/Led.h"
#include "platform/NumText.h"
#include "status/frmOther.h"

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace statustest;

// Slave 2: one set, monitoring, no alarm on it; the phase status words of sets 2 and 3 hold
// stray alarm bits.
std::vector<lqtest::Bloco> OneSetUnit() {
    std::vector<uint16_t> bloco;
    for (int k = 0; k <= 41; ++k) bloco.push_back(uint16_t(20000 + k));
    for (int p = 0; p < 3; ++p) bloco[size_t(10 + 11 * p)] = 0;  // set 1's phase status words
    std::vector<lqtest::Bloco> out = {{1, {3}}, {6, {1, 6001, 401, 6002, 402, 6003, 403}},
                                      {1000, bloco}, {1042, {0x0008}}, {1130, {0, 0, 0, 0}}};
    for (int s = 1; s < 3; ++s)
        for (int p = 0; p < 3; ++p) out.push_back({uint16_t(1000 + 43 * s + 11 * p + 10), {0x01FF}});
    return out;
}

class AddressChange : public StatusFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StatusFixture::SetUp());
        // Slave 1: three sets monitoring, the set blocks of the pages, alarms lit on set 1
        // (word 1010 = 0x044F) and set 2.
        for (int s = 1; s <= 3; ++s) {
            for (int k = 0; k <= 41; ++k) sim.setReg(uint16_t(setBase(s) + k), setWordValue(s, k));
            sim.setReg(uint16_t(setBase(s) + 42), 0x0008);
        }
        sim.setReg(1064, 0x0120);
        for (int r = 7; r <= 28; ++r) sim.setReg(uint16_t(r), uint16_t(100 + r));
        sim.setRegs(1130, {0x0001, 0, 0, 0, 0, 0x0002, 0, 0});
        sim.setReg(1, 3);
        lqtest::addDevice(sim, 2, OneSetUnit());
        // Slave 3 on the line, silent.
        lqtest::addDevice(sim, 3, {});
        hmisim::Match at3;
        at3.slave = 3;
        sim.addFault(at3, hmisim::Fault{hmisim::FaultKind::Silence});
    }

    void click(const QString& text) {
        const auto found = main->TreeView1->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        main->TreeView1->setCurrentItem(found.first());
        main->TreeView1_Click();
    }
    // "Other Measurements" from the tree, in front; only the test ticks it.
    lq::frmOther* openOther() {
        click("Other Measurements");
        auto* other = qobject_cast<lq::frmOther*>(main->Paginas->page("frmOther"));
        if (other) other->Timer1->setEnabled(false);
        return other;
    }
    // The live view in front again: the poll on, but only the test ticks it.
    void backToLiveView() {
        click("On-line Measurements");
        main->Timer->setInterval(24 * 3600 * 1000);
    }
    // Slave 1 connected and read by both passes, its alarms blinking.
    void readFirstUnit() {
        main->txtEnd->setText("1");
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        main->txtRetry->setText("1");
        measurementTick();
        alarmTick();
        main->TimerPisca_Timer();
        ASSERT_EQ(main->lblComm->text(), "OK");
        ASSERT_EQ(main->txtC3CapFC->text(), lq::FormatScaled(setWordValue(3, 22), 10));
        ASSERT_EQ(lq::backColor(main->txtC1CapFA), 0x008080FFu);
        ASSERT_EQ(main->lblStatusC2->text(), "Status: Monitoring...");
    }

    // readFirstUnit(), and "Other Measurements" read from slave 1 and left in front or
    // behind the live view.
    void firstUnitWithPage(bool pageInFront, lq::frmOther*& other) {
        ASSERT_NO_FATAL_FAILURE(readFirstUnit());
        other = openOther();
        ASSERT_NE(other, nullptr);
        other->Timer1->fire();
        ASSERT_EQ(filled(other).size(), 3u * 14 + 2);
        if (!pageInFront) backToLiveView();
        ASSERT_EQ(main->Timer->enabled(), !pageInFront);
    }

    // What the live view shows of any unit: boxes with a text, status and self-diagnostic
    // lines, lit alarm flags, coloured boxes and lights.
    QStringList liveView() const {
        QStringList out;
        for (int s = 0; s < 3; ++s) {
            for (int p = 0; p < 3; ++p) {
                for (QLineEdit* b : {main->txtCapVI[s][p], main->txtTgVI[s][p], main->txtCap[s][p], main->txtTg[s][p],
                                     main->txtCapTend[s][p], main->txtTgTend[s][p]})
                    if (!b->text().isEmpty()) out << b->objectName();
                for (QLineEdit* b : {main->txtCap[s][p], main->txtTg[s][p], main->txtCapTend[s][p], main->txtTgTend[s][p]})
                    if (lq::backColor(b) != lq::vbWhite) out << b->objectName() + " colour";
                if (main->ledIFuga[s][p]->backColor() != lq::vbWhite) out << main->ledIFuga[s][p]->objectName();
                const auto& f = main->Flags[s][p];
                if (f.CapMAlta + f.CapAlta + f.TendCapMAlta + f.TendCapAlta + f.TgMAlta + f.TgAlta + f.TendTgMAlta +
                        f.TendTgAlta + f.iBaixa)
                    out << QString("flags %1%2").arg(s + 1).arg(p);
            }
            if (main->lblStatusC[s]->text() != "Status: ") out << main->lblStatusC[s]->objectName();
        }
        for (QLabel* l : {main->lblAutoDiag, main->lblAutoDiag2})
            if (!l->text().isEmpty()) out << l->objectName();
        return out;
    }
    static QStringList filled(const QWidget* page) {
        QStringList out;
        for (const QLineEdit* b : page->findChildren<QLineEdit*>())
            if (!b->text().isEmpty()) out << b->objectName();
        out.sort();
        return out;
    }
    // The boxes of "Other Measurements" that show set 1 and the temperatures.
    static QStringList set1AndRtd(const lq::frmOther* other) {
        QStringList out = {"txtRTDA", "txtRTDB"};
        const lq::frmOther::Conjunto& c = other->C[0];
        for (int p = 0; p < 3; ++p) out << c.VFT[p]->objectName() << c.I[p]->objectName();
        for (QLineEdit* b : {c.ISoma, c.Asoma, c.A2, c.A3, c.VAB, c.VBC, c.VCA, c.Fase}) out << b->objectName();
        out.sort();
        return out;
    }
};

// Address 2 typed with "Other Measurements" in front (the poll stopped), or with the live
// view in front and the page loaded behind it: at once, before any tick, nothing of slave 1
// stands on the main window or the page, nothing blinks, and the label claims nothing. The
// next read fills set 1 of slave 2 only.
TEST_F(AddressChange, EverythingOnScreenIsEmptiedAtOnce) {
    for (const bool pageInFront : {true, false}) {
        SCOPED_TRACE(pageInFront ? "page in front" : "live view in front, page loaded");
        lq::frmOther* other = nullptr;
        ASSERT_NO_FATAL_FAILURE(firstUnitWithPage(pageInFront, other));

        main->txtEnd->setText("2");
        EXPECT_EQ(liveView(), QStringList{});
        EXPECT_EQ(filled(other), QStringList{});
        EXPECT_EQ(main->lblComm->text(), "");
        EXPECT_EQ(main->ledComm->backColor(), lq::vbWhite);
        for (int half = 0; half < 2; ++half) {
            main->TimerPisca_Timer();
            EXPECT_EQ(liveView(), QStringList{});
            EXPECT_EQ(main->ledComm->backColor(), lq::vbWhite);
        }

        // The next read: slave 2's set 1 only.
        if (pageInFront) {
            other->Timer1->fire();
            EXPECT_EQ(filled(other), set1AndRtd(other));
            EXPECT_EQ(other->C[0].VFT[0]->text(), lq::FormatScaled(20008, 10));
            EXPECT_EQ(main->lblComm->text(), "OK");  // the page's own reads, the poll stopped
            backToLiveView();
        }
        measurementTick();
        EXPECT_EQ(main->txtC1CapFA->text(), lq::FormatScaled(20000, 10));
        EXPECT_EQ(main->lblStatusC2->text(), "Status: Not present.");
        EXPECT_EQ(main->txtC2CapFA->text(), "");
        EXPECT_EQ(main->lblComm->text(), "OK");
        main->cmdAtivar_Click();
    }
}

// Address 3, where nothing answers: the pixels of set 1 on the main window (its poll's first
// read at slave 3 failing) or on the page in front (the page's first read failing), taken while
// that read waits, are those of the emptied set, not slave 1's values.
TEST_F(AddressChange, TheFirstFailingReadOfASilentAddressHasTheEmptiedViewOnScreen) {
    for (const bool pageInFront : {false, true}) {
        SCOPED_TRACE(pageInFront ? "page in front" : "live view in front");
        lq::frmOther* other = nullptr;
        ASSERT_NO_FATAL_FAILURE(firstUnitWithPage(pageInFront, other));

        QWidget* window = pageInFront ? static_cast<QWidget*>(other) : main.data();
        QWidget* set1 = pageInFront ? other->findChild<QWidget*>("fraConj1") : static_cast<QWidget*>(main->fraC1);
        ASSERT_NE(set1, nullptr);
        const WId id = window->winId();
        QScreen* screen = window->screen();
        const QRect r(set1->mapTo(window, QPoint()), set1->size());
        const auto pixels = [id, screen, r] { return screen->grabWindow(id, r.x(), r.y(), r.width(), r.height()).toImage(); };
        QCoreApplication::processEvents();
        const QImage before = pixels();
        ASSERT_FALSE(before.isNull());

        QImage during;
        std::atomic<bool> taken{false};
        sim.setTraceHook([&](const hmisim::Request& rq) {
            if (rq.slave == 3 && !taken) {
                during = pixels();
                taken = true;
            }
        });
        main->txtEnd->setText("3");
        if (pageInFront)
            other->Timer1->fire();
        else
            measurementTick();
        sim.setTraceHook({});
        ASSERT_TRUE(taken);
        QCoreApplication::processEvents();
        const QImage after = pixels();
        EXPECT_TRUE(after != before);
        EXPECT_TRUE(during == after) << "set 1 on screen during the first read at slave 3 is not the emptied one";
        EXPECT_EQ(liveView(), QStringList{});
        EXPECT_EQ(filled(other), QStringList{});
        EXPECT_EQ(main->lblComm->text(), pageInFront ? "ERROR" : "");

        // The user types the first address again: its values come back (the first read after
        // silent ones may take a second attempt).
        main->txtRetry->setText("5");
        main->txtEnd->setText("1");
        if (pageInFront) {
            other->Timer1->fire();
            EXPECT_EQ(filled(other).size(), 3u * 14 + 2);
            backToLiveView();
        }
        measurementTick();
        EXPECT_EQ(main->txtC3CapFC->text(), lq::FormatScaled(setWordValue(3, 22), 10));
        main->cmdAtivar_Click();
    }
}

// Address 2 and an alarm pass first: slave 2 has one set, but the poll has not read that yet.
// Its stray words of sets 2 and 3 light nothing, no "OK" stands before its measurement pass,
// and "Other Measurements" opened then fills set 1 only, from the page's own count.
TEST_F(AddressChange, AnAlarmPassFirstAtAOneSetUnitShowsNothingOfSetsItDoesNotHave) {
    ASSERT_NO_FATAL_FAILURE(readFirstUnit());
    main->txtEnd->setText("2");
    alarmTick();
    main->TimerPisca_Timer();
    EXPECT_EQ(liveView(), QStringList{});
    EXPECT_EQ(main->lblComm->text(), "");

    sim.clearLog();
    lq::frmOther* other = openOther();
    ASSERT_NE(other, nullptr);
    other->Timer1->fire();
    EXPECT_EQ(filled(other), set1AndRtd(other));
    ASSERT_FALSE(requestList().empty());
    EXPECT_EQ(requestList().front(), (Req{3, 6, 1}));  // the page counts the sets of slave 2 itself
    // Again: only set 1, and the count is not read twice.
    sim.clearLog();
    other->Timer1->fire();
    EXPECT_EQ(filled(other), set1AndRtd(other));
    EXPECT_EQ(requestList().size(), 3u);

    // Back on the live view: its measurement pass reads the count, then "OK".
    backToLiveView();
    measurementTick();
    alarmTick();
    main->TimerPisca_Timer();
    EXPECT_EQ(main->lblStatusC3->text(), "Status: Not present.");
    for (int s = 1; s < 3; ++s)
        for (int p = 0; p < 3; ++p) EXPECT_EQ(main->ledIFuga[s][p]->backColor(), lq::vbWhite);
    EXPECT_EQ(main->lblComm->text(), "OK");
}

// "Other Measurements" loaded behind the live view, its first read failing: "ERROR", counted
// as a failed pass; a complete pass of one kind keeps it, a pass of each kind brings "OK".
TEST_F(AddressChange, APagesFailedReadNeedsAPassOfEachKindForOk) {
    for (const bool alarmFirst : {true, false}) {
        SCOPED_TRACE(alarmFirst ? "alarm pass first" : "measurement pass first");
        lq::frmOther* other = nullptr;
        ASSERT_NO_FATAL_FAILURE(firstUnitWithPage(false, other));
        sim.addFault(readOf(1008), exceptionReply());
        other->Timer1->fire();
        EXPECT_EQ(main->lblComm->text(), "ERROR");

        alarmFirst ? alarmTick() : measurementTick();
        EXPECT_EQ(main->lblComm->text(), "ERROR");
        alarmFirst ? measurementTick() : alarmTick();
        EXPECT_EQ(main->lblComm->text(), "OK");

        // The page fails again, then its line heals: its good reads behind the live view
        // show nothing; the poll's passes bring "OK".
        other->Timer1->fire();
        EXPECT_EQ(main->lblComm->text(), "ERROR");
        sim.clearFaults();
        other->Timer1->fire();
        EXPECT_EQ(main->lblComm->text(), "ERROR");
        measurementTick();
        alarmTick();
        EXPECT_EQ(main->lblComm->text(), "OK");
        main->cmdAtivar_Click();
    }
}

}  // namespace

// The intermediate calculation variables page against the simulated HMI: its five block
// reads, the decoding of every variable, failed blocks, and a window closed or a reply
// replaced during the pumps of a tick.
#include "common/Harness.h"
#include "common/LocaleChild.h"
#include "common/PumpProbe.h"

#include "main/PageManager.h"
#include "main/Services.h"
#include "platform/NumText.h"
#include "platform/Seams.h"
#include "platform/VbTimer.h"
#include "status/frmDepurador.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <hmisim/Device.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using lq::frmDepurador;
using lqtest::Harness;
using lqtest::PumpProbe;

constexpr uint16_t kSelModulo = 118;

class Depurador : public Harness {
protected:
    void SetUp() override {
        Harness::SetUp();
        if (HasFatalFailure()) return;
        sim.withDevice([](hmisim::Device& d) { d.addBankedWindow(62100, 62347, kSelModulo); });
        sim.setReg(kSelModulo, 1);
        // A loaded machine must not turn a slow reply into a retry; the test of a silent
        // block sets the short time-out back.
        main->txtTimeout->setText("3000");
    }
    void TearDown() override {
        delete page.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Harness::TearDown();
    }

    // Opens the page as the modal runner sees it, left open for the test, which runs the
    // ticks itself.
    frmDepurador* open() {
        page = new frmDepurador();
        page->load();
        timerAtLoad = page->Timer1->enabled();
        page->Timer1->setEnabled(false);
        return page.data();
    }
    QString text(const char* box) const { return page->box(QString::fromLatin1(box))->text(); }

    // A register of the window in module m's bank.
    void setBank(uint16_t reg, uint16_t value, uint16_t module = 1) {
        sim.withDevice([=](hmisim::Device& d) { d.setBankValue(reg, module, value); });
    }
    static const frmDepurador::Variavel& var(const char* box) {
        for (const auto& v : frmDepurador::Variaveis())
            if (QLatin1String(v.box) == QLatin1String(box)) return v;
        throw std::runtime_error(box);
    }
    static uint16_t regOf(const frmDepurador::Variavel& v) {
        return uint16_t(frmDepurador::Blocos()[size_t(v.block)].first + v.offset);
    }

    QPointer<frmDepurador> page;
    bool timerAtLoad = false;
};

TEST_F(Depurador, TableCoversEveryRegisterOfTheFiveBlocksOnce) {
    const auto& blocos = frmDepurador::Blocos();
    ASSERT_EQ(blocos.size(), 5u);
    QSet<int> regs;
    QSet<QString> boxes;
    for (const auto& v : frmDepurador::Variaveis()) {
        const int first = blocos[size_t(v.block)].first + v.offset;
        for (int r = first; r < first + (v.pair ? 2 : 1); ++r) {
            EXPECT_FALSE(regs.contains(r)) << r;
            regs.insert(r);
        }
        EXPECT_LE(v.offset + (v.pair ? 2 : 1), blocos[size_t(v.block)].count) << v.caption;
        boxes.insert(QString::fromLatin1(v.box));
    }
    EXPECT_EQ(frmDepurador::Variaveis().size(), 120u);
    EXPECT_EQ(boxes.size(), 120);
    int words = 0;
    for (const auto& b : blocos) words += b.count;
    EXPECT_EQ(regs.size(), words);
    for (int r = 62284; r <= 62293; ++r) EXPECT_FALSE(regs.contains(r));
}

TEST_F(Depurador, WindowHolds123ReadOnlyBoxesAtItsDesignPlace) {
    open();
    const auto all = page->findChildren<QLineEdit*>();
    EXPECT_EQ(all.size(), 123);
    for (QLineEdit* b : all) {
        EXPECT_TRUE(b->isReadOnly()) << b->objectName().toStdString();
        EXPECT_TRUE(b->text().isEmpty());
        EXPECT_TRUE(page->rect().contains(b->geometry())) << b->objectName().toStdString();
    }
    for (const char* unused : {"Text10", "txtdIsx1", "txtdIsy1"}) EXPECT_NE(page->box(unused), nullptr);
    EXPECT_TRUE(page->box("txtdIsx1")->font().strikeOut());
    EXPECT_EQ(page->pos(), QPoint(107, 38));
    EXPECT_EQ(page->size(), QSize(1088, 674));
    EXPECT_EQ(page->windowTitle(), QString::fromUtf8("Variáveis Intermediárias dos Cálculos - QV-HMI"));
    // The caption beside txtIfMed0 is "dISXA:"; the bottom band's first row has the tooltip.
    auto* lbl = page->findChild<QWidget*>("lblIfMed0");
    ASSERT_NE(lbl, nullptr);
    EXPECT_EQ(lbl->property("text").toString(), "dISXA:");
    auto* first = page->findChild<QWidget*>("lbldISXA1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->toolTip(), "8200");
}

TEST_F(Depurador, ATickReadsTheFiveBlocksWithAPumpAfterEach) {
    ASSERT_NO_FATAL_FAILURE(connect());
    open();
    EXPECT_FALSE(main->Timer->enabled());
    EXPECT_TRUE(timerAtLoad);
    EXPECT_EQ(page->Timer1->interval(), 1000);
    sim.clearLog();
    PumpProbe probe(sim, main.data());
    page->Timer1_Timer();
    // One pump can show as two passes of the probe on a loaded machine: compare the order.
    const QString seq = QString::fromStdString(probe.sequence(sim.requests()))
                            .replace(QRegularExpression("P( P)+"), "P");
    EXPECT_EQ(seq, "62100/42 P 62142/42 P 62184/52 P 62236/48 P 62294/54 P");
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log.front().raw, (std::vector<uint8_t>{0x01, 0x03, 0xF2, 0x94, 0x00, 0x2A, 0xB7, 0x41}));
    EXPECT_EQ(log.back().raw, (std::vector<uint8_t>{0x01, 0x03, 0xF3, 0x56, 0x00, 0x36, 0x16, 0x88}));
    for (const auto& r : log) EXPECT_TRUE(r.start + r.count <= 62284 || r.start > 62293);
}

TEST_F(Depurador, NotConnectedOrRetryCountZeroReadsNothing) {
    open();
    page->Timer1_Timer();
    EXPECT_EQ(sim.requestCount(), 0u);
    ASSERT_NO_FATAL_FAILURE(connect());
    main->txtRetry->setText("0");
    sim.clearLog();
    page->Timer1_Timer();
    EXPECT_EQ(sim.requestCount(), 0u);
    for (const auto& v : frmDepurador::Variaveis()) EXPECT_TRUE(text(v.box).isEmpty());
}

TEST_F(Depurador, DecodesPairsAndSinglesAsThePageShowsThem) {
    struct Row { const char* box; uint16_t hi, lo; const char* shown; };
    // Singles use hi only.
    const std::vector<Row> rows = {
        {"txtI1Med0", 0x0000, 0x3039, "0.012345"},
        {"txtI2Med0", 0xFFFF, 0xCFC7, "-0.012345"},
        {"txtI3Med0", 0x7FFF, 0xFFFF, "2147.483647"},
        {"txtIsxMed0", 0x8000, 0x0000, "-2147.483648"},
        {"txtdISC", 0x8100, 0x0000, "-2130.706432"},
        {"txtSomaD4", 0xFFFF, 0xFFFF, "-1"},
        {"txtIsySup", 0x0000, 0x0001, "0.001"},
        {"txtAdIs2", 0x0000, 12345, "0.12345"},
        {"txtIsxSup", 0x0000, 0x0001, "0.000000001"},
        {"txtI1Med", 0x0000, 100, "0.000001"},          // 10^8
        {"txtdCcalc2", 0x0000, 5, "0.0000005"},         // 10^7
        {"txtIfMed0", 0x0000, 0x0001, "0.000001"},      // caption "dISXA:", block 1 offset 10
    };
    for (const Row& r : rows) {
        const auto& v = var(r.box);
        setBank(regOf(v), r.hi);
        setBank(uint16_t(regOf(v) + 1), r.lo);
    }
    setBank(regOf(var("txtSomaD3")), 0x0001);
    setBank(uint16_t(regOf(var("txtSomaD3")) + 1), 0x0000);
    setBank(regOf(var("txtAsoma")), 65535);
    setBank(regOf(var("txtIsoma")), 65535);
    ASSERT_NO_FATAL_FAILURE(connect());
    open();
    page->Timer1_Timer();
    for (const Row& r : rows) EXPECT_EQ(text(r.box), r.shown) << r.box;
    EXPECT_EQ(text("txtSomaD3"), "65536");
    EXPECT_EQ(text("txtAsoma"), "6553.5");
    EXPECT_EQ(text("txtIsoma"), "65.535");
    for (const char* unused : {"Text10", "txtdIsx1", "txtdIsy1"}) EXPECT_TRUE(text(unused).isEmpty());
}

// Every register its own value: all 120 boxes differ, so no offset or box is mixed up.
TEST_F(Depurador, EveryVariableShowsItsOwnRegisters) {
    for (uint32_t r = 62100; r <= 62347; ++r) setBank(uint16_t(r), uint16_t(r - 62000));
    ASSERT_NO_FATAL_FAILURE(connect());
    open();
    page->Timer1_Timer();
    QSet<QString> seen;
    for (const auto& v : frmDepurador::Variaveis()) {
        const QString t = text(v.box);
        EXPECT_FALSE(t.isEmpty()) << v.box;
        seen.insert(t);
        const uint16_t reg = regOf(v);
        const double expected = v.pair ? (double(reg - 62000) * 65536 + double(reg + 1 - 62000)) / v.divisor
                                       : double(reg - 62000) / v.divisor;
        EXPECT_EQ(t, lq::FormatNumber(expected)) << v.box;
    }
    EXPECT_EQ(seen.size(), 120);
}

TEST_F(Depurador, AFailedBlockKeepsItsBoxesAndTheOthersAreRenewed) {
    main->txtTimeout->setText("1000");
    ASSERT_NO_FATAL_FAILURE(connect());
    open();
    page->Timer1_Timer();
    QHash<QString, QString> before;
    for (const auto& v : frmDepurador::Variaveis()) before.insert(v.box, text(v.box));
    for (uint32_t r = 62100; r <= 62347; ++r) setBank(uint16_t(r), 7);
    main->txtRetry->setText("2");
    sim.clearLog();
    sim.addFault({3, 62184, 62235}, {hmisim::FaultKind::Silence});
    page->Timer1_Timer();
    int kept = 0;
    for (const auto& v : frmDepurador::Variaveis()) {
        if (v.block == 2) {
            EXPECT_EQ(text(v.box), before.value(v.box)) << v.box;
            ++kept;
        } else {
            EXPECT_EQ(text(v.box), lq::FormatNumber(v.pair ? (7.0 * 65536 + 7) / v.divisor : 7 / v.divisor)) << v.box;
        }
    }
    EXPECT_EQ(kept, 26);
    size_t attempts = 0;
    for (const auto& r : sim.requests()) attempts += r.start == 62184;
    EXPECT_EQ(attempts, 2u);
}

// Another page's read inside the pump replaces the library's reply; the boxes still show
// the page's own block.
TEST_F(Depurador, AReadInsideThePumpDoesNotReachTheBoxes) {
    for (uint32_t r = 62100; r <= 62347; ++r) setBank(uint16_t(r), 1);
    sim.setRegs(1141, {0xFFFF, 0xFFFF, 0xFFFF});
    ASSERT_NO_FATAL_FAILURE(connect());
    open();
    PumpProbe probe(sim, main.data());
    probe.state().action = [](int) { (void)lq::LeRegistros(1141, 3); };
    page->Timer1_Timer();
    for (const auto& v : frmDepurador::Variaveis())
        EXPECT_EQ(text(v.box), lq::FormatNumber(v.pair ? 65537.0 / v.divisor : 1 / v.divisor)) << v.box;
}

TEST_F(Depurador, ClosedAtTheSecondPumpStopsTheTick) {
    ASSERT_NO_FATAL_FAILURE(connect());
    open();
    sim.clearLog();
    PumpProbe probe(sim, main.data());
    // The pump that follows the second block's request.
    probe.state().action = [this, &probe](int) {
        if (probe.state().at.back() == 2 && page) page->close();
    };
    page->Timer1_Timer();
    EXPECT_EQ(sim.requestCount(), 2u);
    EXPECT_TRUE(main->Timer->enabled());
    ASSERT_TRUE(page);  // deleted only once the handler has returned
    for (const auto& v : frmDepurador::Variaveis()) {
        if (v.block == 1) {
            EXPECT_TRUE(text(v.box).isEmpty()) << v.box;
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page);
}

TEST_F(Depurador, ATickFiredDuringItsOwnPumpSendsNothingMore) {
    ASSERT_NO_FATAL_FAILURE(connect());
    open();
    sim.clearLog();
    PumpProbe probe(sim, main.data());
    probe.state().action = [this](int) {
        if (page) page->Timer1->fire();
    };
    page->Timer1->fire();
    EXPECT_EQ(sim.requestCount(), 5u);
}

// The "Depurador" buttons select the module; each opening is a new, empty window.
TEST_F(Depurador, EachButtonShowsItsModulesBank) {
    for (uint16_t m = 1; m <= 3; ++m) setBank(62100, 0, m), setBank(62101, uint16_t(m * 1000), m);
    QStringList shown;
    lq::setModalRunner([&](lq::Form* f) {
        auto* d = qobject_cast<frmDepurador*>(f);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->box("txtI1Med0")->text().isEmpty());
        d->Timer1->setEnabled(false);
        d->Timer1_Timer();
        shown << d->box("txtI1Med0")->text();
        f->close();
    });
    ASSERT_NO_FATAL_FAILURE(connect());
    main->cmdDep1_Click();
    EXPECT_EQ(sim.reg(kSelModulo), 2);
    main->cmdDep2_Click();
    EXPECT_EQ(sim.reg(kSelModulo), 3);
    EXPECT_EQ(shown, (QStringList{"0.002", "0.003"}));
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{1000, 1000}));
    EXPECT_TRUE(main->Timer->enabled());
}

// The HMI restarts under set 3's page: its reads go unanswered for a while, then it serves
// a module of its own choice. After a failed read the page writes its module again (and
// waits as its button does) before it believes a block, so it shows module 3's values again;
// a tick without a failed read sends its five reads and the read of the selection alone,
// before and after. A restart that loses no request is found by that read: nothing of the
// pass is shown, and the next tick selects the module first.
TEST_F(Depurador, AfterFailedReadsThePageSelectsItsModuleAgain) {
    for (uint16_t m = 1; m <= 3; ++m)
        for (uint32_t r = 62100; r <= 62347; ++r) setBank(uint16_t(r), m, m);
    const auto moduleValue = [](const frmDepurador::Variavel& v, int m) {
        return lq::FormatNumber(v.pair ? (m * 65536.0 + m) / v.divisor : m / v.divisor);
    };
    const auto shows = [&](frmDepurador* d, int m) {
        for (const auto& v : frmDepurador::Variaveis())
            if (d->box(QString::fromLatin1(v.box))->text() != moduleValue(v, m)) return false;
        return true;
    };
    using Log = std::vector<std::string>;
    const auto log = [this] {
        Log out;
        for (const auto& r : sim.requests())
            out.push_back((r.function == 6 ? "w" : "r") + std::to_string(r.start) +
                          (r.function == 6 ? "=" + std::to_string(r.values.at(0)) : "/" + std::to_string(r.count)));
        return out;
    };
    const Log healthy = {"r62100/42", "r62142/42", "r62184/52", "r62236/48", "r62294/54", "r118/1"};
    std::vector<std::function<void(frmDepurador*)>> steps;
    bool ran = false;
    lq::setModalRunner([&](lq::Form* f) {
        auto* d = qobject_cast<frmDepurador*>(f);
        ASSERT_NE(d, nullptr);
        ran = true;
        d->Timer1->setEnabled(false);
        for (const auto& step : steps) step(d);
        f->close();
    });
    ASSERT_NO_FATAL_FAILURE(connect());
    patientLine();
    main->txtRetry->setText("2");

    steps.push_back([&](frmDepurador* d) {
        sim.clearLog();
        d->Timer1_Timer();
        EXPECT_EQ(log(), healthy);
        EXPECT_TRUE(shows(d, 3));

        // Restarting: nothing answers; then it is back, serving module 1.
        lineTimeout(kTimeoutMs);
        sim.addFault(hmisim::Match{}, hmisim::Fault{hmisim::FaultKind::Silence});
        d->Timer1_Timer();
        EXPECT_TRUE(shows(d, 3));  // failed blocks keep their boxes
        sim.clearFaults();  // the short time-out stays: the line owes the silent attempts
        sim.setReg(kSelModulo, 1);
        sim.clearLog();
        sleeps.clear();
        d->Timer1_Timer();
        Log again = {"w118=3"};
        again.insert(again.end(), healthy.begin(), healthy.end());
        EXPECT_EQ(log(), again);
        EXPECT_EQ(sleeps, std::vector<uint32_t>{1000});
        EXPECT_EQ(sim.reg(kSelModulo), 3);
        EXPECT_TRUE(shows(d, 3));
        sim.clearLog();
        d->Timer1_Timer();
        EXPECT_EQ(log(), healthy);

        // After the second block the HMI restarts: the third block's first reply is garbled,
        // and its retry, answered by the restarted HMI, selects first.
        sim.addFault({3, 62184, 62184}, garbled(), 1);
        sim.clearLog();
        {
            PumpProbe probe(sim, main.data());
            probe.state().action = [&](int) {
                if (probe.state().at.back() == 2) sim.setReg(kSelModulo, 1);
            };
            d->Timer1_Timer();
        }
        EXPECT_EQ(log(), (Log{"r62100/42", "r62142/42", "r62184/52", "w118=3", "r62184/52", "r62236/48",
                              "r62294/54", "r118/1"}));
        EXPECT_TRUE(shows(d, 3));

        // After the second block the HMI restarts and every request is answered, the last
        // three blocks from module 1: the selection read back is module 1, nothing is shown.
        sim.clearLog();
        {
            PumpProbe probe(sim, main.data());
            probe.state().action = [&](int) {
                if (probe.state().at.back() == 2) sim.setReg(kSelModulo, 1);
            };
            d->Timer1_Timer();
        }
        EXPECT_EQ(log(), healthy);
        EXPECT_TRUE(shows(d, 3));
        sim.clearLog();
        sleeps.clear();
        d->Timer1_Timer();
        EXPECT_EQ(log(), again);
        EXPECT_EQ(sleeps, std::vector<uint32_t>{1000});
        EXPECT_TRUE(shows(d, 3));
    });
    main->cmdDep2_Click();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(dialogs->messages().empty());
}

// Values in a locale with a decimal comma; the system locale is read at start, so the check
// runs in a child process of this test program started with that locale.
TEST_F(Depurador, ValuesInALocaleWithADecimalComma) {
    if (!lqtest::InChildUnder("de_DE.UTF-8")) return;
    ASSERT_EQ(QLocale::system().decimalPoint(), ",");
    setBank(62100, 0xFFFF);
    setBank(62101, 0xCFC7);
    setBank(62278, 65535);
    ASSERT_NO_FATAL_FAILURE(connect());
    open();
    page->Timer1_Timer();
    EXPECT_EQ(text("txtI1Med0"), "-0,012345");
    EXPECT_EQ(text("txtAsoma"), "6553,5");
}

}  // namespace

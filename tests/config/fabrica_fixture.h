// Fixture of the factory page: the simulated HMI seeded with the factory registers and its
// reset behaviour on a clock that the page's pauses move, dialogs that note the status line
// at each message, and helpers to read the wire.
#pragma once

#include "common/Harness.h"
#include "common/Input.h"
#include "device/GuardaReset.h"
#include "config/frmFabrica.h"
#include "main/PageManager.h"
#include "platform/Seams.h"

#include <hmisim/Resets.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace fabricatest {

using Req = std::tuple<int, int, int>;  // function, start, count
using Write = std::pair<int, int>;      // register, value

// Message boxes as the scripted double records them, with the page's status line and
// buttons as they were while each box was up.
class NotingDialogs : public lq::ScriptedDialogs {
public:
    std::function<QString()> note;
    QStringList notes;
    lq::MsgResult message(const QString& text, const QString& title, lq::MsgIcon icon,
                          lq::MsgButtons buttons) override {
        notes << (note ? note() : QString());
        return lq::ScriptedDialogs::message(text, title, icon, buttons);
    }
};

class FabricaTest : public lqtest::Harness {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lqtest::Harness::SetUp());
        dialogs.reset();
        auto* d = new NotingDialogs;
        d->note = [this] {
            if (!page)
                return QString("closed");
            return page->lblWait->text() + (page->cmdSave->isEnabled() ? " S" : " -") +
                   (page->cmdResetIhm->isEnabled() ? "I" : "-") + (page->cmdResetModulo->isEnabled() ? "M" : "-");
        };
        noting = d;
        dialogs.reset(d);
        // A pause moves the device's clock by as much: the modules' work takes no real time.
        lq::setSleepHook([this](uint32_t ms) {
            sleeps.push_back(ms);
            pauses.emplace_back(sim.requestCount(), ms);
            clockMs += ms;
        });
        seed();
        resets = hmisim::DeviceResets::install(
            sim, {0, 0}, [this] { return hmisim::Clock::time_point(std::chrono::milliseconds(clockMs.load())); });
    }
    void TearDown() override {
        if (other)
            delete other.data();
        if (page)
            delete page.data();
        if (QWidget* f = QApplication::focusWidget())
            f->clearFocus();
        lq::clearPageFactories();
        lqtest::Harness::TearDown();
    }

    // 124..126 compensation, 198/199 samples, 214..216 Dmax, 217..225 Xa, Xb, Ya of sets 1..3.
    void seed() {
        sim.setRegs(124, {1, 0, 1});
        sim.setRegs(198, {64, 32});
        sim.setRegs(214, {11, 12, 13});
        sim.setRegs(217, {101, 102, 103, 201, 202, 203, 301, 302, 303});
    }

    void connectQuiet() {
        ASSERT_NO_FATAL_FAILURE(connect());
        main->Timer->setEnabled(false);
        sim.clearLog();
        dialogs->clear();
    }
    void openPage() {
        page = new lq::frmFabrica(main.data());
        page->load();
    }
    // Connected, page loaded, log and messages cleared.
    void openConnected() {
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        openPage();
        sim.clearLog();
        dialogs->clear();
        noting->notes.clear();
    }
    void activatePage() {
        lq::Form other;
        other.activated();
        page->activated();
    }
    void setRetries(int n) { main->txtRetry->setText(QString::number(n)); }
    // The six value boxes in the order Cap, TgD, Xa, Xb, Ya, Dmax.
    void fill(const QStringList& texts) {
        QLineEdit* boxes[] = {page->txtNAmostrasCap, page->txtNAmostrasTgD, page->txtXa,
                              page->txtXb, page->txtYa, page->txtDmax};
        for (int i = 0; i < 6; ++i)
            boxes[i]->setText(texts.value(i));
    }
    QStringList boxes() const {
        return {page->txtNAmostrasCap->text(), page->txtNAmostrasTgD->text(), page->txtXa->text(),
                page->txtXb->text(), page->txtYa->text(), page->txtDmax->text()};
    }
    // Types into the combo's edit field, as the user would.
    void typeInto(QComboBox* combo, const QString& text) {
        combo->lineEdit()->selectAll();
        typeKeys(combo->lineEdit(), text);
    }
    static void typeKeys(QWidget* w, const QString& text) {
        w->setFocus();
        lqtest::typeKeys(w, text);
    }

    std::vector<Write> writes() const {
        std::vector<Write> out;
        for (const auto& r : sim.requests())
            if (r.function == 6)
                out.emplace_back(r.start, r.values.empty() ? -1 : r.values[0]);
        return out;
    }
    // The requests and pauses in order: "W229=136 P5000 R229/1 R233/1".
    std::string sequence() const {
        const auto log = sim.requests();
        std::string out;
        size_t p = 0;
        auto add = [&out](const std::string& s) { out += (out.empty() ? "" : " ") + s; };
        for (size_t i = 0; i <= log.size(); ++i) {
            while (p < pauses.size() && pauses[p].first == i)
                add("P" + std::to_string(pauses[p++].second));
            if (i == log.size())
                break;
            const auto& r = log[i];
            if (r.function == 6)
                add("W" + std::to_string(r.start) + "=" + std::to_string(r.values.at(0)));
            else
                add("R" + std::to_string(r.start) + "/" + std::to_string(r.count));
        }
        return out;
    }
    void clearWire() {
        sim.clearLog();
        pauses.clear();
        sleeps.clear();
        dialogs->clear();
        noting->notes.clear();
    }

    NotingDialogs* noting = nullptr;
    std::vector<std::pair<size_t, uint32_t>> pauses;  // (requests before it, ms)
    std::atomic<int64_t> clockMs{1000000};
    std::shared_ptr<hmisim::DeviceResets> resets;
    QPointer<lq::frmFabrica> page;
    QPointer<lq::Form> other;  // a second page a test opens beside it
};

inline std::string G1() { return std::to_string(lq::ParGuardaReset::Primeira); }
inline std::string G2() { return std::to_string(lq::ParGuardaReset::Segunda); }

}  // namespace fabricatest

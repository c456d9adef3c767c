// Fixture of the alarm page: the simulated HMI seeded with the threshold, leakage and
// reference registers, the main window connected, and helpers to read the wire.
#pragma once

#include "common/Harness.h"
#include "common/Input.h"
#include "platform/NumText.h"
#include "thresholds/frmAlarmes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QComboBox>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace alarmestest {

using Req = std::tuple<int, int, int>;  // function, start, count

class AlarmesTest : public lqtest::Harness {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lqtest::Harness::SetUp());
        seed();
    }
    void TearDown() override {
        if (page)
            delete page.data();
        // No focus left in the main window's boxes while it is destroyed (its focus-out
        // hook would run on a half-destroyed window).
        if (QWidget* f = QApplication::focusWidget())
            f->clearFocus();
        lqtest::Harness::TearDown();
    }

    // Registers 7..30 (references), 33..104 (capacitance and tangent-delta thresholds),
    // 127..177 (leakage), 211..213 (automatic leakage), 226, 227 (tangent-delta bounds).
    void seed() {
        for (int s = 1; s <= 3; ++s)
            for (int p = 0; p < 4; ++p) {
                const int g = 4 * (s - 1) + p;
                sim.setRegs(uint16_t(7 + 2 * g), {uint16_t(10000 + 1000 * s + 10 * p), uint16_t(500 + 100 * s + 10 * p)});
                sim.setRegs(uint16_t(33 + 6 * g), {uint16_t(1500 + g), uint16_t(1800 + g), uint16_t(500 + g),
                                                   uint16_t(1000 + g), uint16_t(30 + g), uint16_t(7 + g)});
                sim.setRegs(uint16_t(130 + 4 * g), {uint16_t(150 + g), uint16_t(10 + g), uint16_t(300 + g),
                                                    uint16_t(20 + g)});
            }
        // Set 1 position A reads 150, 180, 0.5, 1, 30, 7 and 1.5 mA, 10 s, 3 mA, 20 s.
        sim.setRegs(33, {1500, 1800, 500, 1000, 30, 7});
        sim.setRegs(130, {150, 10, 300, 20});
        sim.setRegs(127, {1, 50, 100});
        sim.setRegs(211, {0, 120, 240});
        sim.setRegs(226, {300, 600});
    }

    // Connects, then creates and loads the page (its load step reads set 1, position A).
    void openConnected() {
        ASSERT_NO_FATAL_FAILURE(connect());
        openPage();
    }
    void openPage() {
        page = new lq::frmAlarmes(main.data());
        page->load();
    }
    // The user's return to the page from another window of the program.
    void activatePage() {
        lq::Form other;
        other.activated();
        page->activated();
    }
    // Selects a list text without running its handler (the target of a save).
    void target(const QString& conj, const QString& fase) {
        page->cboConj->setCurrentIndex(page->cboConj->findText(conj));
        page->cboFase->setCurrentIndex(page->cboFase->findText(fase));
    }
    // The user's choice of a bushing: each list's Click handler runs (and reads).
    void choose(const QString& conj, const QString& fase) {
        page->selectConj(page->cboConj->findText(conj));
        page->selectFase(page->cboFase->findText(fase));
    }
    void setRetries(int n) { main->txtRetry->setText(QString::number(n)); }

    std::vector<Req> requests() const { return requestList(); }
    std::vector<lq::ScriptedDialogs::Shown> shown() const { return dialogs->shown; }
    std::vector<QString> messages() const { return dialogs->messages(); }

    // Function-16 requests as logged: the frame bytes without the CRC.
    std::vector<std::vector<uint8_t>> frames16() const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& r : sim.requests())
            if (r.function == 16) {
                EXPECT_GE(r.raw.size(), 2u);
                EXPECT_EQ(hmisim::crc16(r.raw.data(), r.raw.size() - 2),
                          uint16_t(r.raw[r.raw.size() - 2] | (r.raw[r.raw.size() - 1] << 8)));
                out.emplace_back(r.raw.begin(), r.raw.end() - 2);
            }
        return out;
    }
    std::vector<hmisim::Request> writes16() const {
        std::vector<hmisim::Request> out;
        for (const auto& r : sim.requests())
            if (r.function == 16)
                out.push_back(r);
        return out;
    }

    QPointer<lq::frmAlarmes> page;
};

// A decimal text in the system locale's form ("0.5" -> "0,5" where the mark is a comma).
inline QString dec(const char* text) {
    QString s = QString::fromLatin1(text);
    s.replace(QLatin1Char('.'), lq::DecimalMark(QLocale::system()));
    return s;
}

// Types text into a box key by key, as the user would.
inline void typeKeys(QLineEdit* box, const QString& text) {
    box->setFocus();
    lqtest::typeKeys(box, text);
}

inline std::vector<uint8_t> bytes(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v)
        out.push_back(uint8_t(b));
    return out;
}

}  // namespace alarmestest

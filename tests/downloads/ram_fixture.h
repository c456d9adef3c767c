// The memory page against the simulated HMI at address 9 with the memory model of modules
// 1..3 (the modules answer at 1, 2 and 3), a fixed clock, and an output folder.
#pragma once

#include "common/Harness.h"
#include "common/LocaleChild.h"
#include "downloads/frmDownloadRAM.h"
#include "platform/Seams.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <hmisim/Memory.h>

#include <cmath>
#include <string>
#include <vector>

namespace ramtest {

constexpr uint8_t kHmi = 9;

// One request as a short text: "9:r209", "9:w209=67", "2:r62000/50".
inline std::string Texto(const hmisim::Request& r) {
    std::string s = std::to_string(r.slave) + ":";
    if (r.function == 3)
        return s + "r" + std::to_string(r.start) + (r.count == 1 ? "" : "/" + std::to_string(r.count));
    if (r.function == 6)
        return s + "w" + std::to_string(r.start) + "=" + std::to_string(r.values.empty() ? 0 : r.values[0]);
    return s + "f" + std::to_string(r.function);
}

// Value texts as the files hold them, worked out here from the device words: an ADC word as
// its signed 13-bit sample, a bank word over its column's divisor; mark: the decimal mark.
inline std::string AdcText(uint16_t w) {
    int s = w > 32767 ? int(w) - 65536 : int(w);
    if (s > 4095) s -= 8192;
    return std::to_string(s);
}
inline std::string BankText(uint16_t w, int column, char mark) {
    static const int decimals[7] = {2, 2, 2, 3, 1, 1, 1};
    const int d = decimals[column];
    std::string digits = std::to_string(w);
    while (int(digits.size()) <= d) digits.insert(digits.begin(), '0');
    std::string whole = digits.substr(0, digits.size() - d);
    std::string frac = digits.substr(digits.size() - d);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    return frac.empty() ? whole : whole + mark + frac;
}

// The CSV bytes of a complete download of module m.
inline QByteArray ExpectedAdcCsv(int m) {
    std::string out = "CANAL 0; CANAL 1; CANAL 2; CANAL 3\r\n";
    for (int n = 0; n < 625; ++n) {
        for (int c = 0; c < 4; ++c) out += AdcText(hmisim::MemoryModel::adcWord(m, c, n)) + "; ";
        out += "\r\n";
    }
    return QByteArray::fromStdString(out);
}
inline QByteArray ExpectedBankCsv(int m, char mark) {
    std::string out = "I1; I2; I3; Isoma; Asoma; A2; A3\r\n";
    for (int p = 0; p < 73; ++p)
        for (int q = 0; q < 8; ++q) {
            for (int c = 0; c < 7; ++c) out += BankText(hmisim::MemoryModel::bankWord(m, p, q, c), c, mark) + "; ";
            out += "\r\n";
        }
    return QByteArray::fromStdString(out);
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class RamTest : public lqtest::Harness {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lqtest::Harness::SetUp());
        sim.setSlave(kHmi);
        memory = hmisim::addMemory(sim, {1, 2, 3});
        main->txtEnd->setText(QString::number(kHmi));
        ASSERT_TRUE(out.isValid());
        lq::setClockHook([] { return QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9)); });
    }
    void TearDown() override {
        if (page) delete page.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        lq::setClockHook({});
        lqtest::Harness::TearDown();
    }
    // Opens the page as the main window does: load, then activation.
    void openPage() {
        page = new lq::frmDownloadRAM(nullptr);
        page->load();
        page->activated();
    }
    // Connected, the page open with the output folder chosen and the log cleared.
    void openConnected() {
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        openPage();
        page->txtCaminho->setText(outDir());
        sim.clearLog();
        dialogs->clear();
        sleeps.clear();
    }
    void route(bool viaModulo, int module) {
        (viaModulo ? page->optModulo : page->optIHM)->setChecked(true);
        page->txtMMEnd->setText(QString::number(module));
    }
    void mode(bool adc) { (adc ? page->optADC : page->optMedias)->setChecked(true); }
    // Requests since the last clearLog as texts.
    std::vector<std::string> log() const {
        std::vector<std::string> v;
        for (const auto& r : sim.requests()) v.push_back(Texto(r));
        return v;
    }
    QString outDir() const { return out.path() + "/"; }
    QStringList outFiles() const { return QDir(out.path()).entryList(QDir::Files, QDir::Name); }
    QStringList programFiles(const QString& filter) const {
        return QDir(folder.path()).entryList({filter}, QDir::Files, QDir::Name);
    }

    std::shared_ptr<hmisim::MemoryModel> memory;
    QTemporaryDir out;
    QPointer<lq::frmDownloadRAM> page;
};

}  // namespace ramtest

// The advanced page against the simulated HMI: device registers, page opening, typing and
// frame bytes.
#pragma once

#include "config_fixture.h"

#include "config/frmAvancado.h"

#include <QLocale>
#include <QPointer>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace avancadotest {

using configtest::Req;
using configtest::silence;

// "52.5" with the system's decimal mark, as the page shows it.
inline QString shown(const char* text) {
    return QString::fromLatin1(text).replace(u'.', QLocale::system().decimalPoint());
}

// Bytes as "01 10 00 ...".
inline std::string hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, s.empty() ? "%02X" : " %02X", v);
        s += b;
    }
    return s;
}

class AvancadoTest : public configtest::ConfigFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(configtest::ConfigFixture::SetUp());
        sim.setRegs(0, {4, 3, 1, 24, 30, 5});
        sim.setReg(31, 20);
        sim.setRegs(105, {4500, 6500, 0, 2000});
        sim.setRegs(109, {1, 2, 3, 4, 5, 6, 7});     // relay masks, not this page's
        sim.setRegs(116, {0x80 | 0x20 | 0x07, 0x100 | 0x30 | 0x07});
        sim.setRegs(119, {7, 3, 3, 3});
        sim.setRegs(184, {5, 5});
        sim.setReg(204, 1);
        sim.setRegs(226, {500, 1000});
    }
    // Creates the page owned by the main window and runs its load step.
    void open() { av = openPage<lq::frmAvancado>(); }
    // Connected, the page opened and read once; log and messages cleared.
    void openRead() {
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        open();
        activatePage();
        av->Timer1->fire();
        ASSERT_TRUE(dialogs->shown.empty()) << dialogs->shown[0].text.toStdString();
        sim.clearLog();
    }
    void retries(int n) { main->txtRetry->setText(QString::number(n)); }
    // The requests with the given function and start register.
    std::vector<hmisim::Request> requestsAt(int function, int start) const {
        std::vector<hmisim::Request> out;
        for (const auto& r : sim.requests())
            if (r.function == function && r.start == start)
                out.push_back(r);
        return out;
    }
    std::vector<QString> texts() const { return dialogs->messages(); }

    QPointer<lq::frmAvancado> av;
};


}  // namespace avancadotest

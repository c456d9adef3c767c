// Time of one tick of the intermediate calculation variables page against the simulated HMI
// with wire-time emulation, beside the wire time of its five reads and the same reads sent
// by modbus_rd alone.
//
//   bench_depurador [repetitions]
//
// Wire time of a read of n registers: (8 + 2n + 5) characters of 11 bits (request and reply).
#include "main/frmBancos.h"
#include "platform/ConfigDb.h"
#include "platform/Dialogs.h"
#include "status/frmDepurador.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <hmisim/Device.h>
#include <hmisim/HmiSim.h>
#include "rtuwire.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    QTemporaryDir folder;
    lq::setProgramFolder(folder.path());
    lq::ScriptedDialogs dialogs;

    std::printf("%-8s %4s %9s %9s %9s %9s %7s %7s\n", "baud", "req", "tick ms", "bare ms", "wire ms",
                "reply ms", "/wire", "/bare");
    for (unsigned baud : {9600u, 115200u}) {
        hmisim::HmiSim sim;
        sim.setReg(6, 3);
        sim.withDevice([](hmisim::Device& d) { d.addBankedWindow(62100, 62347, 118); });
        sim.setReg(118, 1);
        std::string error;
        if (!sim.start(&error)) {
            std::fprintf(stderr, "simulated HMI: %s\n", error.c_str());
            return 1;
        }
        setenv("RTUWIRE_COM1", sim.path().c_str(), 1);

        auto* f = new lq::frmBancos();
        f->load();
        f->cboBaudRate->setEditText(QString::number(baud));
        f->cmdAtivar_Click();
        if (f->cmdAtivar->text() != "Disconnect") {
            std::fprintf(stderr, "could not connect to the simulated HMI\n");
            return 1;
        }
        f->Timer->setEnabled(false);
        f->TimerPisca->setEnabled(false);
        sim.setWireBaud(baud);

        auto* page = new lq::frmDepurador();
        page->load();
        page->Timer1->setEnabled(false);
        page->Timer1_Timer();  // warm-up

        std::vector<double> ticks, bare;
        double wireMs = 0, replyMs = 0;
        size_t requests = 0;
        for (int i = 0; i < reps; ++i) {
            sim.clearLog();
            const auto t0 = Clock::now();
            page->Timer1_Timer();
            ticks.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            if (i == 0) {
                for (const auto& r : sim.requests()) {
                    wireMs += (8.0 + 2.0 * r.count + 5.0) * 11.0 * 1000.0 / baud;
                    replyMs += (2.0 * r.count + 5.0) * 11.0 * 1000.0 / baud;
                }
                requests = sim.requests().size();
            }
        }
        for (int i = 0; i < reps; ++i) {
            const auto t0 = Clock::now();
            for (const auto& b : lq::frmDepurador::Blocos()) {
                modbus_rd(1, b.first, b.count);
                for (uint32_t k = 0; k < b.count; ++k) (void)modbus_var(k);
            }
            bare.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        const double tick = median(ticks), bareMs = median(bare);
        std::printf("%-8u %4zu %9.2f %9.2f %9.2f %9.2f %7.3f %7.3f\n", baud, requests, tick, bareMs,
                    wireMs, replyMs, tick / wireMs, tick / bareMs);
        delete page;
        f->cmdAtivar_Click();
        delete f;
        sim.stop();
    }
    lq::setProgramFolder(QString());
    return 0;
}

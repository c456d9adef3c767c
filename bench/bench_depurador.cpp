// Time of one tick of the intermediate calculation variables page against the simulated HMI
// with wire-time emulation, beside the wire time of its five reads and the same reads sent
// by modbus_rd alone.
//
//   bench_depurador [repetitions]
//
// Wire time of a read of n registers: (8 + 2n + 5) characters of 11 bits (request and reply).
#include "BenchSupport.h"
#include "platform/VbTimer.h"
#include "status/frmDepurador.h"

#include <QApplication>
#include <hmisim/Device.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using bench::Clock;

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    bench::Session session;

    std::printf("%-8s %4s %9s %9s %9s %9s %7s %7s\n", "baud", "req", "tick ms", "bare ms", "wire ms",
                "reply ms", "/wire", "/bare");
    for (unsigned baud : {9600u, 115200u}) {
        hmisim::HmiSim sim;
        sim.setReg(6, 3);
        sim.withDevice([](hmisim::Device& d) { d.addBankedWindow(62100, 62347, 118); });
        sim.setReg(118, 1);
        if (!bench::startOnCom1(sim)) return 1;
        lq::frmBancos* f = bench::connectWindow(sim, baud);
        if (!f) return 1;

        auto* page = new lq::frmDepurador();
        page->load();
        page->Timer1->setEnabled(false);
        page->Timer1_Timer();  // warm-up

        std::vector<double> ticks, bare;
        bench::WireTime wire;
        for (int i = 0; i < reps; ++i) {
            sim.clearLog();
            const auto t0 = Clock::now();
            page->Timer1_Timer();
            ticks.push_back(bench::ms(Clock::now() - t0));
            if (i == 0) wire = bench::wireTime(sim.requests(), baud);
        }
        for (int i = 0; i < reps; ++i) {
            const auto t0 = Clock::now();
            for (const auto& b : lq::frmDepurador::Blocos()) bench::bareRead(b.first, b.count);
            bare.push_back(bench::ms(Clock::now() - t0));
        }
        const double tick = bench::median(ticks), bareMs = bench::median(bare);
        std::printf("%-8u %4zu %9.2f %9.2f %9.2f %9.2f %7.3f %7.3f\n", baud, wire.requests, tick, bareMs,
                    wire.wireMs, wire.replyMs, tick / wire.wireMs, tick / bareMs);
        delete page;
        bench::shutDown(f, sim);
    }
    return 0;
}

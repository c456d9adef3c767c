// Time of one measurement pass and one alarm pass of the main poll, and of one tick of each
// status page (other measurements, self-diagnostic, information), against the simulated
// HMI with wire-time emulation, beside the wire time of the pass's requests.
//
//   bench_poll [repetitions]
//
// Wire time of a read of n registers: (8 + 2n + 5) characters of 11 bits (request and reply).
// The simulated HMI delays each reply by its own transmission time; the request crosses the
// pseudo-terminal at once. Both ratios are printed: pass / (request + reply) wire time, and
// pass / emulated reply time (what the pass adds above the emulated line). "bare" is the
// same list of reads sent by modbus_rd alone: pass / bare is the poll's own share.
#include "BenchSupport.h"
#include "main/frmBancos.h"
#include "platform/VbTimer.h"
#include "status/frmAD.h"
#include "status/frmInfo.h"
#include "status/frmOther.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using bench::Clock;

void seed(hmisim::HmiSim& sim) {
    sim.setReg(6, 3);
    for (int s = 0; s < 3; ++s) {
        for (int p = 0; p < 3; ++p) {
            sim.setRegs(uint16_t(7 + 8 * s + 2 * p), {uint16_t(5000 + p), uint16_t(300 + p)});
            const uint16_t base = uint16_t(1000 + 43 * s + 11 * p);
            sim.setRegs(base, {uint16_t(5010 + p), uint16_t(310 + p), 0, 0, 120, 0, 45, 0, 0, 0,
                               uint16_t(p == 1 ? 0x0021 : 0)});
        }
        sim.setReg(uint16_t(1000 + 43 * s + 42), 0x0008);  // monitoring
    }
}

struct Figures {
    double passMs = 0;      // median time of the pass
    double bareMs = 0;      // median time of the same reads by modbus_rd alone
    bench::WireTime wire;   // the pass's requests
};

// Times `pass` (one poll pass or one page tick) and the same reads sent bare. The two
// alternate, so that a busy machine slows both alike; the medians are compared.
Figures measure(const std::function<void()>& pass, hmisim::HmiSim& sim, unsigned baud, int reps) {
    Figures out;
    sim.clearLog();
    pass();  // the requests of one pass
    const auto log = sim.requests();
    out.wire = bench::wireTime(log, baud);

    std::vector<double> passTimes, bareTimes;
    for (int i = 0; i < reps; ++i) {
        auto t0 = Clock::now();
        pass();
        passTimes.push_back(bench::ms(Clock::now() - t0));

        // The same reads without the window: what the pass costs above its transactions.
        t0 = Clock::now();
        for (const auto& r : log) bench::bareRead(r.start, r.count);
        bareTimes.push_back(bench::ms(Clock::now() - t0));
    }
    out.passMs = bench::median(passTimes);
    out.bareMs = bench::median(bareTimes);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    bench::Session session;

    std::printf("%-8s %-12s %4s %9s %9s %9s %9s %7s %7s %7s\n", "baud", "pass", "req", "pass ms",
                "bare ms", "wire ms", "reply ms", "/wire", "/reply", "/bare");
    for (unsigned baud : {9600u, 115200u}) {
        hmisim::HmiSim sim;
        seed(sim);
        if (!bench::startOnCom1(sim)) return 1;
        lq::frmBancos* f = bench::connectWindow(sim, baud);
        if (!f) return 1;
        f->Timer_Timer();  // warm-up: one measurement pass
        f->Timer_Timer();  // and one alarm pass

        const auto print = [baud](const char* name, const Figures& fg) {
            std::printf("%-8u %-12s %4zu %9.2f %9.2f %9.2f %9.2f %7.3f %7.3f %7.3f\n", baud, name,
                        fg.wire.requests, fg.passMs, fg.bareMs, fg.wire.wireMs, fg.wire.replyMs,
                        fg.passMs / fg.wire.wireMs, fg.passMs / fg.wire.replyMs, fg.passMs / fg.bareMs);
        };
        for (bool alarm : {false, true}) {
            const Figures fg = measure([f, alarm] { f->Vez = alarm; f->Timer_Timer(); }, sim, baud, reps);
            print(alarm ? "alarm" : "measurement", fg);
        }

        // One tick of each status page (three sets); their own timers stay stopped.
        auto* other = new lq::frmOther(f);
        auto* ad = new lq::frmAD(f);
        auto* info = new lq::frmInfo(f);
        for (lq::Form* page : {static_cast<lq::Form*>(other), static_cast<lq::Form*>(ad),
                               static_cast<lq::Form*>(info)})
            page->load();
        other->Timer1->setEnabled(false);
        ad->Timer1->setEnabled(false);
        info->Timer1->setEnabled(false);
        print("frmOther", measure([other] { other->Timer1_Timer(); }, sim, baud, reps));
        print("frmAD", measure([ad] { ad->Timer1_Timer(); }, sim, baud, reps));
        print("frmInfo", measure([info] { info->Timer1_Timer(); }, sim, baud, reps));
        delete other;
        delete ad;
        delete info;

        bench::shutDown(f, sim);
    }
    return 0;
}

// One stray byte on the line every few seconds, at the program's line settings (9600 Bd with
// the wire time emulated, Timeout 2000, Try 5, the time-outs the main window sets): right
// behind a reply, right before one, or on an idle line, beside a clean line.
//
// Reads: the live view's reads (a measurement pass and an alarm pass) through modbus_rd, each
// tried up to 5 times, every register's value its own. Printed: reads a second and their
// ratio to the clean line, the longest single call and the longest read with its retries,
// the reads that failed at their fifth attempt and those that carried other words.
// Poll: the main window's own poll (Timer_Timer, measurement and alarm passes in turn):
// passes a second, failed passes and the longest tick.
//
//   bench_stray [seconds a row] [seconds between strays]     (defaults 20 and 2)
#include "BenchSupport.h"
#include "device/Registers.h"
#include "main/frmBancos.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using bench::Clock;

enum class Stray { None, Behind, Before, Idle };
const char* name(Stray s) {
    switch (s) {
    case Stray::None: return "clean";
    case Stray::Behind: return "behind a reply";
    case Stray::Before: return "before a reply";
    case Stray::Idle: return "idle line";
    }
    return "?";
}

// Puts the stray of `s` on the line (the next reply's, or now).
void stray(hmisim::HmiSim& sim, Stray s) {
    hmisim::Fault f;
    f.bytes = 1;
    switch (s) {
    case Stray::None: return;
    case Stray::Behind: f.kind = hmisim::FaultKind::ExtraBytes; break;
    case Stray::Before: f.kind = hmisim::FaultKind::LeadingBytes; break;
    case Stray::Idle: sim.noise({0xEE}); return;
    }
    sim.faultNext(1, f);
}

using bench::liveReads;
using bench::Read;
using bench::value;

struct ReadRow : bench::ReadTally {
    int strays = 0;
    double perSecond = 0;
};

ReadRow reads(hmisim::HmiSim& sim, Stray s, double seconds, double everyS) {
    const std::vector<Read> list = liveReads();
    ReadRow row;
    const auto start = Clock::now();
    const auto every = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(everyS));
    auto next = start + every;
    for (size_t i = 0; Clock::now() - start < std::chrono::duration<double>(seconds); ++i) {
        if (Clock::now() >= next) {
            stray(sim, s);
            if (s != Stray::None) ++row.strays;
            next += every;
        }
        bench::tryRead(list[i % list.size()], row);
    }
    row.perSecond = row.reads / std::chrono::duration<double>(Clock::now() - start).count();
    return row;
}

struct PollRow {
    int passes = 0, failed = 0, strays = 0;
    double perSecond = 0, longestMs = 0;
};

PollRow poll(lq::frmBancos* f, hmisim::HmiSim& sim, Stray s, double seconds, double everyS) {
    PollRow row;
    const auto start = Clock::now();
    const auto every = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(everyS));
    auto next = start + every;
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
        if (Clock::now() >= next) {
            stray(sim, s);
            if (s != Stray::None) ++row.strays;
            next += every;
        }
        const int32_t before = f->GRet;
        const auto t0 = Clock::now();
        f->Timer_Timer();
        row.longestMs = std::max(row.longestMs, bench::ms(Clock::now() - t0));
        ++row.passes;
        if (f->GRet > before || f->GRet > 0) ++row.failed;
    }
    row.perSecond = row.passes / std::chrono::duration<double>(Clock::now() - start).count();
    return row;
}

// The poll's registers: three sets monitoring, every value in range.
void seedPoll(hmisim::HmiSim& sim) {
    sim.setReg(lq::RegNumConj, 3);
    for (int s = 1; s <= 3; ++s) {
        for (int p = 0; p < 3; ++p)
            sim.setRegs(uint16_t(lq::RegConj(s) + lq::TamFase * p),
                        {uint16_t(5010 + p), uint16_t(310 + p), 0, 0, 120, 0, 45, 0, 0, 0, 0});
        sim.setReg(uint16_t(lq::RegConj(s) + lq::OffStatusConj), 0x0008);  // monitoring
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const double seconds = argc > 1 && std::atof(argv[1]) > 0 ? std::atof(argv[1]) : 20.0;
    const double every = argc > 2 && std::atof(argv[2]) > 0 ? std::atof(argv[2]) : 2.0;
    bench::Session session;
    int bad = 0;

    {
        hmisim::HmiSim sim;
        for (uint16_t r = 0; r < 1200; ++r) sim.setReg(r, value(r));
        sim.setLogLimit(1000);
        if (!bench::startOnCom1(sim)) return 1;
        lq::frmBancos* f = bench::connectWindow(sim, 9600);  // the program's settings
        if (!f) return 1;
        std::printf("live view's reads by modbus_rd, Try 5, 9600 Bd, a stray every %.1f s, %.0f s a row\n",
                    every, seconds);
        std::printf("%-16s %6s %6s %8s %7s %8s %10s %10s %7s %6s\n", "stray", "strays", "reads",
                    "reads/s", "/clean", "attempts", "call max", "read max", "failed", "wrong");
        double clean = 0;
        for (Stray s : {Stray::None, Stray::Behind, Stray::Before, Stray::Idle}) {
            const ReadRow r = reads(sim, s, seconds, every);
            if (s == Stray::None) clean = r.perSecond;
            bad += r.wrong + r.failed;
            std::printf("%-16s %6d %6d %8.2f %7.3f %8d %8.1f ms %8.1f ms %7d %6d\n", name(s), r.strays,
                        r.reads, r.perSecond, r.perSecond / clean, r.attempts, r.longestCallMs,
                        r.longestReadMs, r.failed, r.wrong);
            std::fflush(stdout);
        }
        bench::shutDown(f, sim);
    }
    {
        hmisim::HmiSim sim;
        seedPoll(sim);
        sim.setLogLimit(1000);
        if (!bench::startOnCom1(sim)) return 1;
        lq::frmBancos* f = bench::connectWindow(sim, 9600);
        if (!f) return 1;
        std::printf("\nthe main window's poll, 9600 Bd, a stray every %.1f s, %.0f s a row\n", every, seconds);
        std::printf("%-16s %6s %7s %9s %7s %10s\n", "stray", "strays", "passes", "passes/s", "failed",
                    "tick max");
        for (Stray s : {Stray::None, Stray::Behind, Stray::Before, Stray::Idle}) {
            const PollRow r = poll(f, sim, s, seconds, every);
            bad += r.failed;
            std::printf("%-16s %6d %7d %9.2f %7d %7.1f ms\n", name(s), r.strays, r.passes, r.perSecond,
                        r.failed, r.longestMs);
            std::fflush(stdout);
        }
        bench::shutDown(f, sim);
    }
    return bad == 0 ? 0 : 1;
}

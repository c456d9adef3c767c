// A device slower than the read time-out: two reads of the same length (set 1 at 1008 and
// set 2 at 1051, 34 words each) alternate against the simulated HMI, every reply held a
// multiple of the read wait W, also a hold drawn for each reply from 0.5 to 5 W (in order;
// "serial": the hold counts from the reply before while one is held; "busy": the device
// ignores requests while it holds a reply). Printed for each hold and
// retry count: the reads that succeeded, those of them that carried the other read's words
// (always 0 is the rule), and the mean time of a read with its retries. Then the cost of a
// slip: a reply sent twice (the copy after the next request), reads in ticks of four with a
// pause of a second: the reads until every read carries its own words again.
//
//   bench_late [timeout ms] [reads]     (defaults 300 and 16; W = timeout + 1 ms a byte)
#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr uint16_t kSet1 = 1008, kSet2 = 1051, kWords = 34;

uint16_t value(uint16_t base, uint16_t k) { return uint16_t(base + 7 * k + 1); }

struct Row {
    int ok = 0, wrong = 0;
    double meanMs = 0;
};

bool own(uint16_t base) {
    for (uint16_t k = 0; k < kWords; ++k)
        if (modbus_var(k) != value(base, k)) return false;
    return true;
}

// Every late reply comes and is waited out before the next row.
void settle(hmisim::HmiSim& sim) {
    sim.clearFaults();
    for (int t = 0; t < 40 && !(modbus_rd(1, kSet1, kWords) == 1 && own(kSet1));) ++t;
}

enum class Device { InOrder, Serial, Busy };

Row run(hmisim::HmiSim& sim, int reads, int tries, double holdMs, int jitterMs,
        Device device = Device::InOrder) {
    hmisim::Fault late{hmisim::FaultKind::Delay};
    late.ms = int(holdMs);
    late.jitterMs = jitterMs;
    late.oneAtATime = device == Device::Serial;
    late.busy = device == Device::Busy;
    sim.clearFaults();
    sim.addFault(hmisim::Match{}, late);
    Row row;
    const auto t0 = bench::Clock::now();
    for (int i = 0; i < reads; ++i) {
        const uint16_t base = i % 2 ? kSet2 : kSet1;
        uint32_t r = 0;
        for (int t = 0; t < tries && r != 1; ++t) r = modbus_rd(1, base, kWords);
        if (r != 1) continue;
        ++row.ok;
        if (!own(base)) ++row.wrong;
    }
    row.meanMs = bench::ms(bench::Clock::now() - t0) / reads;
    settle(sim);
    return row;
}

// A doubled reply whose copy comes `copyMs` after it, then ticks of four reads (Try 1) with a
// pause of `pauseMs`: the reads from the slip on until the last one that failed or carried
// another read's words, and how many of them carried another read's words.
struct Slip {
    int reads = 0, wrong = 0;
};
Slip slip(hmisim::HmiSim& sim, int copyMs, int pauseMs) {
    hmisim::Fault doubled{hmisim::FaultKind::Doubled};
    doubled.ms = copyMs;
    sim.faultNext(1, doubled);
    Slip s;
    int read = 0;
    for (int tick = 0; tick < 6; ++tick) {
        for (int i = 0; i < 4; ++i) {
            const uint16_t base = i % 2 ? kSet2 : kSet1;
            ++read;
            const bool ok = modbus_rd(1, base, kWords) == 1;
            if (ok && !own(base)) ++s.wrong;
            if (!ok || !own(base)) s.reads = read;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    settle(sim);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const int timeout = argc > 1 ? std::max(50, std::atoi(argv[1])) : 300;
    const int reads = argc > 2 ? std::max(2, std::atoi(argv[2])) : 16;
    hmisim::HmiSim sim(1);
    if (!bench::startOnCom1(sim)) return 1;
    for (uint16_t k = 0; k < kWords; ++k) {
        sim.setReg(uint16_t(kSet1 + k), value(kSet1, k));
        sim.setReg(uint16_t(kSet2 + k), value(kSet2, k));
    }
    if (open_comm(1) != 4) return 1;
    // As the program sets them: a read waits its time-out and 1 ms a byte.
    set_timeout(10000, uint32_t(timeout), 1, 5000, 1000);
    const double w = timeout + 2 * kWords + 5;
    std::printf("alternating reads of %d words, W = %.0f ms, %d reads a row\n", kWords, w, reads);
    std::printf("%-15s %4s %8s %6s %10s\n", "hold", "try", "ok", "wrong", "ms/read");
    struct Hold {
        double w;
        int jitterFifth;  // jitter of a fifth of the hold
    };
    const Hold holds[] = {{0.5, 0}, {1.5, 0}, {2.1, 0}, {2.1, 1}, {2.9, 0}, {4, 0}, {6, 0}};
    int wrong = 0;
    const auto print = [&](const char* name, int tries, const Row& r) {
        wrong += r.wrong;
        std::printf("%-15s %4d %4d/%-3d %6d %10.0f\n", name, tries, r.ok, reads, r.wrong, r.meanMs);
        std::fflush(stdout);
    };
    for (const Hold& h : holds) {
        for (int tries : {1, 3, 5}) {
            const double hold = h.w * w;
            char name[32];
            std::snprintf(name, sizeof name, "%.1f W%s", h.w, h.jitterFifth ? " +-1/5" : "");
            print(name, tries, run(sim, reads, tries, hold, h.jitterFifth ? int(hold / 5) : 0));
        }
    }
    // Drawn from 0.5 to 5 W for each reply.
    const char* names[] = {"0.5-5 W", "0.5-5 W serial", "0.5-5 W busy"};
    for (Device d : {Device::InOrder, Device::Serial, Device::Busy})
        for (int tries : {1, 3, 5})
            print(names[int(d)], tries, run(sim, reads, tries, 2.75 * w, int(2.25 * w), d));

    // Wire time at 9600 Bd: each reply comes a little after its request, later than a copy.
    sim.setWireBaud(9600);
    std::printf("\na reply sent twice (9600 Bd), reads in ticks of 4 with a pause of 1 s\n");
    std::printf("%-14s %18s %6s\n", "copy after", "reads to in step", "wrong");
    for (int copyMs : {0, 20, 100}) {
        const Slip s = slip(sim, copyMs, 1000);  // wrong until the pause: the stated bound
        char name[32];
        std::snprintf(name, sizeof name, "%d ms", copyMs);
        std::printf("%-14s %18d %6d\n", name, s.reads, s.wrong);
        std::fflush(stdout);
    }
    close_comm();
    sim.stop();
    return wrong == 0 ? 0 : 1;
}

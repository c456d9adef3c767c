// Noise on the line at the program's line settings (9600 Bd with the wire time emulated,
// Timeout 2000, Try 5: read wait 2000 ms + 1 ms a byte): the live view's reads through
// modbus_rd, each tried up to 5 times, every register's value its own, beside a clean line.
//
// Rows: flipped bytes in the replies (0.5 % and 2 % of their bytes, CRC as it was); random
// bytes filling 3 % of reads in front of their reply on a device that holds every reply
// 300 ms; random bursts of 5-8 bytes and trains of 4-byte bursts 30-60 ms apart, one every
// ~3 s at a random moment; a doubled reply every 20 s with a stray byte every 6 s.
// Printed: reads a second and their ratio to the clean line, the longest single call and
// the longest read with its retries, the reads failed at their fifth attempt and those that
// carried other words. One read wait is printed for the call limits.
//
//   bench_noise [seconds a row]     (default 30; the held replies' row six times as long)
#include "BenchSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

using bench::Clock;

enum class Noise { Clean, Flip05, Flip2, FillLate, Bursts, Trains, DoubledStrays };
const char* name(Noise n) {
    switch (n) {
    case Noise::Clean: return "clean";
    case Noise::Flip05: return "flipped 0.5 %";
    case Noise::Flip2: return "flipped 2 %";
    case Noise::FillLate: return "fill, held 300ms";
    case Noise::Bursts: return "5-8 byte bursts";
    case Noise::Trains: return "4-byte trains";
    case Noise::DoubledStrays: return "doubled+strays";
    }
    return "?";
}

using bench::liveReads;
using bench::Read;
using bench::value;

struct Row : bench::ReadTally {
    int events = 0;
    double perSecond = 0;
};

// Random bytes put on the line by a thread of their own, at random moments.
class LineNoise {
public:
    LineNoise(hmisim::HmiSim& sim, Noise kind) : sim_(sim), kind_(kind) {
        if (kind == Noise::Bursts || kind == Noise::Trains || kind == Noise::DoubledStrays)
            thread_ = std::thread([this] { run(); });
    }
    ~LineNoise() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int events() const { return events_; }

private:
    void pause(double ms) {
        const auto until = Clock::now() + std::chrono::duration<double, std::milli>(ms);
        while (!stop_ && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<uint8_t> bytes(size_t n) {
        std::vector<uint8_t> b(n);
        for (auto& x : b) x = uint8_t(rng_());
        return b;
    }
    void run() {
        std::uniform_real_distribution<double> every(1000, 5000), gap(30, 60);
        while (!stop_) {
            if (kind_ == Noise::DoubledStrays) {
                pause(6000);
                if (stop_) break;
                sim_.noise({0xEE});
            } else {
                pause(every(rng_));
                if (stop_) break;
                if (kind_ == Noise::Bursts) {
                    sim_.noise(bytes(5 + rng_() % 4));
                } else {
                    const int n = 2 + int(rng_() % 3);
                    for (int i = 0; i < n && !stop_; ++i) {
                        if (i > 0) pause(gap(rng_));
                        sim_.noise(bytes(4));
                    }
                }
            }
            ++events_;
        }
    }
    hmisim::HmiSim& sim_;
    Noise kind_;
    std::mt19937 rng_{20261216};
    std::atomic<bool> stop_{false};
    std::atomic<int> events_{0};
    std::thread thread_;
};

Row reads(hmisim::HmiSim& sim, Noise kind, double seconds) {
    const std::vector<Read> list = liveReads();
    Row row;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    sim.clearFaults();
    if (kind == Noise::FillLate) {
        hmisim::Fault slow{hmisim::FaultKind::Delay};
        slow.ms = 300;
        sim.addFault(hmisim::Match{}, slow);
    }
    LineNoise noise(sim, kind);
    const auto start = Clock::now();
    auto nextDouble = start;
    for (size_t i = 0; Clock::now() - start < std::chrono::duration<double>(seconds); ++i) {
        const Read rd = list[i % list.size()];
        bench::tryRead(rd, row, [&] {
            const size_t replyBytes = 2 * size_t(rd.count) + 5;
            hmisim::Fault f;
            bool armed = false;
            if (kind == Noise::Flip05 || kind == Noise::Flip2) {
                const double p = kind == Noise::Flip05 ? 0.005 : 0.02;
                if (u(rng) < 1 - std::pow(1 - p, double(replyBytes))) {
                    f.kind = hmisim::FaultKind::Flipped;
                    f.bytes = int(rng() % replyBytes);
                    f.code = 1 << (rng() % 8);
                    armed = true;
                }
            } else if (kind == Noise::FillLate && u(rng) < 0.03) {
                f.kind = hmisim::FaultKind::NoiseBefore;
                f.bytes = int(replyBytes + rng() % 5);  // at least the reply's length
                f.ms = 300;
                armed = true;
            } else if (kind == Noise::DoubledStrays && Clock::now() >= nextDouble) {
                f.kind = hmisim::FaultKind::Doubled;
                f.ms = 20;
                armed = true;
                nextDouble += std::chrono::seconds(20);
            }
            if (armed) {
                sim.faultNext(1, f);
                ++row.events;
            }
        });
    }
    row.events += noise.events();
    row.perSecond = row.reads / std::chrono::duration<double>(Clock::now() - start).count();
    sim.clearFaults();
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 && std::atof(argv[1]) > 0 ? std::atof(argv[1]) : 30.0;
    hmisim::HmiSim sim;
    for (uint16_t r = 0; r < 1200; ++r) sim.setReg(r, value(r));
    sim.setLogLimit(1000);
    if (!bench::startOnCom1(sim)) return 1;
    if (open_comm(1) != 4 || set_baud(9600, 2) != 1) {
        std::fprintf(stderr, "COM1 did not open\n");
        return 1;
    }
    set_timeout(10000, 2000, 1, 5000, 1000);  // the main window's at Timeout 2000
    sim.setWireBaud(9600);
    std::printf("live view's reads by modbus_rd, Try 5, 9600 Bd, read wait 2000 ms + 1 ms a byte, "
                "%.0f s a row\n", seconds);
    std::printf("%-18s %6s %6s %8s %7s %8s %10s %10s %7s %6s\n", "noise", "events", "reads",
                "reads/s", "/clean", "attempts", "call max", "read max", "failed", "wrong");
    double clean = 0;
    int bad = 0;
    for (Noise n : {Noise::Clean, Noise::Flip05, Noise::Flip2, Noise::FillLate, Noise::Bursts,
                    Noise::Trains, Noise::DoubledStrays}) {
        const Row r = reads(sim, n, n == Noise::FillLate ? 6 * seconds : seconds);
        if (n == Noise::Clean) clean = r.perSecond;
        bad += r.wrong;
        std::printf("%-18s %6d %6d %8.2f %7.3f %8d %8.1f ms %8.1f ms %7d %6d\n", name(n), r.events,
                    r.reads, r.perSecond, r.perSecond / clean, r.attempts, r.longestCallMs,
                    r.longestReadMs, r.failed, r.wrong);
        std::fflush(stdout);
    }
    close_comm();
    sim.stop();
    return bad == 0 ? 0 : 1;
}

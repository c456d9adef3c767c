// Noise on the line at the program's line settings (9600 Bd with the wire time emulated,
// Timeout 2000, Try 5: read wait 2000 ms + 1 ms a byte): the live view's reads through
// modbus_rd, each tried up to 5 times, every register's value its own, beside a clean line.
//
// Rows: flipped bytes in the replies (0.5 % and 2 % of their bytes, CRC as it was); random
// bytes filling 3 % of reads in front of their reply on a device that holds every reply
// 300 ms; random bursts of 5-8 bytes and trains of 4-byte bursts 30-60 ms apart, one every
// ~3 s at a random moment; a doubled reply every 20 s with a stray byte every 6 s; requests
// the device never gets (0.2 %, 0.5 % and 1 % of them, at random); a stray byte inside 3 % of
// the replies; on a device that holds every reply 300 ms, its header with a bad CRC, its
// exception frame or another slave's frame in front of 2 % of the replies; a dropout of 20 s.
// Printed: reads a second and their ratio to the clean line (for lost requests also to the
// rate that one read wait per lost request allows), the longest single call and the longest
// read with its retries, the reads failed at their fifth attempt and those that carried
// other words. One read wait is printed for the call limits.
//
//   bench_noise [seconds a row] [row ...]
// Default 30 s; the noise before held replies six times as long, the other rows on a device
// that holds its replies four times, the lost requests' rows twice.
// Rows by their keys (default all): clean flip05 flip2 fill bursts trains doubled lost02
// lost05 lost1 stray3 badcrc exception other dropout.
#include "BenchSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::Clock;

enum class Noise {
    Clean, Flip05, Flip2, FillLate, Bursts, Trains, DoubledStrays, Lost02, Lost05, Lost1,
    StrayInside3, BadCrcLate, ExceptionLate, OtherSlaveLate, Dropout
};
const char* key(Noise n) {
    static const char* const keys[] = {"clean",  "flip05", "flip2", "fill",   "bursts",
                                       "trains", "doubled", "lost02", "lost05", "lost1",
                                       "stray3", "badcrc", "exception", "other", "dropout"};
    return keys[int(n)];
}
// The share of requests the device never gets.
double lostShare(Noise n) {
    return n == Noise::Lost02 ? 0.002 : n == Noise::Lost05 ? 0.005 : n == Noise::Lost1 ? 0.01 : 0;
}
// Rows on a device that holds every reply 300 ms.
bool held(Noise n) {
    return n == Noise::FillLate || n == Noise::BadCrcLate || n == Noise::ExceptionLate ||
           n == Noise::OtherSlaveLate;
}
const char* name(Noise n) {
    switch (n) {
    case Noise::Clean: return "clean";
    case Noise::Flip05: return "flipped 0.5 %";
    case Noise::Flip2: return "flipped 2 %";
    case Noise::FillLate: return "fill, held 300ms";
    case Noise::Bursts: return "5-8 byte bursts";
    case Noise::Trains: return "4-byte trains";
    case Noise::DoubledStrays: return "doubled+strays";
    case Noise::Lost02: return "lost 0.2 %";
    case Noise::Lost05: return "lost 0.5 %";
    case Noise::Lost1: return "lost 1 %";
    case Noise::StrayInside3: return "stray in 3 %";
    case Noise::BadCrcLate: return "bad CRC, held";
    case Noise::ExceptionLate: return "exception, held";
    case Noise::OtherSlaveLate: return "other slave, held";
    case Noise::Dropout: return "dropout 20 s";
    }
    return "?";
}

using bench::liveReads;
using bench::Read;
using bench::value;

struct Row : bench::ReadTally {
    int events = 0;
    double perSecond = 0;
    double backMs = -1;  // dropout: from the device's return to the end of the first read taken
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
    if (held(kind)) {
        hmisim::Fault slow{hmisim::FaultKind::Delay};
        slow.ms = 300;
        sim.addFault(hmisim::Match{}, slow);
    }
    LineNoise noise(sim, kind);
    const auto start = Clock::now();
    auto nextDouble = start;
    const auto back = start + std::chrono::seconds(22);
    bool dropped = false;  // dropout: the device gets no request from 2 s on until `back`
    for (size_t i = 0; Clock::now() - start < std::chrono::duration<double>(seconds); ++i) {
        if (kind == Noise::Dropout && !dropped && Clock::now() >= start + std::chrono::seconds(2)) {
            hmisim::Fault gone{hmisim::FaultKind::Silence};
            gone.process = false;
            gone.until = back;
            sim.addFault(hmisim::Match{}, gone);
            dropped = true;
            ++row.events;
        }
        const int failedBefore = row.failed;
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
            } else if (lostShare(kind) > 0 && u(rng) < lostShare(kind)) {
                f.kind = hmisim::FaultKind::Silence;
                f.process = false;  // the device never got it
                armed = true;
            } else if (kind == Noise::StrayInside3 && u(rng) < 0.03) {
                const size_t at = 1 + rng() % (replyBytes - 1);
                f.kind = hmisim::FaultKind::Edited;
                f.edit = [at](std::vector<uint8_t> b) {
                    b.insert(b.begin() + ptrdiff_t(at), 0xEE);
                    return b;
                };
                armed = true;
            } else if ((kind == Noise::BadCrcLate || kind == Noise::ExceptionLate ||
                        kind == Noise::OtherSlaveLate) &&
                       u(rng) < 0.02) {
                f.kind = hmisim::FaultKind::Edited;
                f.ms = 300;
                const uint8_t count = uint8_t(2 * rd.count);
                if (kind == Noise::BadCrcLate) {
                    f.lead = hmisim::withCrc({0x01, 0x03, count});
                    f.lead.insert(f.lead.end() - 2, size_t(count), uint8_t(0x5A));
                } else if (kind == Noise::ExceptionLate) {
                    f.lead = hmisim::withCrc({0x01, 0x83, 0x04});
                } else {
                    std::vector<uint8_t> other{0x02, 0x03, count};
                    other.insert(other.end(), size_t(count), uint8_t(0x5A));
                    f.lead = hmisim::withCrc(other);
                }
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
        if (dropped && row.backMs < 0 && row.failed == failedBefore && Clock::now() > back)
            row.backMs = bench::ms(Clock::now() - back);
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
    std::vector<std::string> only(argv + std::min(argc, 2), argv + argc);
    double clean = 0;
    int bad = 0;
    for (int k = 0; k <= int(Noise::Dropout); ++k) {
        const Noise n = Noise(k);
        if (!only.empty() && std::find(only.begin(), only.end(), key(n)) == only.end()) continue;
        const double s = n == Noise::FillLate   ? 6 * seconds
                         : held(n)              ? 4 * seconds
                         : lostShare(n) > 0     ? 2 * seconds
                         : n == Noise::Dropout ? seconds + 22
                                                : seconds;
        const Row r = reads(sim, n, s);
        if (n == Noise::Clean) clean = r.perSecond;
        bad += r.wrong;
        std::printf("%-18s %6d %6d %8.2f %7.3f %8d %8.1f ms %8.1f ms %7d %6d", name(n), r.events,
                    r.reads, r.perSecond, clean > 0 ? r.perSecond / clean : 0, r.attempts,
                    r.longestCallMs, r.longestReadMs, r.failed, r.wrong);
        if (lostShare(n) > 0 && clean > 0) {
            // One read wait (2 s + about 15 ms of bytes) per request lost in this run (the
            // share drawn varies from run to run).
            const double allowed = 1 / (1 / clean + r.events * 2.015 / r.reads);
            std::printf("   /allowed %.3f", r.perSecond / allowed);
        }
        if (n == Noise::Dropout) std::printf("   first read %.0f ms after the return", r.backMs);
        std::printf("\n");
        std::fflush(stdout);
    }
    close_comm();
    sim.stop();
    return bad == 0 ? 0 : 1;
}

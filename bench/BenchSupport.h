// What the benchmarks share: the simulated HMI on COM1, the main window connected to it,
// the pauses really slept, wire times, medians, and the frame of the download benchmarks.
#pragma once

#include "downloads/LogDb.h"
#include "common/ScriptedDialogs.h"

#include <QTemporaryDir>
#include <hmisim/HmiSim.h>
#include "rtuwire.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace lq {
class frmBancos;
}  // namespace lq

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The middle one of the runs (of an even count, the upper middle).
double median(std::vector<double> v);

// Time of `chars` characters of 11 bits at `baud`.
inline double charsMs(double chars, unsigned baud) { return chars * 11.0 * 1000.0 / baud; }

// Wire time of a read of n registers: request and reply (8 + 2n + 5 characters), reply alone.
inline double readMs(uint32_t n, unsigned baud) { return charsMs(8.0 + 2.0 * n + 5.0, baud); }
inline double replyMs(uint32_t n, unsigned baud) { return charsMs(2.0 * n + 5.0, baud); }

// Requests as the simulated HMI logged them, and their wire time at `baud`.
struct WireTime {
    size_t requests = 0;
    double wireMs = 0;   // request + reply characters
    double replyMs = 0;  // reply characters (what the simulator emulates)
};
WireTime wireTime(const std::vector<hmisim::Request>& log, unsigned baud);

// A read of the live view: its first register and the count.
struct Read {
    uint16_t start, count;
};
// The reads of one measurement pass and one alarm pass of the live view (three sets).
std::vector<Read> liveReads();
// The value the noise benchmarks seed register `reg` with.
inline uint16_t value(uint16_t reg) { return uint16_t(0x4000 + reg); }

// Reads of the live view tried as the program does (up to 5 attempts), each value checked.
struct ReadTally {
    int reads = 0, failed = 0, wrong = 0, attempts = 0;
    double longestCallMs = 0, longestReadMs = 0;
};
// One read, tried up to 5 times (`beforeAttempt`, if any, runs before each attempt), counted.
void tryRead(const Read& rd, ReadTally& t, const std::function<void()>& beforeAttempt = {});

// One read by modbus_rd alone, every value taken.
inline void bareRead(uint32_t start, uint32_t count) {
    modbus_rd(1, start, count);
    for (uint32_t k = 0; k < count; ++k) (void)modbus_var(k);
}

// A temporary program folder and dialogs that answer by script, while it lives.
struct Session {
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    QTemporaryDir folder;
    lq::ScriptedDialogs dialogs;
};

// The program's pauses really sleep while it lives; sleptMs adds up what they took.
struct RealSleep {
    RealSleep();
    ~RealSleep();
    RealSleep(const RealSleep&) = delete;
    RealSleep& operator=(const RealSleep&) = delete;

    double sleptMs = 0;
};

// Starts the simulated HMI and points COM1 at its pty. False, said on stderr, if it fails.
bool startOnCom1(hmisim::HmiSim& sim);

// A main window connected on COM1 at `baud` with its timers stopped; the simulated HMI
// then emulates the wire at that baud. Null, said on stderr, if it does not connect.
lq::frmBancos* connectWindow(hmisim::HmiSim& sim, unsigned baud);
// Disconnects and deletes the window, stops the simulated HMI.
void shutDown(lq::frmBancos* f, hmisim::HmiSim& sim);

// What a download case runs against: a program folder of its own, the pauses really slept,
// the simulated HMI on COM1, the main window connected to it at `baud` and the program's LOG
// database open. ok() is false, said on stderr, when one of them failed.
struct DownloadSetup {
    DownloadSetup(hmisim::HmiSim& sim, unsigned baud);
    ~DownloadSetup();  // closes the database, disconnects, stops the simulated HMI
    DownloadSetup(const DownloadSetup&) = delete;
    DownloadSetup& operator=(const DownloadSetup&) = delete;

    bool ok() const { return window && dbOpen; }

    hmisim::HmiSim& sim;
    Session session;
    RealSleep sleep;
    lq::frmBancos* window = nullptr;
    lq::LogDb db;
    bool dbOpen = false;
};

// A download case's row: its own argument first (`width` characters), then the baud, the
// rows written, the reads, the times with and without the pauses, against the same reads
// sent bare and their wire time, and the peak RSS of the process; `note` ends the line.
struct DownloadRow {
    int first = 0;
    unsigned baud = 0;
    long long rows = 0;
    size_t reads = 0;
    double totalMs = 0, pausesMs = 0, bareMs = 0, wireMs = 0;
};
void printDownloadRow(int width, const DownloadRow& row, const char* note);

// main of a download benchmark. With two arguments, the case (first, baud) in this process on
// an offscreen display. Without, the header (first column `name`) and then each case in a
// process of its own, for each baud and each first argument; 1 as soon as one fails.
int downloadMain(int& argc, char** argv, int (*runCase)(int first, unsigned baud), int width, const char* name,
                 std::initializer_list<unsigned> bauds, std::initializer_list<int> firsts);

}  // namespace bench

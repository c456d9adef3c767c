// Time of a LOG download of N three-module records against the simulated HMI with wire-time
// emulation, beside its pauses, the wire time of its reads and the same reads sent bare.
//
//   bench_log                 every case, each in its own process (peak RSS per case)
//   bench_log N baud          one case: N records (227 fills the window)
//
// Wire time of a read of n registers: (8 + 2n + 5) characters of 11 bits. The pauses are
// those of the reader (the emptying of the table, 2 s) and really sleep.
#include "BenchSupport.h"
#include "downloads/DownloadLOG.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <hmisim/Log.h>

#include <utility>
#include <vector>

namespace {

using bench::Clock;
using bench::ms;

constexpr int kFirstWidth = 5;  // the N column

int runCase(int records, unsigned baud) {
    hmisim::HmiSim sim;
    std::vector<std::pair<uint16_t, uint16_t>> reads;  // the reader's reads: start, count
    uint32_t at = hmisim::kLogFirst;
    for (int i = 0; i < records && at < 61335; ++i) {
        hmisim::LogEntry e;
        e.day = uint8_t(1 + i % 28);
        e.month = uint8_t(1 + i / 28 % 12);
        e.hour = uint8_t(i % 24);
        e.reason = i % 10 ? 0 : 0x0080;
        std::vector<uint16_t> block(21);
        for (int k = 0; k < 21; ++k) block[size_t(k)] = uint16_t(5000 + 13 * k + i);
        e.body = hmisim::logBody(3, block, {0, uint16_t(230 + i % 20), 228});
        reads.push_back({uint16_t(at), 5});
        reads.push_back({uint16_t(at + 5), uint16_t(e.body.size() + 2)});
        at = hmisim::writeLogEntry(sim, at, e);
    }
    if (at < 61335) {
        hmisim::writeLogEnd(sim, at);
        reads.push_back({uint16_t(at), 5});
    }
    sim.setLogLimit(16);
    bench::DownloadSetup setup(sim, baud);
    if (!setup.ok()) return 1;

    QCheckBox chk;
    chk.setChecked(true);
    QLineEdit sample(QStringLiteral("1"));
    QLabel label;
    int retries = 0;
    lq::LogPage page{&chk, &sample, &label, retries, setup.db};

    // Warm-up: the window's first events and one read.
    QCoreApplication::processEvents();
    modbus_rd(1, hmisim::kLogFirst, 5);

    const auto t0 = Clock::now();
    const lq::LogResult res = lq::DownloadLOG(page);
    const double total = ms(Clock::now() - t0);
    const int64_t rows = setup.db.rowCount(QStringLiteral("LOG"));

    double wire = 0;
    for (const auto& r : reads) wire += bench::readMs(r.second, baud);
    const auto b0 = Clock::now();
    for (const auto& r : reads) bench::bareRead(r.first, r.second);
    const double bare = ms(Clock::now() - b0);

    bench::printDownloadRow(kFirstWidth, {records, baud, rows, reads.size(), total, setup.sleep.sleptMs, bare, wire},
                            res.outcome == lq::LogOutcome::Ended ? "" : "  (did not end normally)");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return bench::downloadMain(argc, argv, runCase, kFirstWidth, "N", {115200u, 9600u}, {10, 100, 227});
}

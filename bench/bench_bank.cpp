// Time of one bank read (set 1's reference bank through the HMI) against the simulated HMI
// with wire-time emulation, beside its pauses, the wire time of its reads and the same reads
// sent bare.
//
//   bench_bank                 every case, each in its own process (peak RSS per case)
//   bench_bank sample baud     one case: the read from that sample (1: the whole bank)
//
// Wire time of a read of 40 registers: 8 + 85 characters of 11 bits. The pauses (10 ms
// after each page) really sleep.
#include "BenchSupport.h"
#include "downloads/LeBanco.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <hmisim/Banks.h>

namespace {

using bench::Clock;
using bench::ms;

constexpr int kFirstWidth = 6;  // the sample column

int runCase(int sample, unsigned baud) {
    hmisim::HmiSim sim;
    hmisim::addBankWindows(sim);
    hmisim::fillHmiBank(sim, false, 1, [](int s) {
        return hmisim::bankRecord({uint16_t(0x8000 | (1200 + s % 50)), uint16_t(1180 + s % 40), uint16_t(s), 150,
                                   uint16_t(-120), 12000, uint16_t(-12000)});
    });
    sim.setReg(hmisim::kRegSelModulo, 1);
    sim.setLogLimit(16);
    bench::DownloadSetup setup(sim, baud);
    if (!setup.ok()) return 1;

    QCheckBox chk;
    chk.setChecked(true);
    QLineEdit box(QString::number(sample));
    QLabel label;
    int retries = 0;
    lq::BankPage page{&label, retries, setup.db};
    const lq::BankSpec bank = lq::BankOf(1, false, &chk, &box);
    QCoreApplication::processEvents();
    modbus_rd(1, lq::RegJanelaRefBank, 40);

    const int firstPage = (sample + 4) / 5;
    const auto t0 = Clock::now();
    const lq::BankResult res = lq::LeBanco(page, bank);
    const double total = ms(Clock::now() - t0);
    const int64_t rows = setup.db.rowCount(bank.table);
    const int reads = lq::BankPages - firstPage + 1;
    const double wire = bench::charsMs(reads * 93.0, baud);
    const auto b0 = Clock::now();
    for (int p = firstPage; p <= lq::BankPages; ++p)
        bench::bareRead(uint16_t(lq::RegJanelaRefBank + 40 * (p - 1)), 40);
    const double bare = ms(Clock::now() - b0);
    bench::printDownloadRow(kFirstWidth, {sample, baud, rows, size_t(reads), total, setup.sleep.sleptMs, bare, wire},
                            res.outcome == lq::BankOutcome::Done ? "" : "  (not done)");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return bench::downloadMain(argc, argv, runCase, kFirstWidth, "sample", {115200u, 9600u}, {2596, 1});
}

// Time of one bank read (set 1's reference bank through the HMI) against the simulated HMI
// with wire-time emulation, beside its pauses, the wire time of its reads and the same reads
// sent bare.
//
//   bench_bank                 every case, each in its own process (peak RSS per case)
//   bench_bank sample baud     one case: the read from that sample (1: the whole bank)
//
// Wire time of a read of 40 registers: 8 + 85 characters of 11 bits. The pauses (10 ms
// after each page) really sleep.
#include "downloads/LeBanco.h"
#include "downloads/LogDb.h"
#include "main/frmBancos.h"
#include "platform/ConfigDb.h"
#include "platform/Dialogs.h"
#include "platform/Seams.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <hmisim/Banks.h>
#include <hmisim/HmiSim.h>
#include "rtuwire.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int runCase(int sample, unsigned baud) {
    hmisim::HmiSim sim;
    hmisim::addBankWindows(sim);
    hmisim::fillHmiBank(sim, false, 1, [](int s) {
        return hmisim::bankRecord({uint16_t(0x8000 | (1200 + s % 50)), uint16_t(1180 + s % 40), uint16_t(s), 150,
                                   uint16_t(-120), 12000, uint16_t(-12000)});
    });
    sim.setReg(hmisim::kRegSelModulo, 1);
    sim.setLogLimit(16);
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "simulated HMI: %s\n", error.c_str());
        return 1;
    }
    setenv("RTUWIRE_COM1", sim.path().c_str(), 1);
    QTemporaryDir folder;
    lq::setProgramFolder(folder.path());
    lq::ScriptedDialogs dialogs;
    double pauses = 0;
    lq::setSleepHook([&pauses](uint32_t t) {
        const auto t0 = Clock::now();
        QThread::msleep(t);
        pauses += ms(Clock::now() - t0);
    });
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

    lq::LogDb db;
    QString dbError;
    if (!db.open(lq::LogDb::defaultPath(), &dbError)) {
        std::fprintf(stderr, "Lindqvar.mdb: %s\n", qPrintable(dbError));
        return 1;
    }
    QCheckBox chk;
    chk.setChecked(true);
    QLineEdit box(QString::number(sample));
    QLabel label;
    int retries = 0;
    lq::BankPage page{&label, retries, db};
    const lq::BankSpec bank = lq::BankOf(1, false, &chk, &box);
    QCoreApplication::processEvents();
    modbus_rd(1, lq::JanelaRefBank, 40);

    const int firstPage = (sample + 4) / 5;
    const auto t0 = Clock::now();
    const lq::BankResult res = lq::LeBanco(page, bank);
    const double total = ms(Clock::now() - t0);
    const int64_t rows = db.rowCount(bank.table);
    const int reads = lq::BankPages - firstPage + 1;
    const double wire = reads * 93.0 * 11.0 * 1000.0 / baud;
    const auto b0 = Clock::now();
    for (int p = firstPage; p <= lq::BankPages; ++p) {
        modbus_rd(1, uint16_t(lq::JanelaRefBank + 40 * (p - 1)), 40);
        for (uint32_t k = 0; k < 40; ++k) (void)modbus_var(k);
    }
    const double bare = ms(Clock::now() - b0);
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%6d %7u %5lld %5d %10.1f %8.1f %10.1f %10.1f %10.1f %7.4f %7.4f %8ld%s\n", sample, baud,
                static_cast<long long>(rows), reads, total, pauses, total - pauses, bare, wire,
                (total - pauses) / bare, (total - pauses) / wire, ru.ru_maxrss,
                res.outcome == lq::BankOutcome::Done ? "" : "  (not done)");
    std::fflush(stdout);
    db.close();
    f->cmdAtivar_Click();
    delete f;
    sim.stop();
    lq::setSleepHook({});
    lq::setProgramFolder(QString());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QApplication app(argc, argv);
        return runCase(std::atoi(argv[1]), unsigned(std::atoi(argv[2])));
    }
    std::printf("%6s %7s %5s %5s %10s %8s %10s %10s %10s %7s %7s %8s\n", "sample", "baud", "rows", "reads",
                "total ms", "pause ms", "-pauses", "bare ms", "wire ms", "/bare", "/wire", "RSS kB");
    std::fflush(stdout);
    for (unsigned baud : {115200u, 9600u})
        for (int s : {2596, 1}) {
            const std::string cmd = std::string(argv[0]) + " " + std::to_string(s) + " " + std::to_string(baud);
            if (std::system(cmd.c_str()) != 0) return 1;
        }
    return 0;
}

// Time of a LOG download of N three-module records against the simulated HMI with wire-time
// emulation, beside its pauses, the wire time of its reads and the same reads sent bare.
//
//   bench_log                 every case, each in its own process (peak RSS per case)
//   bench_log N baud          one case: N records (227 fills the window)
//
// Wire time of a read of n registers: (8 + 2n + 5) characters of 11 bits. The pauses are
// those of the reader (the emptying of the table, 2 s) and really sleep.
#include "downloads/DownloadLOG.h"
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
#include <hmisim/HmiSim.h>
#include <hmisim/Log.h>
#include "rtuwire.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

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
    QLineEdit sample(QStringLiteral("1"));
    QLabel label;
    int retries = 0;
    lq::LogPage page{&chk, &sample, &label, retries, db};

    // Warm-up: the window's first events and one read.
    QCoreApplication::processEvents();
    modbus_rd(1, hmisim::kLogFirst, 5);

    const auto t0 = Clock::now();
    const lq::LogResult res = lq::DownloadLOG(page);
    const double total = ms(Clock::now() - t0);
    const int64_t rows = db.rowCount(QStringLiteral("LOG"));

    double wire = 0;
    for (const auto& r : reads) wire += (8.0 + 2.0 * r.second + 5.0) * 11.0 * 1000.0 / baud;
    const auto b0 = Clock::now();
    for (const auto& r : reads) {
        modbus_rd(1, r.first, r.second);
        for (uint32_t k = 0; k < r.second; ++k) (void)modbus_var(k);
    }
    const double bare = ms(Clock::now() - b0);

    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%5d %7u %5lld %5zu %10.1f %8.1f %10.1f %10.1f %10.1f %7.4f %7.4f %8ld%s\n", records, baud,
                static_cast<long long>(rows), reads.size(), total, pauses, total - pauses, bare, wire,
                (total - pauses) / bare, (total - pauses) / wire, ru.ru_maxrss,
                res.outcome == lq::LogOutcome::Ended ? "" : "  (did not end normally)");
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
    std::printf("%5s %7s %5s %5s %10s %8s %10s %10s %10s %7s %7s %8s\n", "N", "baud", "rows", "reads",
                "total ms", "pause ms", "-pauses", "bare ms", "wire ms", "/bare", "/wire", "RSS kB");
    std::fflush(stdout);
    for (unsigned baud : {115200u, 9600u})
        for (int n : {10, 100, 227}) {
            const std::string cmd = std::string(argv[0]) + " " + std::to_string(n) + " " + std::to_string(baud);
            if (std::system(cmd.c_str()) != 0) return 1;
        }
    return 0;
}

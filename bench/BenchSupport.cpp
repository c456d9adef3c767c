/*
 * Provides the benchmarks with medians and wire-time arithmetic, scoped fixtures that install and
 * remove the program folder and the sleep hook, the connection of the main window to a simulated
 * HMI on COM1, and the process frame of the download benchmarks. DownloadSetup chains startOnCom1,
 * connectWindow and the database open, and stops at the first failure. tryRead repeats the
 * program's retry loop over modbus_rd and checks each value against the seeded pattern.
 */
#include "BenchSupport.h"

#include "device/Registers.h"
#include "main/frmBancos.h"
#include "platform/ConfigDb.h"
#include "platform/Seams.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

// The argument is a copy, so the sort leaves the caller's runs as they were. It needs at least one
// value; for {1, 2, 3, 4}, index 2 gives 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each logged request counts with its own register count. A 40-register read at 9600 baud adds 93
// characters, about 106.6 ms, to wireMs and 85 characters, about 97.4 ms, to replyMs.
WireTime wireTime(const std::vector<hmisim::Request>& log, unsigned baud) {
    WireTime out;
    for (const auto& r : log) {
        out.wireMs += readMs(r.count, baud);
        out.replyMs += replyMs(r.count, baud);
    }
    out.requests = log.size();
    return out;
}

Session::Session() { lq::setProgramFolder(folder.path()); }

Session::~Session() { lq::setProgramFolder(QString()); }

RealSleep::RealSleep() {
    // The time is measured around the real sleep, not taken from t, so any overshoot of msleep is
    // included in sleptMs.
    lq::setSleepHook([this](uint32_t t) {
        const auto t0 = Clock::now();
        QThread::msleep(t);
        sleptMs += ms(Clock::now() - t0);
    });
}

RealSleep::~RealSleep() { lq::setSleepHook({}); }

bool startOnCom1(hmisim::HmiSim& sim) {
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "simulated HMI: %s\n", error.c_str());
        return false;
    }
    // Overwrite is set, so an existing RTUWIRE_COM1 is replaced; this must happen before
    // connectWindow opens COM1.
    setenv("RTUWIRE_COM1", sim.path().c_str(), 1);
    return true;
}

lq::frmBancos* connectWindow(hmisim::HmiSim& sim, unsigned baud) {
    auto* f = new lq::frmBancos();
    f->load();
    f->cboBaudRate->setEditText(QString::number(baud));
    // The same handler connects here and disconnects in shutDown; the button text is the only sign
    // of a connection that is checked.
    f->cmdAtivar_Click();
    if (f->cmdAtivar->text() != "Disconnect") {
        std::fprintf(stderr, "could not connect to the simulated HMI\n");
        delete f;
        return nullptr;
    }
    f->Timer->setEnabled(false);
    f->TimerPisca->setEnabled(false);
    sim.setWireBaud(baud);
    return f;
}

void shutDown(lq::frmBancos* f, hmisim::HmiSim& sim) {
    f->cmdAtivar_Click();
    delete f;
    sim.stop();
}

DownloadSetup::DownloadSetup(hmisim::HmiSim& simulated, unsigned baud) : sim(simulated) {
    // A failing step returns, leaving window null or dbOpen false for ok() to report; the step has
    // already printed its message.
    if (!startOnCom1(sim)) return;
    window = connectWindow(sim, baud);
    if (!window) return;
    QString error;
    dbOpen = db.open(lq::LogDb::defaultPath(), &error);
    if (!dbOpen) std::fprintf(stderr, "Lindqvar.mdb: %s\n", qPrintable(error));
}

DownloadSetup::~DownloadSetup() {
    db.close();
    if (window) shutDown(window, sim);
}

// The pauses are taken off the total before the ratios. For example, a total of 500 ms with 100 ms
// of pauses and 200 ms bare gives 400 ms and a /bare of 2.0000.
void printDownloadRow(int width, const DownloadRow& row, const char* note) {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    const double own = row.totalMs - row.pausesMs;
    std::printf("%*d %7u %5lld %5zu %10.1f %8.1f %10.1f %10.1f %10.1f %7.4f %7.4f %8ld%s\n", width, row.first,
                row.baud, row.rows, row.reads, row.totalMs, row.pausesMs, own, row.bareMs, row.wireMs,
                own / row.bareMs, own / row.wireMs, ru.ru_maxrss, note);
    std::fflush(stdout);
}

int downloadMain(int& argc, char** argv, int (*runCase)(int first, unsigned baud), int width, const char* name,
                 std::initializer_list<unsigned> bauds, std::initializer_list<int> firsts) {
    // With two arguments the process runs as a child; overwrite 0 keeps a platform the caller
    // already chose.
    if (argc >= 3) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QApplication app(argc, argv);
        return runCase(std::atoi(argv[1]), unsigned(std::atoi(argv[2])));
    }
    std::printf("%*s %7s %5s %5s %10s %8s %10s %10s %10s %7s %7s %8s\n", width, name, "baud", "rows", "reads",
                "total ms", "pause ms", "-pauses", "bare ms", "wire ms", "/bare", "/wire", "RSS kB");
    std::fflush(stdout);
    for (unsigned baud : bauds)
        for (int first : firsts) {
            // The program runs itself again through argv[0] for each case, so each row's peak RSS
            // belongs to that case alone.
            const std::string cmd = std::string(argv[0]) + " " + std::to_string(first) + " " + std::to_string(baud);
            if (std::system(cmd.c_str()) != 0) return 1;
        }
    return 0;
}

std::vector<Read> liveReads() {
    // The list is one 23-register read, a status read per set, a 7-register read per set and
    // phase, two diagnostic reads, and a status read per set and phase: 24 reads in all.
    std::vector<Read> r{{lq::RegNumConj, 23}};
    for (int s = 1; s <= 3; ++s) r.push_back({uint16_t(lq::RegConj(s) + lq::OffStatusConj), 1});
    for (int s = 1; s <= 3; ++s)
        for (int p = 0; p < 3; ++p) r.push_back({uint16_t(lq::RegConj(s) + lq::TamFase * p), 7});
    r.push_back({lq::RegAutoDiagIHM, 1});
    r.push_back({lq::RegAutoDiagMM, 3});
    for (int s = 1; s <= 3; ++s)
        for (int p = 0; p < 3; ++p)
            r.push_back({uint16_t(lq::RegConj(s) + lq::TamFase * p + lq::OffStatusFase), 1});
    return r;
}

void tryRead(const Read& rd, ReadTally& t, const std::function<void()>& beforeAttempt) {
    const auto t0 = Clock::now();
    uint32_t r = 0;
    // The loop stops at the first call that returns 1, or after 5 calls. attempts counts each
    // call, while longestReadMs also includes the retries and beforeAttempt.
    for (int a = 0; a < 5 && r != 1; ++a) {
        if (beforeAttempt) beforeAttempt();
        const auto c0 = Clock::now();
        r = modbus_rd(1, rd.start, rd.count);
        ++t.attempts;
        t.longestCallMs = std::max(t.longestCallMs, ms(Clock::now() - c0));
    }
    t.longestReadMs = std::max(t.longestReadMs, ms(Clock::now() - t0));
    ++t.reads;
    // A failure is counted only after all attempts. A wrong value is counted once per read, at the
    // first register that differs from value(), for example 0x4006 for register 6.
    if (r != 1) {
        ++t.failed;
        return;
    }
    for (uint16_t k = 0; k < rd.count; ++k)
        if (modbus_var(k) != value(uint16_t(rd.start + k))) {
            ++t.wrong;
            return;
        }
}

}  // namespace bench

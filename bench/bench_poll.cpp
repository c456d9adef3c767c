// Time of one measurement pass and one alarm pass of the main poll, and of one tick of each
// status page (other measurements, self-diagnostic, information), against the simulated
// HMI with wire-time emulation, beside the wire time of the pass's requests.
//
//   bench_poll [repetitions]
//
// Wire time of a read of n registers: (8 + 2n + 5) characters of 11 bits (request and reply).
// The simulated HMI delays each reply by its own transmission time; the request crosses the
// pseudo-terminal at once. Both ratios are printed: pass / (request + reply) wire time, and
// pass / emulated reply time (what the pass adds above the emulated line). "bare" is the
// same list of reads sent by modbus_rd alone: pass / bare is the poll's own share.
#include "main/frmBancos.h"
#include "platform/ConfigDb.h"
#include "platform/Dialogs.h"
#include "platform/VbTimer.h"
#include "status/frmAD.h"
#include "status/frmInfo.h"
#include "status/frmOther.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <hmisim/HmiSim.h>
#include "rtuwire.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void seed(hmisim::HmiSim& sim) {
    sim.setReg(6, 3);
    for (int s = 0; s < 3; ++s) {
        for (int p = 0; p < 3; ++p) {
            sim.setRegs(uint16_t(7 + 8 * s + 2 * p), {uint16_t(5000 + p), uint16_t(300 + p)});
            const uint16_t base = uint16_t(1000 + 43 * s + 11 * p);
            sim.setRegs(base, {uint16_t(5010 + p), uint16_t(310 + p), 0, 0, 120, 0, 45, 0, 0, 0,
                               uint16_t(p == 1 ? 0x0021 : 0)});
        }
        sim.setReg(uint16_t(1000 + 43 * s + 42), 0x0008);  // monitoring
    }
}

struct Figures {
    double passMs = 0;      // median time of the pass
    double bareMs = 0;      // median time of the same reads by modbus_rd alone
    double wireMs = 0;      // request + reply characters
    double replyMs = 0;     // reply characters (what the simulator emulates)
    size_t requests = 0;
};

// Times `pass` (one poll pass or one page tick) and the same reads sent bare. The two
// alternate, so that a busy machine slows both alike; the medians are compared.
Figures measure(const std::function<void()>& pass, hmisim::HmiSim& sim, unsigned baud, int reps) {
    Figures out;
    sim.clearLog();
    pass();  // the requests of one pass
    const auto log = sim.requests();
    for (const auto& r : log) {
        out.wireMs += (8.0 + 2.0 * r.count + 5.0) * 11.0 * 1000.0 / baud;
        out.replyMs += (2.0 * r.count + 5.0) * 11.0 * 1000.0 / baud;
    }
    out.requests = log.size();

    std::vector<double> passTimes, bareTimes;
    for (int i = 0; i < reps; ++i) {
        auto t0 = Clock::now();
        pass();
        passTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());

        // The same reads without the window: what the pass costs above its transactions.
        t0 = Clock::now();
        for (const auto& r : log) {
            modbus_rd(1, r.start, r.count);
            for (uint32_t k = 0; k < r.count; ++k) (void)modbus_var(k);
        }
        bareTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(passTimes.begin(), passTimes.end());
    std::sort(bareTimes.begin(), bareTimes.end());
    out.passMs = passTimes[passTimes.size() / 2];
    out.bareMs = bareTimes[bareTimes.size() / 2];
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    QTemporaryDir folder;
    lq::setProgramFolder(folder.path());
    lq::ScriptedDialogs dialogs;

    std::printf("%-8s %-12s %4s %9s %9s %9s %9s %7s %7s %7s\n", "baud", "pass", "req", "pass ms",
                "bare ms", "wire ms", "reply ms", "/wire", "/reply", "/bare");
    for (unsigned baud : {9600u, 115200u}) {
        hmisim::HmiSim sim;
        seed(sim);
        std::string error;
        if (!sim.start(&error)) {
            std::fprintf(stderr, "simulated HMI: %s\n", error.c_str());
            return 1;
        }
        setenv("RTUWIRE_COM1", sim.path().c_str(), 1);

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
        f->Timer_Timer();  // warm-up: one measurement pass
        f->Timer_Timer();  // and one alarm pass

        const auto print = [baud](const char* name, const Figures& fg) {
            std::printf("%-8u %-12s %4zu %9.2f %9.2f %9.2f %9.2f %7.3f %7.3f %7.3f\n", baud, name,
                        fg.requests, fg.passMs, fg.bareMs, fg.wireMs, fg.replyMs,
                        fg.passMs / fg.wireMs, fg.passMs / fg.replyMs, fg.passMs / fg.bareMs);
        };
        for (bool alarm : {false, true}) {
            const Figures fg = measure([f, alarm] { f->Vez = alarm; f->Timer_Timer(); }, sim, baud, reps);
            print(alarm ? "alarm" : "measurement", fg);
        }

        // One tick of each status page (three sets); their own timers stay stopped.
        auto* other = new lq::frmOther(f);
        auto* ad = new lq::frmAD(f);
        auto* info = new lq::frmInfo(f);
        for (lq::Form* page : {static_cast<lq::Form*>(other), static_cast<lq::Form*>(ad),
                               static_cast<lq::Form*>(info)})
            page->load();
        other->Timer1->setEnabled(false);
        ad->Timer1->setEnabled(false);
        info->Timer1->setEnabled(false);
        print("frmOther", measure([other] { other->Timer1_Timer(); }, sim, baud, reps));
        print("frmAD", measure([ad] { ad->Timer1_Timer(); }, sim, baud, reps));
        print("frmInfo", measure([info] { info->Timer1_Timer(); }, sim, baud, reps));
        delete other;
        delete ad;
        delete info;

        f->cmdAtivar_Click();
        delete f;
        sim.stop();
    }
    lq::setProgramFolder(QString());
    return 0;
}

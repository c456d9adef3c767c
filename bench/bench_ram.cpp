// Time of the two memory downloads (ADC buffers and RAM bank of module 1 through the HMI),
// run by the Download button with the real pauses, against the simulated HMI with
// wire-time emulation at 9600 and 115200 baud.
//
//   bench_ram
//
// Printed per download: the time; the replies' wire time (the simulator delays each reply
// by its transmission time, 11 bits a character); the frames' wire time (requests and
// replies); the pauses the download must make (50 ms after every read and channel-selection
// attempt, 1000 ms after the CSV is written and after it is scrambled); the ratio of the time
// to replies + pauses (bar: 1.03), and the requests that failed (bar: none). "slept" is the
// time the system's sleep actually took for the pauses.
#include "downloads/frmDownloadRAM.h"
#include "main/Services.h"
#include "main/frmBancos.h"
#include "platform/ConfigDb.h"
#include "platform/Dialogs.h"
#include "platform/Seams.h"

#include <QApplication>
#include <QThread>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <hmisim/HmiSim.h>
#include <hmisim/Memory.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// The real pause, measured: what the system's sleep adds shows apart.
double g_sleptMs = 0;
void MeasuredSleep(uint32_t ms) {
    const auto t0 = Clock::now();
    QThread::msleep(ms);
    g_sleptMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Figures {
    double ms = 0, replyMs = 0, frameMs = 0, pauseMs = 0, sleptMs = 0;
    size_t requests = 0, failed = 0;
    bool error = false;
};

Figures run(lq::frmDownloadRAM& page, hmisim::HmiSim& sim, unsigned baud, bool adc) {
    (adc ? page.optADC : page.optMedias)->setChecked(true);
    sim.clearLog();
    g_sleptMs = 0;
    const auto t0 = Clock::now();
    page.cmdGerar_Click();
    Figures f;
    f.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    f.sleptMs = g_sleptMs;
    const double msPerChar = 11.0 * 1000.0 / baud;
    for (const auto& r : sim.requests()) {
        ++f.requests;
        f.replyMs += r.reply.size() * msPerChar;
        f.frameMs += (r.raw.size() + r.reply.size()) * msPerChar;
        if (!r.answered || r.exception) ++f.failed;
        const bool read = r.function == 3;
        const bool channel = r.function == 6 && r.start == 205;
        if (read || channel) f.pauseMs += lq::PausaTentativa;
    }
    f.pauseMs += 2 * 1000.0;
    f.error = page.ErrorDownloadRAM || page.ErroArquivo;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QTemporaryDir folder, out;
    lq::setProgramFolder(folder.path());
    lq::ScriptedDialogs dialogs;

    lq::setSleepHook(MeasuredSleep);
    std::printf("%-7s %-5s %4s %10s %10s %10s %10s %10s %7s %6s\n", "baud", "file", "req", "time ms", "replies ms",
                "frames ms", "pauses ms", "slept ms", "ratio", "failed");
    bool ok = true;
    for (unsigned baud : {9600u, 115200u}) {
        hmisim::HmiSim sim;
        auto memory = hmisim::addMemory(sim, {2, 3});
        memory->setControl(1, 0x0060);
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

        auto* page = new lq::frmDownloadRAM(nullptr);
        page->load();
        page->txtCaminho->setText(out.path() + "/");
        for (bool adc : {true, false}) {
            const Figures fg = run(*page, sim, baud, adc);
            const double ratio = fg.ms / (fg.replyMs + fg.pauseMs);
            std::printf("%-7u %-5s %4zu %10.0f %10.0f %10.0f %10.0f %10.0f %7.4f %6zu%s\n", baud,
                        adc ? "ADC" : "bank", fg.requests, fg.ms, fg.replyMs, fg.frameMs, fg.pauseMs, fg.sleptMs,
                        ratio, fg.failed,
                        fg.error ? "  (download error)" : "");
            ok = ok && ratio <= 1.03 && fg.failed == 0 && !fg.error;
        }
        delete page;
        f->cmdAtivar_Click();
        delete f;
        sim.stop();
    }
    lq::setProgramFolder(QString());
    std::printf("%s\n", ok ? "bar met" : "bar NOT met");
    return ok ? 0 : 1;
}

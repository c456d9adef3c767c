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
#include "BenchSupport.h"
#include "downloads/frmDownloadRAM.h"
#include "main/Services.h"

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <hmisim/Memory.h>

#include <cstdio>
#include <cstdlib>

namespace {

using bench::Clock;

struct Figures {
    double ms = 0, replyMs = 0, frameMs = 0, pauseMs = 0, sleptMs = 0;
    size_t requests = 0, failed = 0;
    bool error = false;
};

// One download; `sleep` adds up its pauses as really slept, so that what the system's sleep
// adds shows apart.
Figures run(lq::frmDownloadRAM& page, hmisim::HmiSim& sim, bench::RealSleep& sleep, unsigned baud, bool adc) {
    (adc ? page.optADC : page.optMedias)->setChecked(true);
    sim.clearLog();
    sleep.sleptMs = 0;
    const auto t0 = Clock::now();
    page.cmdGerar_Click();
    Figures f;
    f.ms = bench::ms(Clock::now() - t0);
    f.sleptMs = sleep.sleptMs;
    const double msPerChar = bench::charsMs(1, baud);
    for (const auto& r : sim.requests()) {
        ++f.requests;
        f.replyMs += r.reply.size() * msPerChar;
        f.frameMs += (r.raw.size() + r.reply.size()) * msPerChar;
        if (!r.answered || r.exception) ++f.failed;
        const bool read = r.function == 3 && r.count > 1;  // the control word reads make no pause
        const bool channel = r.function == 6 && r.start == 205;
        if (read || channel) f.pauseMs += lq::PausaTentativa;
    }
    f.pauseMs += 2 * 1000.0;
    f.error = page.Estado.ErrorDownloadRAM || page.Estado.ErroArquivo;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    bench::Session session;
    QTemporaryDir out;

    bench::RealSleep sleep;
    std::printf("%-7s %-5s %4s %10s %10s %10s %10s %10s %7s %6s\n", "baud", "file", "req", "time ms", "replies ms",
                "frames ms", "pauses ms", "slept ms", "ratio", "failed");
    bool ok = true;
    for (unsigned baud : {9600u, 115200u}) {
        hmisim::HmiSim sim;
        auto memory = hmisim::addMemory(sim, {2, 3});
        memory->setControl(1, 0x0060);
        if (!bench::startOnCom1(sim)) return 1;
        lq::frmBancos* f = bench::connectWindow(sim, baud);
        if (!f) return 1;

        auto* page = new lq::frmDownloadRAM(nullptr);
        page->load();
        page->txtCaminho->setText(out.path() + "/");
        for (bool adc : {true, false}) {
            const Figures fg = run(*page, sim, sleep, baud, adc);
            const double ratio = fg.ms / (fg.replyMs + fg.pauseMs);
            std::printf("%-7u %-5s %4zu %10.0f %10.0f %10.0f %10.0f %10.0f %7.4f %6zu%s\n", baud,
                        adc ? "ADC" : "bank", fg.requests, fg.ms, fg.replyMs, fg.frameMs, fg.pauseMs, fg.sleptMs,
                        ratio, fg.failed,
                        fg.error ? "  (download error)" : "");
            ok = ok && ratio <= 1.03 && fg.failed == 0 && !fg.error;
        }
        delete page;
        bench::shutDown(f, sim);
    }
    std::printf("%s\n", ok ? "bar met" : "bar NOT met");
    return ok ? 0 : 1;
}

// Click-to-effect of Disconnect with the three status pages loaded and the device silent:
// the main window connected with the given time-out and retry count, "Other Measurements",
// "Self-Diagnostic" and "Information" loaded and ticking on their own timers, the blink
// running, the event loop real. The device goes silent; at the start of the next tick of
// "Other Measurements" the user clicks Disconnect (queued by the window system, as a click
// waits while the thread is blocked). Printed: the time from the click to the button reading
// "Connect", and the requests sent in between.
//
//   bench_disconnect [timeout ms] [tries]     (defaults 2000 and 5)
#include "BenchSupport.h"
#include "common/SystemInput.h"
#include "main/frmBancos.h"
#include "platform/VbTimer.h"
#include "status/frmAD.h"
#include "status/frmInfo.h"
#include "status/frmOther.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int timeout = argc > 1 ? std::max(100, std::atoi(argv[1])) : 2000;
    const int tries = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    bench::Session session;
    hmisim::HmiSim sim;
    sim.setReg(6, 3);
    if (!bench::startOnCom1(sim)) return 1;

    auto* f = new lq::frmBancos();
    f->load();
    f->show();
    f->txtTimeout->setText(QString::number(timeout));
    f->txtRetry->setText(QString::number(tries));
    f->cmdAtivar_Click();
    if (f->cmdAtivar->text() != "Disconnect") {
        std::fprintf(stderr, "could not connect to the simulated HMI\n");
        return 1;
    }
    auto* other = new lq::frmOther(f);
    auto* ad = new lq::frmAD(f);
    auto* info = new lq::frmInfo(f);
    for (lq::Form* page : {static_cast<lq::Form*>(other), static_cast<lq::Form*>(ad), static_cast<lq::Form*>(info)})
        page->load();

    // A few answered ticks first, then silence.
    const auto warm = bench::Clock::now();
    while (bench::Clock::now() - warm < std::chrono::milliseconds(2500))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    bench::Clock::time_point clicked{};
    size_t requestsAtClick = 0;
    other->Timer1->onTimer([&] {
        if (clicked == bench::Clock::time_point{}) {
            sim.addFault(hmisim::Match{}, hmisim::Fault{hmisim::FaultKind::Silence});
            requestsAtClick = sim.requestCount();
            clicked = bench::Clock::now();
            lqtest::systemClick(f->cmdAtivar);
        }
        other->Timer1_Timer();
    });
    const auto bound = bench::Clock::now() + std::chrono::minutes(10);
    while (f->cmdAtivar->text() != "Connect" && bench::Clock::now() < bound)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double effectMs = bench::ms(bench::Clock::now() - clicked);
    const size_t sent = sim.requestCount() - requestsAtClick;

    std::printf("%-10s %6s %14s %9s\n", "timeout", "tries", "click->effect", "requests");
    std::printf("%-10d %6d %11.0f ms %9zu\n", timeout, tries, effectMs, sent);

    delete other;
    delete ad;
    delete info;
    delete f;
    sim.stop();
    return 0;
}

// hmi-sim: the simulated HMI on a pseudo-terminal. Prints "pty: <path>" first, then serves
// until SIGINT or SIGTERM.
#include <hmisim/Demo.h>
#include <hmisim/HmiSim.h>
#include <hmisim/Trace.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <signal.h>
#include <time.h>

namespace {

void usage(FILE* to)
{
    std::fprintf(to,
                 "usage: hmi-sim [--slave N] [--registers FILE] [--wire-baud N] [--reply-delay MS]\n"
                 "               [--reply-jitter MS] [--demo] [--trace]\n"
                 "  --slave N         slave address (1..247, default 1)\n"
                 "  --registers FILE  seed registers from FILE (lines: register value...)\n"
                 "  --wire-baud N     delay replies by their transmission time at N baud\n"
                 "  --reply-delay MS  send every reply MS milliseconds late, in order (a slow device)\n"
                 "  --reply-jitter MS each reply's delay varies by up to MS either way, in order\n"
                 "  --demo            seed a device with three bushing sets\n"
                 "  --trace           print each request and its reply on standard output\n"
                 "SIGUSR1 with --demo: the device restarts between two requests, losing none (the\n"
                 "modules' memories run again, the HMI serves module 1); prints \"restarted\".\n");
}

// Accepts only a whole decimal number no greater than max. Empty text, trailing characters,
// overflow (errno set) and text starting with '-' are refused, because strtoul would otherwise
// accept a negative number and negate it.
bool number(const char* text, unsigned long max, unsigned long& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text, &end, 10);
    if (errno || *end || v > max || text[0] == '-')
        return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned long slave = 1, wireBaud = 0, replyDelay = 0, replyJitter = 0;
    std::string registers;
    bool demo = false;
    bool trace = false;
    // Each option that takes a value consumes the next argument through ++i, so a value is never
    // read as an option.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--slave") {
            // number accepts 0, so address 0 is refused here on its own.
            if (!number(next, 247, slave) || slave == 0) {
                std::fprintf(stderr, "hmi-sim: --slave needs an address 1..247\n");
                return 2;
            }
            ++i;
        } else if (a == "--registers") {
            if (!next) {
                std::fprintf(stderr, "hmi-sim: --registers needs a file\n");
                return 2;
            }
            registers = next;
            ++i;
        } else if (a == "--wire-baud") {
            if (!number(next, 10000000, wireBaud)) {
                std::fprintf(stderr, "hmi-sim: --wire-baud needs a rate\n");
                return 2;
            }
            ++i;
        } else if (a == "--reply-delay") {
            if (!number(next, 600000, replyDelay)) {
                std::fprintf(stderr, "hmi-sim: --reply-delay needs milliseconds\n");
                return 2;
            }
            ++i;
        } else if (a == "--reply-jitter") {
            if (!number(next, 600000, replyJitter)) {
                std::fprintf(stderr, "hmi-sim: --reply-jitter needs milliseconds\n");
                return 2;
            }
            ++i;
        } else if (a == "--demo") {
            demo = true;
        } else if (a == "--trace") {
            trace = true;
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "hmi-sim: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }

    // Signals are taken synchronously; block them before the slave thread starts.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    sigaddset(&sigs, SIGUSR1);
    // Threads started later inherit this mask, so these signals stay pending for sigtimedwait and
    // reach no other thread.
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

    hmisim::HmiSim sim(static_cast<uint8_t>(slave));
    if (demo)
        hmisim::seedDemo(sim);
    // The file is loaded after the demo seed, so its values land on top of the demo's.
    if (!registers.empty()) {
        std::string error;
        if (!sim.loadRegisters(registers, &error)) {
            std::fprintf(stderr, "hmi-sim: %s\n", error.c_str());
            return 1;
        }
    }
    sim.setWireBaud(static_cast<unsigned>(wireBaud));
    // Jitter is used only together with a delay; --reply-jitter alone adds no fault.
    if (replyDelay > 0) {
        hmisim::Fault late{hmisim::FaultKind::Delay};
        late.ms = static_cast<int>(replyDelay);
        late.jitterMs = static_cast<int>(replyJitter);
        sim.addFault(hmisim::Match{}, late);
    }
    sim.setLogLimit(1000);   // a long run keeps only the latest requests
    if (trace)
        sim.setTraceHook([](const hmisim::Request& rq) {
            // rq.when is an hmisim::Clock time. Its age is subtracted from the current wall clock
            // to print the wall time at which the request arrived.
            const auto age = hmisim::Clock::now() - rq.when;
            const auto at = std::chrono::system_clock::now() -
                            std::chrono::duration_cast<std::chrono::system_clock::duration>(age);
            std::printf("%s\n", hmisim::traceLine(rq, at).c_str());
            std::fflush(stdout);
        });
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "hmi-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("pty: %s\n", sim.path().c_str());
    std::fflush(stdout);

    // sigtimedwait waits at most one second. A timeout returns -1 with EAGAIN, and only that
    // advances the demo by one tick. Example: a SIGUSR1 received after 0.4 s restarts the device
    // but does not tick, and the wait begins again. The first tick passed is 1.
    int tick = 0;
    for (;;) {
        timespec second{1, 0};
        int sig = sigtimedwait(&sigs, nullptr, &second);
        if (sig == SIGINT || sig == SIGTERM)
            break;
        if (sig == SIGUSR1 && demo) {
            hmisim::restartDemo(sim);
            std::printf("restarted\n");
            std::fflush(stdout);
        }
        if (sig < 0 && errno == EAGAIN && demo)
            hmisim::tickDemo(sim, ++tick);
    }
    // Reached only on SIGINT or SIGTERM; the slave thread is stopped before exit.
    sim.stop();
    return 0;
}

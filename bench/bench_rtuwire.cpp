// Round trips of modbus_rd against the simulated HMI over a pty, plain and with the reply's
// wire time emulated. Prints requests per second and the time per transaction above the
// emulated wire time (11 bits a character).
#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using bench::Clock;

struct Row {
    double perSecond = 0;
    double meanUs = 0;
    double wireUs = 0;
    double overMeanUs = 0;
    double overMedianUs = 0;
    double overMaxUs = 0;
    int runs = 0;
    int failures = 0;
};

Row measure(uint32_t count, unsigned wireBaud, double seconds) {
    Row row;
    const double replyBytes = 2.0 * count + 5;
    row.wireUs = wireBaud ? replyBytes * 11 * 1e6 / wireBaud : 0;
    std::vector<double> us;
    for (int i = 0; i < 3; ++i) modbus_rd(1, 0, count);  // warm up
    const auto start = Clock::now();
    while (row.runs < 5 || Clock::now() - start < std::chrono::duration<double>(seconds)) {
        auto t0 = Clock::now();
        if (modbus_rd(1, 0, count) != 1) ++row.failures;
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        ++row.runs;
    }
    double total = std::chrono::duration<double>(Clock::now() - start).count();
    row.perSecond = row.runs / total;
    double sum = 0;
    for (double u : us) sum += u;
    row.meanUs = sum / us.size();
    std::sort(us.begin(), us.end());
    row.overMeanUs = row.meanUs - row.wireUs;
    row.overMedianUs = us[us.size() / 2] - row.wireUs;
    row.overMaxUs = us.back() - row.wireUs;
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    if (seconds <= 0) seconds = 2.0;

    hmisim::HmiSim sim(1);
    if (!bench::startOnCom1(sim)) return 1;
    std::vector<uint16_t> values(102);
    for (size_t i = 0; i < values.size(); ++i) values[i] = uint16_t(i * 257);
    sim.setRegs(0, values);
    if (open_comm(1) != 4) {
        std::fprintf(stderr, "open_comm(1) failed on %s\n", sim.path().c_str());
        return 1;
    }
    // The port's open defaults (interval 1 s): a transaction that waited for quiet after the
    // last byte would show here as a second per request.

    std::printf("modbus_rd round trips over a pty against the simulated HMI (%.1f s a row)\n",
                seconds);
    std::printf("%-10s %5s %8s %10s %11s %11s %12s %12s %11s %5s\n", "wire", "regs", "runs",
                "req/s", "mean us", "wire us", "over mean", "over median", "over max", "fail");
    const unsigned modes[] = {0, 9600, 115200};
    const uint32_t counts[] = {1, 23, 102};
    for (unsigned baud : modes) {
        sim.setWireBaud(baud);
        for (uint32_t count : counts) {
            Row r = measure(count, baud, seconds);
            std::printf("%-10s %5u %8d %10.1f %11.1f %11.1f %12.1f %12.1f %11.1f %5d\n",
                        baud ? std::to_string(baud).c_str() : "plain", count, r.runs,
                        r.perSecond, r.meanUs, r.wireUs, r.overMeanUs, r.overMedianUs,
                        r.overMaxUs, r.failures);
        }
    }
    sim.setWireBaud(0);
    close_comm();
    return 0;
}

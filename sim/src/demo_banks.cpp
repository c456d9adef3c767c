// Demo banks: the reference and calculation banks of the three modules behind 118, with
// plausible values that drift from sample to sample.
#include <hmisim/Banks.h>
#include <hmisim/HmiSim.h>

#include "demo_areas.h"

#include <cmath>

namespace hmisim {

namespace {

// Word 0 sets bit 15 on every 97th sample and bit 14 for calculation banks. Word 1 sets bit 14 on
// every 211th sample. i14 masks values to 14 bits so they never reach these flag bits.
BankRecord demoRecord(int module, bool calc, int sample)
{
    // For module 2 at sample 40, t is 3; the module offset keeps the three modules' waves apart.
    const double t = sample / 40.0 + module;
    // Negative values wrap to two's complement: -12000 is stored as 53536.
    const auto sgn = [](double v) { return uint16_t(int16_t(std::lround(v))); };
    const auto i14 = [](double v) { return uint16_t(std::lround(v) & 0x3FFF); };
    BankWords w;
    w[0] = uint16_t((sample % 97 == 0 ? 0x8000 : 0) | (calc ? 0x4000 : 0) |
                    i14(1200 + 100 * module + 25 * std::sin(t)));
    w[1] = uint16_t((sample % 211 == 0 ? 0x4000 : 0) | i14(1180 + 100 * module + 25 * std::sin(t + 2.1)));
    w[2] = uint16_t(std::lround(1210 + 100 * module + 25 * std::sin(t + 4.2)));
    w[3] = sgn(150 * std::sin(t / 3));
    w[4] = sgn(-120 * std::cos(t / 3));
    w[5] = sgn(12000 + 40 * std::sin(t / 5));
    w[6] = sgn(-12000 + 40 * std::cos(t / 5));
    return bankRecord(w);
}

void seedBanks(HmiSim& sim)
{
    addBankWindows(sim);
    // This fills six banks: reference and calculation for each of modules 1 to 3.
    for (int m = 1; m <= 3; ++m)
        for (bool calc : {false, true})
            fillHmiBank(sim, calc, m, [m, calc](int s) { return demoRecord(m, calc, s); });
}

}  // namespace

extern const DemoArea kDemoBanks = {"banks", seedBanks, {}};

}  // namespace hmisim

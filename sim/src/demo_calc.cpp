// Demo: the intermediate calculation variables of the three modules (62100..62347), served
// through the module selected at 118.
#include "demo_areas.h"
#include "device/Registers.h"

#include <hmisim/Device.h>
#include <hmisim/HmiSim.h>

#include <cmath>
#include <cstdint>

namespace hmisim {

namespace {

constexpr uint16_t kFirst = 62100, kLast = 62347;
constexpr uint16_t kAsoma = 62278, kIsoma = 62281;
constexpr uint16_t kSomaD3 = 62274, kSomaD4 = 62276;
constexpr uint16_t kGapFirst = 62284, kGapLast = 62293;
// I1Med, I2Med, I3Med (x 10^8).
constexpr uint16_t kIMed[3] = {62172, 62174, 62176};

// The high word goes to reg and the low word to reg + 1; -1 becomes 0xFFFF, 0xFFFF.
void setPair(Device& d, uint16_t reg, uint16_t module, int32_t n)
{
    const uint32_t u = uint32_t(n);
    d.setBankValue(reg, module, uint16_t(u >> 16));
    d.setBankValue(uint16_t(reg + 1), module, uint16_t(u & 0xFFFF));
}

void fill(Device& d, int tick)
{
    for (uint16_t m = 1; m <= 3; ++m) {
        const double drift = std::sin(tick / 5.0 + m);
        int index = 0;
        // The first pass writes pairs over all 248 registers of the range, which is 124 pairs. r +
        // 1 <= kLast keeps the last pair inside the range.
        for (uint32_t r = kFirst; r + 1 <= kLast; r += 2, ++index) {
            // Plausible small values, some negative, distinct per module and variable.
            const int32_t sign = index % 5 == 3 ? -1 : 1;
            const int32_t n = sign * int32_t(150000 * m + 23457 * index + std::lround(900 * drift));
            setPair(d, uint16_t(r), m, n);
        }
        // The writes after the loop overwrite registers the loop already set, so they must come
        // after it. kAsoma is a single register, which shifts the pairs that follow it (62279,
        // 62282) by one register off the loop's pairing.
        for (int i = 0; i < 3; ++i)
            setPair(d, kIMed[i], m, int32_t(123456789 + 1000000 * (m - 1) + 137 * i + std::lround(5000 * drift)));
        setPair(d, kSomaD3, m, int32_t(1500 + 10 * m + tick % 7));
        setPair(d, kSomaD4, m, int32_t(2500 + 10 * m + tick % 5));
        // The two single registers and the pairs that follow them (62279, 62282).
        d.setBankValue(kAsoma, m, uint16_t(1200 + m));
        setPair(d, uint16_t(kAsoma + 1), m, int32_t(400 + 3 * m));
        d.setBankValue(kIsoma, m, uint16_t(512 + m));
        setPair(d, uint16_t(kIsoma + 1), m, int32_t(380 + 3 * m));
        // The gap 62284..62293 is zeroed last, overriding the loop's values there.
        for (uint16_t r = kGapFirst; r <= kGapLast; ++r)
            d.setBankValue(r, m, 0);
    }
}

}  // namespace

extern const DemoArea kDemoCalc;
const DemoArea kDemoCalc{
    "calculation variables",
    [](HmiSim& sim) {
        sim.withDevice([](Device& d) {
            // Seeding registers the window on the selector register and fills it for tick 0. Each
            // tick then refills every value, so the drift and the tick % 7 and tick % 5 counters
            // change.
            d.addBankedWindow(kFirst, kLast, lq::RegSelModulo, "JanelaDepurador");
            fill(d, 0);
        });
    },
    [](HmiSim& sim, int tick) { sim.withDevice([tick](Device& d) { fill(d, tick); }); },
};

}  // namespace hmisim

#include <hmisim/Demo.h>
#include <hmisim/HmiSim.h>

#include <cstdint>

namespace hmisim {

namespace {

constexpr uint16_t kRegSets = 6;        // number of bushing sets
constexpr uint16_t kRegReferences = 7;  // per set and position A, B, C, R: capacitance, tangent delta

// Reference of set s (1..3) and position p (0 A, 1 B, 2 C, 3 R).
uint16_t refCapacitance(int s, int p) { return uint16_t(5000 + 200 * (s - 1) + 37 * p); }  // x10 pF
uint16_t refTangent(int s, int p) { return uint16_t(300 + 50 * (s - 1) + 11 * p); }       // x1000 %

}  // namespace

void seedDemo(HmiSim& sim)
{
    sim.setReg(kRegSets, 3);
    for (int s = 1; s <= 3; ++s) {
        for (int p = 0; p < 4; ++p) {
            const uint16_t r = uint16_t(kRegReferences + 8 * (s - 1) + 2 * p);
            sim.setRegs(r, {refCapacitance(s, p), refTangent(s, p)});
        }
    }
}

void tickDemo(HmiSim&, int)
{
    // References are settings and do not drift; measurements that move are added here.
}

}  // namespace hmisim

#include <hmisim/Demo.h>
#include <hmisim/HmiSim.h>

#include "demo_areas.h"
#include "device/Registers.h"

#include <cmath>
#include <cstdint>

namespace hmisim {

namespace {

// Reference of set s (1..3) and position p (0 A, 1 B, 2 C, 3 R).
uint16_t refCapacitance(int s, int p) { return uint16_t(5000 + 200 * (s - 1) + 37 * p); }  // x10 pF
uint16_t refTangent(int s, int p) { return uint16_t(300 + 50 * (s - 1) + 11 * p); }       // x1000 %

// On-line measurements (blocks of 43 registers from 1000, one per set): sets 1 and 2
// monitor, set 3 learns its reference; a few bushings are in alarm.
uint16_t phaseBase(int s, int p) { return uint16_t(lq::RegConj(s) + lq::TamFase * p); }

// Phase status word (bits 0..8) and days to the two trend alarms, per set and phase.
struct DemoPhase { uint16_t status, daysCap, daysTg; };
constexpr DemoPhase kDemoPhases[3][3] = {
    {{0x0000, 180, 240}, {0x0001, 120, 300}, {0x0008, 12, 95}},   // C1FB High, C1FC trend Very High
    {{0x0060, 200, 35}, {0x0000, 365, 365}, {0x0100, 150, 91}},   // C2FA tg Very High + tg trend High, C2FC low leakage
    {{0x0000, 0, 0}, {0x0000, 0, 0}, {0x0000, 0, 0}},             // set 3 learns
};

void writeMeasurements(HmiSim& sim, int tick)
{
    for (int s = 1; s <= 3; ++s) {
        sim.setReg(uint16_t(lq::RegConj(s) + lq::OffStatusConj), s == 3 ? 0x0000 : 0x0008);
        for (int p = 0; p < 3; ++p) {
            const uint16_t base = phaseBase(s, p);
            const DemoPhase& d = kDemoPhases[s - 1][p];
            const double t = tick / 6.0 + 1.3 * (3 * (s - 1) + p);
            // Capacitance a little above its reference, tangent delta around it.
            int cap = refCapacitance(s, p) + 4 + int(std::lround(3 * std::sin(t)));
            int tg = refTangent(s, p) + int(std::lround(6 * std::sin(t * 0.7)));
            if (d.status & 0x0003) cap += 180;  // the capacitance alarm of the demo
            if (d.status & 0x0030) tg += 420;   // the tangent-delta alarm of the demo
            sim.setReg(base, uint16_t(cap));
            sim.setReg(uint16_t(base + 1), uint16_t(tg));
            sim.setReg(uint16_t(base + 4), d.daysCap);
            sim.setReg(uint16_t(base + 6), d.daysTg);
            sim.setReg(uint16_t(base + 10), d.status);
        }
    }
}

// Alarm thresholds: capacitance 3 % and 5 % above its reference, tangent delta twice and
// three times it, trends 14 days; leakage 1.5 mA / 10 s and 3 mA / 20 s, manual mode;
// lower bounds of the tangent-delta thresholds 0.5 % and 1 %.
void writeThresholds(HmiSim& sim)
{
    for (int s = 1; s <= 3; ++s) {
        for (int p = 0; p < 4; ++p) {
            const double cap = refCapacitance(s, p), tg = refTangent(s, p);
            sim.setRegs(uint16_t(33 + 24 * (s - 1) + 6 * p),
                        {uint16_t(std::lround(cap * 1.03)), uint16_t(std::lround(cap * 1.05)),
                         uint16_t(2 * tg), uint16_t(3 * tg), 14, 14});
            sim.setRegs(uint16_t(130 + 16 * (s - 1) + 4 * p), {150, 10, 300, 20});
        }
    }
    sim.setRegs(127, {1, 100, 200});
    sim.setRegs(226, {500, 1000});
}

}  // namespace

void seedDemo(HmiSim& sim)
{
    for (const DemoArea& area : demoAreas())
        if (area.seed)
            area.seed(sim);
    writeMeasurements(sim, 0);
    writeThresholds(sim);
    sim.setReg(lq::RegNumConj, 3);
    for (int s = 1; s <= 3; ++s) {
        for (int p = 0; p < 4; ++p) {
            const uint16_t r = uint16_t(lq::RegValoresIniciais.start(s, p));
            sim.setRegs(r, {refCapacitance(s, p), refTangent(s, p)});
        }
    }
}

void tickDemo(HmiSim& sim, int tick)
{
    // References are settings and do not drift; measurements that move are added here.
    writeMeasurements(sim, tick);
    for (const DemoArea& area : demoAreas())
        if (area.tick)
            area.tick(sim, tick);
}

}  // namespace hmisim

// Demo device, status area: the other measurements of every set, RTD temperatures,
// self-diagnostic words with their memory, and identification (firmware, serial numbers).
#include <hmisim/Device.h>
#include <hmisim/HmiSim.h>

#include "demo_areas.h"
#include "device/Registers.h"

#include <cmath>
#include <cstdint>

namespace hmisim {

namespace {

uint16_t setBase(int s) { return lq::RegConj(s); }

// Memory words: HMI 1148, modules 1149..1151, detailed memory words 1161..1166.
void writeMemoryWords(Device& dev)
{
    const uint16_t mem[] = {0x0004, 0x0012, 0x00A1, 0x01E3};
    for (int i = 0; i < 4; ++i)
        dev.store(uint16_t(1148 + i), mem[i]);
    const uint16_t det[] = {0x0100, 0x0002, 0x0040, 0x0000, 0x0008, 0x1000};
    for (int i = 0; i < 6; ++i)
        dev.store(uint16_t(1161 + i), det[i]);
}

void writeOther(HmiSim& sim, int tick)
{
    for (int s = 1; s <= 3; ++s) {
        const uint16_t b = setBase(s);
        for (int p = 0; p < 3; ++p) {
            const double t = tick / 5.0 + 2.1 * (3 * (s - 1) + p);
            // Phase voltage near 79.7 kV; current 12..25 mA with a slight drift.
            sim.setReg(uint16_t(b + 8 + 11 * p), uint16_t(797 + std::lround(2 * std::sin(t))));
            sim.setReg(uint16_t(b + 9 + 11 * p),
                       uint16_t(1200 + 400 * (s - 1) + 150 * p + std::lround(40 * std::sin(t * 0.8))));
        }
        sim.setRegs(uint16_t(b + 33),
                    {uint16_t(350 + 40 * (s - 1) + std::lround(15 * std::sin(tick / 7.0 + s))),  // x1000 mA
                     uint16_t(1785 + 30 * s),                                                 // sum angle
                     uint16_t(1200 + s + std::lround(2 * std::sin(tick / 9.0))),             // A2 near 120
                     uint16_t(2400 - s + std::lround(2 * std::cos(tick / 9.0))),             // A3 near 240
                     uint16_t(1380 + std::lround(3 * std::sin(tick / 6.0 + s))),             // AB
                     uint16_t(1381 + std::lround(3 * std::sin(tick / 6.0 + s + 1))),         // BC
                     uint16_t(1379 + std::lround(3 * std::sin(tick / 6.0 + s + 2)))});       // CA
    }
}

void seedStatus(HmiSim& sim)
{
    writeOther(sim, 0);
    // Phase configuration: set 1 "ABC", set 2 "RBC" (the spare serves phase A), set 3 "ABC".
    sim.setReg(uint16_t(setBase(1) + 41), 3);
    sim.setReg(uint16_t(setBase(2) + 41), 0);
    sim.setReg(uint16_t(setBase(3) + 41), 3);
    sim.setReg(lq::RegRTD, 3);
    sim.setRegs(lq::RegTempRTD, {245, 198});

    // Identification: firmware 2.05 (HMI), 2.1, 2 and 2; distinct serial numbers.
    sim.setRegs(lq::RegIdentIHM, {205, 12, 345});
    sim.setRegs(lq::RegSNMM, {12, 346, 12, 347, 13, 2});

    // On-line words 0 (the main window keeps "OK"), memory words set.
    sim.setReg(lq::RegAutoDiagIHM, 0);
    sim.withDevice([](Device& dev) {
        for (uint16_t r = lq::RegAutoDiagMM; r < lq::RegAutoDiagMM + 22; ++r)
            dev.store(r, 0);
        dev.store(lq::RegFwMM, 210);
        dev.store(lq::RegFwMM + 1, 200);
        dev.store(lq::RegFwMM + 2, 200);
        writeMemoryWords(dev);

        RegisterRange reset;
        reset.first = reset.last = lq::RegResetMemAutoDiag;
        reset.name = "self-diagnostic memory reset";
        reset.write = [](Device& d, uint16_t, uint16_t value) -> uint8_t {
            if (value == 1) {
                for (uint16_t r = 1148; r <= 1151; ++r)
                    d.store(r, 0);
                for (uint16_t r = 1161; r <= 1166; ++r)
                    d.store(r, 0);
            }
            d.store(lq::RegResetMemAutoDiag, 0);  // a command: reads back 0
            return 0;
        };
        dev.addRange(std::move(reset));
    });
}

}  // namespace

extern const DemoArea kDemoStatus{"status", seedStatus, writeOther};

}  // namespace hmisim

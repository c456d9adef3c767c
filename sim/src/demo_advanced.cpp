// Demo device, advanced settings: output range, RTD inputs, interval, time constant,
// hysteresis, analogue outputs, sampling and bushing exchange, low-leakage alarms, screen
// roll; the recalculation (123) and LOG reset (203) commands.
#include <hmisim/HmiSim.h>

#include "demo_areas.h"

namespace hmisim {

namespace {

void seedAdvanced(HmiSim& sim)
{
    // 0 "4 ... 20 mA", 1 "Both ON" (register 2, the display language, is the language area's),
    // 3 LOG interval 24 h, 4 trend time constant 30 days, 5 low-leakage alarm of set 1 0.5 mA.
    sim.setRegs(0, {4, 3});
    sim.setRegs(3, {24, 30, 5});
    sim.setReg(31, 20);  // relay hysteresis 2 %
    // Output 1 capacitance 450 to 650 pF, output 2 tangent delta 0 to 2 %.
    sim.setRegs(105, {4500, 6500, 0, 2000});
    // Output 1: capacitance of set 1, phases A, B, C; output 2: tangent delta of sets 1
    // and 2, phases A, B, C.
    sim.setRegs(116, {0x80 | 0x20 | 0x07, 0x100 | 0x30 | 0x07});
    // Every set sampling, no bushing exchanged; 123 the command word.
    sim.setRegs(119, {7, 3, 3, 3});
    sim.setRegs(184, {5, 5});  // low-leakage alarms of sets 2 and 3: 0.5 mA
    sim.setReg(204, 1);        // screen roll on
    // Commands are taken and read back 0.
    sim.withDevice([](Device& dev) {
        for (uint16_t reg : {uint16_t(123), uint16_t(203)}) {
            dev.store(reg, 0);
            dev.addRange({reg, reg, nullptr, [](Device&, uint16_t, uint16_t) -> uint8_t { return 0; },
                          reg == 123 ? "recalculate reference" : "reset LOG"});
        }
    });
}

}  // namespace

extern const DemoArea kDemoAdvanced{"advanced", seedAdvanced, nullptr};

}  // namespace hmisim

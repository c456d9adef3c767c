// Demo device, configuration area: display language, relay assignment words and contact
// modes. The clock (179..183) is stored as written.
#include "demo_areas.h"
#include "device/Registers.h"

#include <hmisim/HmiSim.h>

#include <cstdint>

namespace hmisim {

namespace {


// Assignment word bits: 0..2 phases C, B, A; 3..5 sets 3, 2, 1; 7..15 alarm types.
constexpr uint16_t kAllSetsPhases = 0x003F;
constexpr uint16_t kRelayMasks[7] = {
    0x6000 | kAllSetsPhases,  // 1: capacitance High and Very High
    0x0E00 | kAllSetsPhases,  // 2: tangent delta High, Very High and trend
    0x8180 | kAllSetsPhases,  // 3: leakage High, Very High and low leakage
    0x1027,                   // 4: capacitance trend, set 1, phases A, B, C
    0x24BF,                   // 5: every Very High alarm
    0xFF97,                   // 6: every alarm of set 2
    0x0000,                   // 7: nothing
};

void seedConfig(HmiSim& sim)
{
    sim.setReg(lq::RegIdioma, 1);
    sim.setReg(lq::RegModoContato, 5);  // relays 1 and 3 normally closed
    sim.setRegs(lq::RegMascaraRele, {kRelayMasks, kRelayMasks + 7});
}

}  // namespace

extern const DemoArea kDemoConfig{"config", seedConfig, {}};

}  // namespace hmisim

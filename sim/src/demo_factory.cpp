// Demo area: the factory settings (sample counts, compensation, tangent-delta calculation
// parameters per set) and the resets of the HMI and the modules.
#include "demo_areas.h"

#include <hmisim/HmiSim.h>
#include <hmisim/Resets.h>

namespace hmisim {

namespace {

void seedFactory(HmiSim& sim)
{
    sim.setRegs(124, {1, 1, 0});   // compensation of sets 1, 2 on, set 3 off
    sim.setRegs(198, {64, 32});    // samples: tangent delta, capacitance
    sim.setRegs(214, {12, 15, 18});  // Dmax of sets 1..3
    // Xa, Xb, Ya of sets 1..3.
    sim.setRegs(217, {10, 40, 80, 12, 45, 85, 14, 50, 90});
    // A module takes 2 s for its reset (the program waits 5 s); the HMI restarts in 3 s.
    DeviceResets::install(sim, {2000, 3000});
}

}  // namespace

extern const DemoArea kDemoFactory{"factory", seedFactory, {}};

}  // namespace hmisim

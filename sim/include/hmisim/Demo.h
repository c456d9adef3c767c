// A plausible HMI for trying the program without a device (hmi-sim --demo).
#pragma once

namespace hmisim {

class HmiSim;

// Seeds the registers of a device with three bushing sets and their reference values.
void seedDemo(HmiSim& sim);
// Called about once a second by hmi-sim --demo (tick counts from 1) so values drift.
void tickDemo(HmiSim& sim, int tick);

}  // namespace hmisim

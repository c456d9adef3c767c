// A plausible HMI for trying the program without a device (hmi-sim --demo).
#pragma once

namespace hmisim {

class HmiSim;

// Seeds the registers of a device with three bushing sets and their reference values.
void seedDemo(HmiSim& sim);
// Called about once a second by hmi-sim --demo (tick counts from 1) so values drift.
void tickDemo(HmiSim& sim, int tick);
// The demo device restarts between two requests, losing none (hmi-sim --demo on SIGUSR1):
// the modules' memories run again and the HMI serves module 1.
void restartDemo(HmiSim& sim);

}  // namespace hmisim

// The demo device by area. Each area of the device (configuration, status, log, banks,
// memory) seeds its registers and behaviours in its own demo_<area>.cpp and is listed once
// in demo_areas.cpp.
#pragma once

#include <functional>
#include <vector>

namespace hmisim {

class HmiSim;

struct DemoArea {
    const char* name;
    std::function<void(HmiSim&)> seed;            // registers, ranges, write hooks
    std::function<void(HmiSim&, int tick)> tick;  // about once a second; may be empty
};

const std::vector<DemoArea>& demoAreas();

}  // namespace hmisim

// One line of hmi-sim's traffic trace per request: time, slave, function, registers, reply
// and the fault applied.
#pragma once

#include <hmisim/HmiSim.h>

#include <chrono>
#include <string>

namespace hmisim {

// `at` is the wall-clock time of the request; shown as HH:MM:SS.mmm (local time).
std::string traceLine(const Request& rq, std::chrono::system_clock::time_point at);

}  // namespace hmisim

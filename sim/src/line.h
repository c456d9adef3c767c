#pragma once

#include <hmisim/HmiSim.h>

namespace hmisim::detail {

// Speed, stop bits, data bits and parity as the tty behind fd has them now.
bool readLine(int fd, LineSettings& out);

}  // namespace hmisim::detail

// Exported port functions and the empty exported class.
#include "port.h"
#include "rtuwire.h"

using rtuwire::port;

CModbus::CModbus() = default;

CModbus& CModbus::operator=(const CModbus&) { return *this; }

extern "C" {

int32_t open_comm(int32_t number) { return port().open(number); }

int32_t close_comm(void) { return port().close(); }

uint32_t set_baud(uint32_t baud, uint32_t stop) { return port().setBaud(baud, stop) ? 1 : 0; }

// Each constant comes before its multiplier. Ignored with no port held; always 1.
uint32_t set_timeout(uint32_t read_interval, uint32_t read_total_constant,
                     uint32_t read_total_multiplier, uint32_t write_total_constant,
                     uint32_t write_total_multiplier) {
    rtuwire::Timeouts t;
    t.readInterval = read_interval;
    t.readConstant = read_total_constant;
    t.readMultiplier = read_total_multiplier;
    t.writeConstant = write_total_constant;
    t.writeMultiplier = write_total_multiplier;
    port().setTimeouts(t);
    return 1;
}

uint32_t comm_tx(uint32_t byte) {
    port().purgeInput();
    uint8_t b = uint8_t(byte);
    return uint32_t(port().write(&b, 1).written);
}

// 0 when no byte came before the time-outs.
uint8_t read_comm(void) {
    uint8_t b = 0;
    port().read(&b, 1);
    return b;
}

void write_comm(const uint8_t* bytes, uint32_t length) {
    if (bytes) port().write(bytes, length);
}
}

// Modbus RTU master transactions on the one port, and the shared 212-byte buffer.
#include "crc.h"
#include "port.h"
#include "rtuwire.h"

#include <cstring>

using rtuwire::port;

namespace {

uint8_t g_buf[RTUWIRE_BUF_SIZE];  // receive buffer of reads, transmit buffer of frames

// Positions 3..102: register i (0..49) reads 2*i until a reply overwrites it.
void preFill() {
    for (int p = 3; p <= 102; ++p) g_buf[p] = (p % 2) ? 0 : uint8_t(p - 4);
}

void putRequest(uint8_t* req, uint32_t slave, uint8_t function, uint32_t a, uint32_t b) {
    req[0] = uint8_t(slave);
    req[1] = function;
    req[2] = uint8_t(a >> 8);
    req[3] = uint8_t(a);
    req[4] = uint8_t(b >> 8);
    req[5] = uint8_t(b);
    uint16_t crc = rtuwire::modbusCrc(req, 6);
    req[6] = uint8_t(crc);
    req[7] = uint8_t(crc >> 8);
}

// The 8-byte reply of a write: all 8 with a good CRC, their first `compare` bytes `expect`
// (the request's slave, function, register or start and value or count).
struct Echo {
    const uint8_t* expect;
    size_t compare;
};
bool isEcho(const uint8_t* f, size_t n, const void* context) {
    const Echo& e = *static_cast<const Echo*>(context);
    return n == 8 && rtuwire::crcMatches(f, 6) && std::memcmp(f, e.expect, e.compare) == 0;
}

// 1 when the write's reply is its own echo. An exception reply from the addressed slave ends
// the wait at once. The reply is read whatever the write call gave.
uint32_t eightByteReply(const uint8_t* req, size_t length, uint8_t* reply, const uint8_t* expect,
                        size_t compare = 6) {
    const Echo echo{expect, compare};
    rtuwire::Port::Expect e;
    e.want = 8;
    e.slave = compare > 0 ? expect[0] : -1;
    e.function = compare > 1 ? expect[1] : -1;
    e.own = isEcho;
    e.context = &echo;
    e.head = expect;
    e.headLength = compare < 4 ? compare : 4;  // slave, function, start
    const auto x = port().transact(req, length, reply, e, true);
    return x.end == rtuwire::ReadEnd::Complete && isEcho(reply, x.n, &echo) ? 1 : 0;
}

// A function-03 reply of the addressed slave with its byte count and a good CRC.
bool isReadReply(const uint8_t* f, size_t n, const void* context) {
    const uint8_t* req = static_cast<const uint8_t*>(context);
    const size_t count = size_t(req[4]) << 8 | req[5];
    return n == 2 * count + 5 && rtuwire::crcMatches(f, n - 2) && f[0] == req[0] && f[1] == 0x03 &&
           f[2] == uint8_t(2 * count);
}

}  // namespace

extern "C" {

uint32_t modbus_rd(uint32_t slave, uint32_t start, uint32_t count) {
    uint8_t req[8];
    putRequest(req, slave, 0x03, start, count);
    preFill();
    if (count > RTUWIRE_MAX_COUNT) return 2;  // reply would not fit: nothing is sent
    rtuwire::Port::Expect e;
    e.want = 2 * size_t(count) + 5;
    e.slave = req[0];
    e.function = 0x03;
    e.own = isReadReply;
    e.context = req;
    const uint8_t head[3] = {req[0], 0x03, uint8_t(2 * count)};
    e.head = head;
    e.headLength = sizeof head;
    const auto x = port().transact(req, sizeof req, g_buf, e, false);
    if (!x.sent) return 2;
    const size_t n = x.n;
    if (isReadReply(g_buf, n, req)) return 1;
    if (n == 1) return RTUWIRE_RD_ONE_BYTE;
    return uint32_t(n);
}

uint32_t modbus_var(uint32_t index) {
    if (index > RTUWIRE_MAX_INDEX) return 0;
    return uint32_t(g_buf[3 + 2 * index]) << 8 | g_buf[4 + 2 * index];
}

uint32_t modbus_wr(uint32_t slave, uint32_t reg, uint32_t value) {
    uint8_t area[8];
    putRequest(area, slave, 0x06, reg, value);
    if (port().state() != rtuwire::PortState::Held) return 0;
    uint8_t request[8];
    std::memcpy(request, area, sizeof request);
    return eightByteReply(request, sizeof request, area, request);  // the echo of the request
}

uint32_t modbus_store(uint32_t position, uint32_t byte) {
    if (position < RTUWIRE_BUF_SIZE) g_buf[position] = uint8_t(byte);
    return byte;
}

uint32_t modbus_wrb(uint32_t length) {
    if (length > RTUWIRE_MAX_FRAME) return 0;  // no room for the CRC: nothing is touched
    return modbus_buf_wr(g_buf, length);
}

uint32_t modbus_buf_wr(uint8_t* frame, uint32_t length) {
    if (!frame) return 0;
    uint16_t crc = rtuwire::modbusCrc(frame, length);
    frame[length] = uint8_t(crc);
    frame[size_t(length) + 1] = uint8_t(crc >> 8);
    if (port().state() != rtuwire::PortState::Held) return 0;
    // The reply repeats the frame's slave, function, start and count (as far as a frame
    // shorter than six bytes goes).
    uint8_t expect[6] = {};
    const size_t compare = length < 6 ? length : 6;
    std::memcpy(expect, frame, compare);
    uint8_t reply[8] = {};
    return eightByteReply(frame, size_t(length) + 2, reply, expect, compare);
}

uint32_t crc_calc(uint32_t crc, uint32_t word) {
    crc = rtuwire::crcStep(crc, word & 0xFF);
    return rtuwire::crcStep(crc, word >> 8);
}
}

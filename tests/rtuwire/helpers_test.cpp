// CRC, bit and byte helpers, buffer limits and the results with no port held.
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace rtutest;

TEST(RtuHelpers, BitAndByteTable) {
    enum Fn { Test, Set, Clear, Low, High };
    struct Row {
        Fn fn;
        uint32_t value, bit, expected;
    };
    const Row rows[] = {
        {Test, 32768, 15, 1},           {Test, 32767, 15, 0},
        {Test, 1, 32, 1},               {Test, 0x80000000u, 31, 1},
        {Test, 0x80000000u, 63, 1},     {Test, 2, 33, 1},
        {Set, 0, 31, 2147483648u},      {Set, 5, 0, 5},
        {Set, 0, 32, 1},                {Set, 0xFFFFFFFFu, 7, 0xFFFFFFFFu},
        {Clear, 5, 0, 4},               {Clear, 4, 0, 4},
        {Clear, 1, 32, 0},              {Clear, 0xFFFFFFFFu, 31, 0x7FFFFFFFu},
        {Low, 4660, 0, 52},             {Low, 511, 0, 255},
        {Low, 0xFFFFFFFFu, 0, 255},     {High, 4660, 0, 18},
        {High, 74565, 0, 291},          {High, 0xFFFFFFFFu, 0, 0xFFFFFFu},
    };
    for (const Row& r : rows) {
        uint32_t got = 0;
        switch (r.fn) {
        case Test: got = bit_test(r.value, r.bit); break;
        case Set: got = bit_set(r.value, r.bit); break;
        case Clear: got = bit_clear(r.value, r.bit); break;
        case Low: got = low(r.value); break;
        case High: got = high(r.value); break;
        }
        EXPECT_EQ(got, r.expected) << "fn " << r.fn << " value " << r.value << " bit " << r.bit;
    }
}

// One position (3..210) of modbus_buf, through modbus_var.
static uint8_t bufByte(uint32_t position) {
    return position % 2 ? uint8_t(modbus_var((position - 3) / 2) >> 8)
                        : uint8_t(modbus_var((position - 4) / 2));
}

// modbus_wrb with no port held still writes the CRC after the frame: the buffer shows the
// library's CRC of any bytes stored from position 0.
static uint16_t bufferCrc(const std::vector<uint8_t>& bytes) {
    PortReset reset;
    for (size_t i = 0; i < bytes.size(); ++i) modbus_store(uint32_t(i), bytes[i]);
    EXPECT_EQ(modbus_wrb(uint32_t(bytes.size())), 0u);
    uint32_t at = uint32_t(bytes.size());
    return uint16_t(bufByte(at) | bufByte(at + 1) << 8);
}

TEST(RtuHelpers, Crc16Modbus) {
    EXPECT_EQ(bufferCrc({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0x4B37);
    EXPECT_EQ(bufferCrc({0x01, 0x03, 0x00, 0x06, 0x00, 0x01}), 0x0B64);
    EXPECT_EQ(bufferCrc({0x01, 0x06, 0x00, 0x02, 0x00, 0x01}), 0xCAE9);
    EXPECT_EQ(bufferCrc({0x01, 0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0x12, 0x34}), 0x27AB);

    EXPECT_EQ(crc_calc(0xFFFF, 0x0102), 0x10C1u);
    // Chained over words from 0xFFFF it equals the CRC of the words' bytes, low byte first.
    const uint16_t words[] = {0x3231, 0x3433, 0x3635, 0x3837, 0xBEEF, 0x0000, 0xFFFF, 0x8001};
    uint32_t crc = 0xFFFF;
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        crc = crc_calc(crc, w);
        bytes.push_back(uint8_t(w));
        bytes.push_back(uint8_t(w >> 8));
    }
    EXPECT_EQ(crc, bufferCrc(bytes));
    EXPECT_LE(crc, 0xFFFFu);
}

// Values beyond the 212 bytes never reach memory outside them (the sanitizer build checks).
TEST(RtuHelpers, BufferLimits) {
    PortReset reset;
    EXPECT_EQ(modbus_store(5, 0x1234), 0x1234u);
    EXPECT_EQ(bufByte(5), 0x34);
    EXPECT_EQ(modbus_store(211, 0xA5), 0xA5u);
    EXPECT_EQ(modbus_store(210, 0x5A), 0x5Au);
    EXPECT_EQ(modbus_store(209, 0x77), 0x77u);
    EXPECT_EQ(modbus_var(103), 0x775Au);  // positions 209 and 210: the last index

    // Beyond the buffer: not stored, the argument still comes back; var gives 0.
    for (uint32_t pos : {212u, 213u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        EXPECT_EQ(modbus_store(pos, 0xDEADBEEF), 0xDEADBEEFu) << pos;
    for (uint32_t idx : {104u, 105u, 0x7FFFFFFEu, 0xFFFFFFFFu}) EXPECT_EQ(modbus_var(idx), 0u) << idx;

    // modbus_wrb: 210 is the longest frame (CRC at 210 and 211); longer ones touch nothing.
    for (uint32_t p = 0; p < 212; ++p) modbus_store(p, 0x11);
    EXPECT_EQ(modbus_wrb(211), 0u);
    EXPECT_EQ(modbus_wrb(0xFFFFFFFEu), 0u);
    EXPECT_EQ(modbus_wrb(0xFFFFFFFFu), 0u);
    EXPECT_EQ(bufByte(209), 0x11);
    EXPECT_EQ(bufByte(210), 0x11);
    EXPECT_EQ(modbus_wrb(210), 0u);  // no port: 0, after the CRC was written
    uint32_t crc = 0xFFFF;
    for (int i = 0; i < 105; ++i) crc = crc_calc(crc, 0x1111);
    EXPECT_EQ(bufByte(209), 0x11);
    EXPECT_EQ(bufByte(210), crc & 0xFF);

    // A count whose reply does not fit is refused like a failed send, after the pre-fill.
    for (uint32_t p = 0; p < 212; ++p) modbus_store(p, 0x11);
    for (uint32_t count : {104u, 0x10001u, 0x7FFFFFFFu, 0xFFFFFFFFu}) EXPECT_EQ(modbus_rd(1, 0, count), 2u);
    EXPECT_EQ(modbus_var(49), 98u);
    EXPECT_EQ(modbus_var(50), 0x1111u);
}

// With no port held every call fails at once with the results callers know.
TEST(RtuHelpers, NoPortHeld) {
    PortReset reset;
    for (uint32_t p = 0; p < 212; ++p) modbus_store(p, 0xEE);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(close_comm(), 0);
    EXPECT_EQ(close_comm(), 0);
    EXPECT_EQ(set_baud(9600, 2), 0u);
    EXPECT_EQ(set_timeout(10, 20, 30, 40, 50), 1u);
    EXPECT_EQ(comm_tx(0x55), 0u);
    EXPECT_EQ(read_comm(), 0u);
    const uint8_t raw[] = {1, 2, 3};
    write_comm(raw, sizeof raw);
    write_comm(nullptr, 5);

    EXPECT_EQ(modbus_rd(1, 0, 10), 2u);
    for (uint32_t i = 0; i < 50; ++i) EXPECT_EQ(modbus_var(i), 2 * i) << i;  // the pre-fill
    EXPECT_EQ(modbus_var(50), 0xEEEEu);                                     // older contents

    std::vector<uint32_t> before;
    for (uint32_t i = 0; i <= 103; ++i) before.push_back(modbus_var(i));
    EXPECT_EQ(modbus_wr(1, 2, 1), 0u);
    for (uint32_t i = 0; i <= 103; ++i) EXPECT_EQ(modbus_var(i), before[i]);  // left alone

    const uint8_t frame[] = {0x01, 0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0x12, 0x34};
    for (uint32_t i = 0; i < sizeof frame; ++i) modbus_store(i, frame[i]);
    EXPECT_EQ(modbus_wrb(9), 0u);
    EXPECT_EQ(modbus_var(3), 0xAB27u);  // CRC written at 9 and 10 all the same

    uint8_t own[11] = {0x01, 0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0x12, 0x34, 0, 0};
    EXPECT_EQ(modbus_buf_wr(own, 9), 0u);
    EXPECT_EQ(own[9], 0xAB);
    EXPECT_EQ(own[10], 0x27);
    EXPECT_EQ(modbus_buf_wr(nullptr, 9), 0u);

    for (int n : {0, 21, -1, 1000}) EXPECT_EQ(open_comm(n), 2) << n;
    EXPECT_LT(since(t0).count(), 2000);  // nothing waited for a time-out
}

TEST(RtuHelpers, EmptyClassExported) {
    CModbus a;
    CModbus b;
    EXPECT_EQ(&(a = b), &a);
}

extern "C" uint32_t rtuwire_from_c(void);

// The header compiles as C99 and its functions link from C.
TEST(RtuHelpers, UsableFromC) {
    PortReset reset;
    EXPECT_EQ(rtuwire_from_c(), 2u + 8u + 0x34u + 0x12u + 0x100u);
}

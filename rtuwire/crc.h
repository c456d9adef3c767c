// CRC-16/MODBUS (reflected 0xA001, initial 0xFFFF, no final XOR), bit by bit.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rtuwire {

// One byte step on a running CRC; `crc` is not masked, as crc_calc needs.
constexpr uint32_t crcStep(uint32_t crc, uint32_t byte) {
    crc ^= byte;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    return crc;
}

constexpr uint16_t modbusCrc(const uint8_t* bytes, size_t length) {
    uint32_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) crc = crcStep(crc, bytes[i]);
    return uint16_t(crc);
}

// True when bytes [length, length+1] hold the CRC of the first `length` bytes, low first.
constexpr bool crcMatches(const uint8_t* bytes, size_t length) {
    uint16_t crc = modbusCrc(bytes, length);
    return bytes[length] == (crc & 0xFF) && bytes[length + 1] == (crc >> 8);
}

}  // namespace rtuwire

// The HMI's event LOG: records back to back in the window from 45002, as the HMI writes
// them (header, Num_Var body words, CRC), and the end mark after the last one.
#pragma once

#include "device/Registers.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace hmisim {

class HmiSim;

constexpr uint16_t kLogFirst = lq::RegJanelaLOG;
constexpr uint16_t kLogLast = 61440;  // the furthest a body read reaches

struct LogEntry {
    uint8_t day = 1, month = 1, year = 24;
    uint8_t hour = 0, minute = 0, second = 0;
    uint16_t reason = 0;              // header word 3
    std::vector<uint16_t> body;       // Num_Var words
    std::optional<uint16_t> numVar;   // header word 4 when it should differ from body.size()
    std::optional<uint16_t> crc;      // a CRC word of its own instead of the computed one
    bool spoilCrc = false;            // the computed CRC with its low bit flipped
};

// CRC-16/MODBUS from 0xFFFF over words fed low byte first.
uint16_t logCrc(const std::vector<uint16_t>& words);
// Header, body and CRC word of an entry.
std::vector<uint16_t> logWords(const LogEntry& e);
// Writes the entry at register `at`; returns the register after its CRC word.
uint32_t writeLogEntry(HmiSim& sim, uint32_t at, const LogEntry& e);
// Writes the end of the LOG at `at`: a header word 0 of 0xFFFF (erased) or 0x0000.
void writeLogEnd(HmiSim& sim, uint32_t at, uint16_t mark = 0xFFFF);

// A body of `modules` blocks (21 words each) and the HMI's three words (error word,
// RTD A, RTD B), Num_Var = 21 x modules + 3; block words from `block`.
std::vector<uint16_t> logBody(int modules, const std::vector<uint16_t>& block,
                              const std::vector<uint16_t>& hmi = {0, 250, 250});

}  // namespace hmisim

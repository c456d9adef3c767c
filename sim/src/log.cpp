/*
 * Turns log entries into register words and stores them. logWords packs day/month, year/hour and
 * minute/second into byte pairs, then the reason, the variable count, the body and a CRC.
 * writeLogEntry writes those words from a start address and returns the address after them.
 * writeLogEnd writes five copies of a mark. logBody pads or cuts each module block to 21 words and
 * appends the HMI words.
 */
#include <hmisim/HmiSim.h>
#include <hmisim/Log.h>

namespace hmisim {

// CRC-16 with the reflected polynomial 0xA001 and start value 0xFFFF, fed the low byte of each
// word before its high byte.
uint16_t logCrc(const std::vector<uint16_t>& words)
{
    uint16_t crc = 0xFFFF;
    for (uint16_t w : words) {
        for (uint8_t b : {uint8_t(w & 0xFF), uint8_t(w >> 8)}) {
            crc ^= b;
            for (int i = 0; i < 8; ++i)
                crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
        }
    }
    return crc;
}

std::vector<uint16_t> logWords(const LogEntry& e)
{
    std::vector<uint16_t> w = {
        uint16_t(e.day << 8 | e.month), uint16_t(e.year << 8 | e.hour),
        uint16_t(e.minute << 8 | e.second), e.reason,
        e.numVar ? *e.numVar : uint16_t(e.body.size())};
    w.insert(w.end(), e.body.begin(), e.body.end());
    // A preset crc replaces the computed one; spoilCrc then flips its lowest bit so the stored
    // check fails.
    uint16_t crc = e.crc ? *e.crc : logCrc(w);
    if (e.spoilCrc)
        crc ^= 1;
    w.push_back(crc);
    return w;
}

uint32_t writeLogEntry(HmiSim& sim, uint32_t at, const LogEntry& e)
{
    const std::vector<uint16_t> w = logWords(e);
    // Words past 0xFFFF are dropped, but the return value still counts all of them: at 0xFFFE with
    // 10 words, 2 are written and 0x10008 is returned.
    for (size_t i = 0; i < w.size() && at + i <= 0xFFFF; ++i)
        sim.setReg(uint16_t(at + i), w[i]);
    return at + uint32_t(w.size());
}

void writeLogEnd(HmiSim& sim, uint32_t at, uint16_t mark)
{
    for (uint32_t i = 0; i < 5 && at + i <= 0xFFFF; ++i)
        sim.setReg(uint16_t(at + i), mark);
}

std::vector<uint16_t> logBody(int modules, const std::vector<uint16_t>& block,
                              const std::vector<uint16_t>& hmi)
{
    std::vector<uint16_t> body;
    // Every module gets exactly 21 words: a longer block is cut, and a shorter one is followed by
    // zeros.
    for (int m = 0; m < modules; ++m)
        for (size_t k = 0; k < 21; ++k)
            body.push_back(k < block.size() ? block[k] : 0);
    body.insert(body.end(), hmi.begin(), hmi.end());
    return body;
}

}  // namespace hmisim

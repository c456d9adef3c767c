// Fixture of the block writes: the main window connected to the simulated HMI, its poll
// stopped (as a loaded page stops it), the request log cleared, and wire helpers.
#pragma once

#include "common/Harness.h"

#include <hmisim/HmiSim.h>

#include <QLineEdit>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace setwritestest {

// CRC-16/MODBUS, low byte first, appended to the frame.
inline std::vector<uint8_t> WithCrc(std::initializer_list<int> bytes) {
    std::vector<uint8_t> out;
    uint16_t crc = 0xFFFF;
    for (int b : bytes) {
        out.push_back(uint8_t(b));
        crc ^= uint8_t(b);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    out.push_back(uint8_t(crc & 0xFF));
    out.push_back(uint8_t(crc >> 8));
    return out;
}

inline hmisim::Fault badCrc() {
    hmisim::Fault f;
    f.kind = hmisim::FaultKind::BadCrc;
    return f;
}

class SetWritesFixture : public lqtest::Harness {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lqtest::Harness::SetUp());
        ASSERT_NO_FATAL_FAILURE(connect());
        main->Timer->setEnabled(false);
        sim.clearLog();
        dialogs->clear();
    }
    void setRetry(const char* text) { main->txtRetry->setText(QString::fromLatin1(text)); }
    int slave() const { return sim.slave(); }
};

}  // namespace setwritestest

// Fixture of the transaction tests: the simulated HMI (address 1) on COM `com`, opened with
// generous time-outs and one answered read.
#pragma once
#include "support.h"

#include <hmisim/HmiSim.h>

#include <gtest/gtest.h>

#include <string>

namespace rtutest {

// Stores a function-16 frame for one register at position 0 (slave 1); returns its length.
inline uint32_t storeFc16(uint16_t reg, uint16_t value) {
    const uint8_t f[] = {0x01, 0x10, uint8_t(reg >> 8), uint8_t(reg), 0x00, 0x01, 0x02,
                         uint8_t(value >> 8), uint8_t(value)};
    for (uint32_t i = 0; i < sizeof f; ++i) modbus_store(i, f[i]);
    return uint32_t(sizeof f);
}

template <int com>
struct SimLine : ::testing::Test {
    static constexpr int kCom = com;
    PortReset reset;
    hmisim::HmiSim sim{1};

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << error;
        pointCom(kCom, sim.path());
        ASSERT_EQ(open_comm(kCom), 4);
        generous();
        // An answered read first: a late reply that an earlier test's device owed on a pty
        // of the same name is waited out here, not in the test.
        ASSERT_EQ(modbus_rd(1, 0, 1), 1u);
    }
    // Replies come at once; a loaded machine still gets seconds.
    static void generous() { set_timeout(500, 3000, 0, 3000, 0); }
};

}  // namespace rtutest

// Fixture of the transaction tests: the simulated HMI (address 1) on COM `com`, opened with
// generous time-outs and one answered read.
#pragma once
#include "support.h"

#include <hmisim/HmiSim.h>

#include <gtest/gtest.h>

#include <string>

namespace rtutest {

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

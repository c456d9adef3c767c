// The modules' internal memory in the simulated HMI, through the HMI and from the modules,
// over the real library.
#include <hmisim/HmiSim.h>
#include <hmisim/Memory.h>

#include <gtest/gtest.h>

#include "rtuwire.h"

#include <cstdlib>
#include <vector>

using namespace hmisim;

namespace {

// Each test runs the sim with its HMI at address 9 and a memory model for modules 1, 2 and 3,
// reached through the rtuwire library over the sim's pty.
class Memory : public ::testing::Test {
protected:
    void SetUp() override {
        sim.setSlave(9);
        model = addMemory(sim, {1, 2, 3});
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << error;
        // The library finds port 1 through RTUWIRE_COM1, so the variable must be set before
        // open_comm.
        setenv("RTUWIRE_COM1", sim.path().c_str(), 1);
        ASSERT_EQ(open_comm(1), 4);
        set_baud(9600, 2);
        set_timeout(50, 200, 0, 200, 0);
    }
    void TearDown() override {
        close_comm();
        sim.stop();
        unsetenv("RTUWIRE_COM1");
    }
    // Returns an empty vector when the read fails, so the comparison fails; otherwise the count
    // values are fetched one by one with modbus_var.
    std::vector<uint16_t> read(uint8_t slave, uint16_t start, uint16_t count) {
        std::vector<uint16_t> v;
        if (modbus_rd(slave, start, count) != 1) return v;
        for (uint16_t k = 0; k < count; ++k) v.push_back(uint16_t(modbus_var(k)));
        return v;
    }
    HmiSim sim{9};
    std::shared_ptr<MemoryModel> model;
};

// The HMI serves the selected module's windows; each module serves its own; both share
// channel, page and control word.
TEST_F(Memory, TwoViewsOfOneModel) {
    // Register 118 on the HMI selects module 2; register 205 then sets that module's channel to 3,
    // seen both in the model and in the module's own register 31.
    ASSERT_EQ(modbus_wr(9, 118, 2), 1u);
    ASSERT_EQ(modbus_wr(9, 205, 3), 1u);
    EXPECT_EQ(model->channel(2), 3);
    EXPECT_EQ(read(2, 31, 1), std::vector<uint16_t>{3});
    std::vector<uint16_t> adc;
    for (int n = 0; n < 50; ++n) adc.push_back(MemoryModel::adcWord(2, 3, 950 + n));
    // The same 50 samples, 950 to 999 of module 2 channel 3, through the HMI at 63950 and the
    // module at 62950.
    EXPECT_EQ(read(9, 63950, 50), adc);
    EXPECT_EQ(read(2, 62950, 50), adc);

    // Page 72 is set on module 3 directly and reads back from HMI register 206 once 3 is selected.
    ASSERT_EQ(modbus_wr(3, 32, 72), 1u);
    ASSERT_EQ(modbus_wr(9, 118, 3), 1u);
    EXPECT_EQ(read(9, 206, 1), std::vector<uint16_t>{72});
    std::vector<uint16_t> bank;
    // 8 rows of 7 words make the 56 registers of the bank.
    for (int q = 0; q < 8; ++q)
        for (int c = 0; c < 7; ++c) bank.push_back(MemoryModel::bankWord(3, 72, q, c));
    EXPECT_EQ(read(9, 64000, 56), bank);
    EXPECT_EQ(read(3, 63000, 56), bank);

    // A control word written on the HMI while module 3 is selected reads back from module 2's
    // register 30.
    ASSERT_EQ(modbus_wr(9, 209, 0x0043), 1u);
    EXPECT_EQ(read(2, 30, 1), std::vector<uint16_t>{0x0043});
    // Module 1's counter appears at HMI 1040 and at module register 1030.
    model->setCounter(1, 40000);
    EXPECT_EQ(read(9, 1040, 1), std::vector<uint16_t>{40000});
    EXPECT_EQ(read(1, 1030, 1), std::vector<uint16_t>{40000});
    // Out of range: a channel 4 or page 73 is refused, the windows are read only.
    EXPECT_NE(modbus_wr(2, 31, 4), 1u);
    EXPECT_NE(modbus_wr(9, 206, 73), 1u);
    EXPECT_NE(modbus_wr(9, 63000, 1), 1u);
}

TEST_F(Memory, DistinctiveWords) {
    std::vector<uint16_t> seen;
    bool negative13 = false, above = false, max = false, zero = false, tens = false;
    // Three modules, four channels, 625 samples each.
    for (int m = 1; m <= 3; ++m)
        for (int c = 0; c < 4; ++c)
            for (int n = 0; n < 625; ++n) {
                const uint16_t w = MemoryModel::adcWord(m, c, n);
                negative13 |= w >= 4096 && w <= 8191;
                above |= w > 32767 && w != 65535;
                max |= w == 65535;
            }
    EXPECT_TRUE(negative13 && above && max);
    above = max = false;
    // Three modules, 73 pages, 8 rows, 7 columns.
    for (int m = 1; m <= 3; ++m)
        for (int p = 0; p < 73; ++p)
            for (int q = 0; q < 8; ++q)
                for (int c = 0; c < 7; ++c) {
                    const uint16_t w = MemoryModel::bankWord(m, p, q, c);
                    above |= w > 32767;
                    max |= w == 65535;
                    zero |= w == 0;
                    tens |= w % 10 == 0 && w != 0;
                }
    EXPECT_TRUE(above && max && zero && tens);
    // Words must differ by module, channel, page and row.
    EXPECT_NE(MemoryModel::adcWord(1, 0, 0), MemoryModel::adcWord(2, 0, 0));
    EXPECT_NE(MemoryModel::adcWord(1, 0, 0), MemoryModel::adcWord(1, 1, 0));
    EXPECT_NE(MemoryModel::bankWord(1, 3, 2, 1), MemoryModel::bankWord(1, 4, 2, 1));
    EXPECT_NE(MemoryModel::bankWord(1, 3, 2, 1), MemoryModel::bankWord(1, 3, 3, 1));
}

// Running data moves with the ticks; a frozen part keeps still; after a freeze of the bank
// the counter moves once more, on the (delay + 1)-th read.
TEST_F(Memory, FreezeAndCounter) {
    // 65535 wraps to 0 on the next tick.
    model->setCounter(2, 65535);
    model->tick();
    EXPECT_EQ(model->counter(2), 0);
    const uint16_t adc = model->adc(2, 0, 0), bank = model->bank(2, 0, 0, 1);
    model->tick();
    EXPECT_NE(model->adc(2, 0, 0), adc);
    EXPECT_NE(model->bank(2, 0, 0, 1), bank);

    // With a freeze delay of 2, writing 0x0060 to module 2's control word freezes it; the counter
    // holds for two reads and moves on the third.
    model->setFreezeDelay(2);
    ASSERT_EQ(modbus_wr(2, 30, 0x0060), 1u);
    const uint16_t frozenAdc = model->adc(2, 1, 5), frozenBank = model->bank(2, 1, 1, 1);
    const uint16_t count = model->counter(2);
    EXPECT_EQ(read(2, 1030, 1), std::vector<uint16_t>{count});
    // The read through the HMI counts as one of the two.
    EXPECT_EQ(read(9, 1083, 1), std::vector<uint16_t>{count});
    EXPECT_EQ(read(2, 1030, 1), std::vector<uint16_t>{uint16_t(count + 1)});
    // After that step the counter stays put even across a tick, and the frozen ADC and bank words
    // keep still.
    model->tick();
    EXPECT_EQ(read(2, 1030, 1), std::vector<uint16_t>{uint16_t(count + 1)});
    EXPECT_EQ(model->adc(2, 1, 5), frozenAdc);
    EXPECT_EQ(model->bank(2, 1, 1, 1), frozenBank);
}

}  // namespace

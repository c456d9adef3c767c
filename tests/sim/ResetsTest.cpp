// Resets of the HMI and its modules in the simulated device, and faults that end by time.
#include "PtyMaster.h"

#include "device/GuardaReset.h"

#include <hmisim/Demo.h>
#include <hmisim/HmiSim.h>
#include <hmisim/Resets.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace hmisim;
using namespace std::chrono;
using lq::ParGuardaReset;

namespace {

// Each test gets a started simulator, a line opened on its path, and a test clock in clockMs that
// moves only when the test adds to it.
class Resets : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // The line is opened on sim.path() after this, so the simulator must have started first; a
        // failed ASSERT here ends the test before any line exists.
        ASSERT_TRUE(sim.start(&error)) << error;
        line = std::make_unique<PtyMaster>(sim.path());
        ASSERT_TRUE(line->isOpen());
    }
    void install(int moduleMs, int hmiSilentMs = 0)
    {
        // The clock lambda turns clockMs into a Clock time point, so module masks expire only as
        // the test advances clockMs. The returned handle is kept so tests can change the times or
        // count HMI resets later.
        resets = DeviceResets::install(sim, {moduleMs, hmiSilentMs},
                                       [this] { return Clock::time_point(milliseconds(clockMs.load())); });
    }
    std::vector<uint8_t> frame(uint8_t fn, uint16_t reg, uint16_t v)
    {
        // Slave 1, the function code, then register and value high byte first, then withCrc adds
        // the CRC; e.g. reg 229, value 8 gives {1, 6, 0, 229, 0, 8} and the CRC.
        return withCrc({1, fn, uint8_t(reg >> 8), uint8_t(reg), uint8_t(v >> 8), uint8_t(v)});
    }
    bool write(uint16_t reg, uint16_t value)
    {
        const auto req = frame(6, reg, value);
        // A single-register write (function 6) is answered by an echo of the 8-byte request, so a
        // short, different or missing reply gives false.
        return line->transact(req, 8, 500) == req;
    }
    // The register as the master reads it; -1 without an answer.
    int read(uint16_t reg, int timeoutMs = 500)
    {
        // A one-register read reply has 7 bytes: slave, function, byte count, two data bytes and
        // the CRC.
        const auto reply = line->transact(frame(3, reg, 1), 7, timeoutMs);
        if (reply.size() != 7)
            return -1;
        // The data bytes are high byte first, e.g. 0x00, 0x88 gives 136.
        return reply[3] << 8 | reply[4];
    }

    HmiSim sim;
    std::unique_ptr<PtyMaster> line;
    std::atomic<int64_t> clockMs{1000000};
    std::shared_ptr<DeviceResets> resets;
};

TEST_F(Resets, AModuleClearsItsMaskAfterItsTime)
{
    install(2000);
    for (uint16_t k = 1; k <= 3; ++k) {
        const uint16_t reg = lq::RegResetModulo(k);
        ASSERT_TRUE(write(reg, 136));
        EXPECT_EQ(read(reg), 136);
        // 1999 ms after the write the mask still reads back, and the next millisecond clears it,
        // so a mask lasts exactly the module time.
        clockMs += 1999;
        EXPECT_EQ(read(reg), 136);
        clockMs += 1;
        EXPECT_EQ(read(reg), 0);
        EXPECT_EQ(sim.reg(reg), 0);
    }
    // A mask of 0 asks for nothing and stays 0; another module's mask is its own.
    ASSERT_TRUE(write(228, 0));
    // Register 229 holds 8, and 5000 ms is well past the 2000 ms module time, so it is expected to
    // read 0.
    ASSERT_TRUE(write(229, 8));
    clockMs += 5000;
    EXPECT_EQ(read(228), 0);
    EXPECT_EQ(read(229), 0);

    // At once, and never.
    resets->setModuleMs(0);
    // A module time of 0 clears the mask before the very next read.
    ASSERT_TRUE(write(230, 1));
    EXPECT_EQ(read(230), 0);
    // With kNever, even an hour on the test clock leaves the mask in place.
    resets->setModuleMs(DeviceResets::kNever);
    ASSERT_TRUE(write(230, 128));
    clockMs += 3600 * 1000;
    EXPECT_EQ(read(230), 128);
}

TEST_F(Resets, OnlyTheGuardPairInItsOrderResetsAModule)
{
    install(100);
    const uint16_t first = ParGuardaReset::Primeira, second = ParGuardaReset::Segunda;
    struct Case {
        const char* name;
        uint16_t reg;
        std::vector<std::pair<uint16_t, uint16_t>> writes;  // offset from reg, value
        bool resets;
    } cases[] = {
        {"module 1", 231, {{0, first}, {1, second}}, true},
        {"module 2", 233, {{0, first}, {1, second}}, true},
        {"module 3", 235, {{0, first}, {1, second}}, true},
        {"second word first", 233, {{1, second}, {0, first}}, false},
        {"words swapped", 233, {{0, second}, {1, first}}, false},
        {"wrong second word", 233, {{0, first}, {1, uint16_t(second ^ 1)}}, false},
        {"second word alone", 233, {{1, second}}, false},
        {"stray small writes", 233, {{0, 1}, {1, 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three module pairs (231 to 236) are zeroed before each case, so words from an
        // earlier case cannot decide this one.
        sim.setRegs(231, {0, 0, 0, 0, 0, 0});
        for (auto [off, v] : c.writes)
            ASSERT_TRUE(write(uint16_t(c.reg + off), v));
        // 100 ms equals the module time installed above, enough for a pair that did reset to be
        // cleared.
        clockMs += 100;
        const int a = read(c.reg), b = read(uint16_t(c.reg + 1));
        if (c.resets) {
            EXPECT_EQ(a, 0);
            EXPECT_EQ(b, 0);
        } else {
            // As written.
            EXPECT_EQ(a, sim.reg(c.reg));
            // The sum being nonzero shows that the case really wrote something, so matching
            // sim.reg cannot pass as a trivial 0 == 0.
            EXPECT_NE(a + b, 0);
            EXPECT_EQ(b, sim.reg(uint16_t(c.reg + 1)));
        }
    }
}

TEST_F(Resets, TheHmiAnswersItsGuardPairThenHearsNothingForAWhile)
{
    // Module time 0, and an HMI silence of 60 s, longer than the rest of this test runs.
    install(0, 60000);
    sim.setReg(6, 3);
    // A wrong pair: nothing happens.
    ASSERT_TRUE(write(237, ParGuardaReset::Primeira));
    ASSERT_TRUE(write(238, 1));
    EXPECT_EQ(read(6), 3);
    EXPECT_EQ(resets->hmiResets(), 0);

    ASSERT_TRUE(write(237, ParGuardaReset::Primeira));
    // The second word of the right pair is still echoed before the silence begins; afterwards both
    // words read 0.
    ASSERT_TRUE(write(238, ParGuardaReset::Segunda));  // answered
    EXPECT_EQ(resets->hmiResets(), 1);
    EXPECT_EQ(sim.reg(237), 0);
    EXPECT_EQ(sim.reg(238), 0);
    // Restarting: neither reads nor writes are heard.
    EXPECT_EQ(read(6, 100), -1);
    EXPECT_FALSE(write(6, 2));
    EXPECT_EQ(sim.reg(6), 3);
    // This waits until every request counted so far is logged, so back() is the unanswered write
    // to register 6.
    ASSERT_TRUE(sim.waitForRequests(sim.requestCount()));
    EXPECT_FALSE(sim.requests().back().answered);
}

TEST_F(Resets, TheHmiComesBackAfterItsSilence)
{
    install(0, 400);
    sim.setReg(6, 3);
    ASSERT_TRUE(write(237, ParGuardaReset::Primeira));
    ASSERT_TRUE(write(238, ParGuardaReset::Segunda));
    EXPECT_EQ(read(6, 50), -1);
    // Back within a bounded wait (each unanswered read waits its own time-out).
    int got = -1;
    // clockMs is never advanced here, so the HMI comes back after its 400 ms silence by real
    // elapsed time. The 5 s bound allows many 100 ms read attempts.
    const auto end = steady_clock::now() + seconds(5);
    while (got < 0 && steady_clock::now() < end)
        got = read(6, 100);
    EXPECT_EQ(got, 3);
    // No silence configured: answered straight away.
    resets->setHmiSilentMs(0);
    ASSERT_TRUE(write(237, ParGuardaReset::Primeira));
    ASSERT_TRUE(write(238, ParGuardaReset::Segunda));
    EXPECT_EQ(read(6), 3);
    EXPECT_EQ(resets->hmiResets(), 2);
}

TEST_F(Resets, AFaultThatHasEndedIsNotApplied)
{
    sim.setReg(6, 3);
    // An until 1 ms in the past means the fault has already ended, so neither addFault nor
    // faultNext silences the read.
    Fault ended{FaultKind::Silence};
    ended.until = Clock::now() - milliseconds(1);
    sim.addFault(Match{}, ended);
    sim.faultNext(1, ended);
    EXPECT_EQ(read(6), 3);
    Fault later{FaultKind::Silence};
    later.until = Clock::now() + seconds(60);
    sim.addFault(Match{}, later);
    EXPECT_EQ(read(6, 100), -1);
}

TEST(ResetsDemo, FactoryRegistersAndResets)
{
    HmiSim sim;
    seedDemo(sim);
    EXPECT_EQ(sim.regs(124, 3), (std::vector<uint16_t>{1, 1, 0}));
    EXPECT_EQ(sim.regs(198, 2), (std::vector<uint16_t>{64, 32}));
    for (uint16_t r = 214; r <= 225; ++r)
        EXPECT_GT(sim.reg(r), 0) << r;
    // The module resets are in place: a mask does not read back at once (2 s).
    uint16_t v = 0;
    // withDevice works on the device directly, without the line or its framing.
    sim.withDevice([&](Device& d) {
        d.write(229, 8);
        v = d.read(229);
    });
    EXPECT_EQ(v, 8);
}

}  // namespace

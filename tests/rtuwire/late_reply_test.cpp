// Replies that come after their request timed out: never taken for another request.
#include "sim_line.h"

#include <functional>

using namespace rtutest;
using hmisim::Fault;
using hmisim::FaultKind;
using hmisim::Match;

namespace {

struct LateReplies : SimLine<8> {
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SimLine::SetUp());
        // Two blocks of the same length, told apart by their values.
        sim.setRegs(100, {0x1111, 0x1112});
        sim.setRegs(200, {0x2221, 0x2222});
    }
    // Every reply comes `ms` after its request.
    void delayAll(int ms) {
        Fault late{FaultKind::Delay};
        late.ms = ms;
        sim.addFault(Match{}, late);
    }
    // The retry rule of the program: attempts while the result is not 1.
    static uint32_t tries(int n, const std::function<uint32_t()>& request) {
        uint32_t r = 0;
        for (int i = 0; i < n && r != 1; ++i) r = request();
        return r;
    }
    static uint32_t storeFc16(uint16_t reg, uint16_t value) {
        const uint8_t f[] = {0x01, 0x10, uint8_t(reg >> 8), uint8_t(reg), 0x00, 0x01, 0x02,
                             uint8_t(value >> 8), uint8_t(value)};
        for (uint32_t i = 0; i < sizeof f; ++i) modbus_store(i, f[i]);
        return uint32_t(sizeof f);
    }
};

// A device that answers every request 600 ms late against a read time-out of 400 ms: the
// reply of a request that timed out reaches the line (less than one time-out after the
// time-out) while the next one waits. A read of
// another block of the same length never shows the first block's values, with or without
// retries; a retry of the same read may take its own earlier attempt's reply. (A reply
// taken is checked by its values: on a loaded machine one may still come in time.)
TEST_F(LateReplies, AReadNeverTakesTheReplyOfAnotherRead) {
    set_timeout(100, 400, 0, 1000, 0);
    delayAll(600);
    const auto readA = [] { return modbus_rd(1, 100, 2); };
    const auto readB = [] { return modbus_rd(1, 200, 2); };
    const auto isA = [] { return modbus_var(0) == 0x1111u && modbus_var(1) == 0x1112u; };
    const auto isB = [] { return modbus_var(0) == 0x2221u && modbus_var(1) == 0x2222u; };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Times out (its reply comes later), or takes the late reply to the last attempt
        // of the same read.
        if (readA() == 1) {
            EXPECT_TRUE(isA());
        }
        // One attempt of another read: A's late reply is not taken; its own is late too.
        if (readB() == 1) {
            EXPECT_TRUE(isB()) << "B took A's reply";
        }
        // With retries each read succeeds with its own registers.
        ASSERT_EQ(tries(4, readB), 1u);
        EXPECT_TRUE(isB());
        ASSERT_EQ(tries(4, readA), 1u);
        EXPECT_TRUE(isA());
    }
}

// The same for the writes: a late echo of one write never confirms another.
TEST_F(LateReplies, AWriteIsConfirmedOnlyByItsOwnReply) {
    set_timeout(100, 400, 0, 1000, 0);
    delayAll(600);
    struct Row {
        const char* what;
        std::function<uint32_t()> first, second;
    };
    const Row rows[] = {
        {"function 16 after function 16",
         [] { return modbus_wrb(storeFc16(300, 8)); }, [] { return modbus_wrb(storeFc16(300, 9)); }},
        {"function 06 after function 06", [] { return modbus_wr(1, 301, 8); },
         [] { return modbus_wr(1, 301, 9); }},
        {"read after function 16", [] { return modbus_wrb(storeFc16(300, 8)); },
         [] { return modbus_rd(1, 100, 2); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_NE(r.first(), 1u);
        EXPECT_NE(r.second(), 1u);
        // Both reached the device; the late replies are gone before the next test row.
        EXPECT_EQ(tries(4, r.second), 1u);
    }
}

// Where the device answers in time nothing is drained: different requests one after the
// other take no longer than their round trips, with a read time-out (3 s) that a drain would
// add to every request.
TEST_F(LateReplies, NoTimeOutNoDrain) {
    set_timeout(500, 3000, 0, 3000, 0);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(modbus_rd(1, 100, 2), 1u);
        EXPECT_EQ(modbus_var(0), 0x1111u);
        ASSERT_EQ(modbus_rd(1, 200, 2), 1u);
        EXPECT_EQ(modbus_var(0), 0x2221u);
        ASSERT_EQ(modbus_wr(1, 300, uint32_t(i)), 1u);
    }
    EXPECT_LT(since(t0).count(), 3000);

    // Replies 20 ms late, well inside the time-out: still nothing to drain.
    Fault late{FaultKind::Delay};
    late.ms = 20;
    sim.addFault(Match{}, late);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(modbus_rd(1, 100, 2), 1u);
        ASSERT_EQ(modbus_rd(1, 200, 2), 1u);
    }
    EXPECT_LT(since(t0).count(), 3000);
}

// A silent device: the attempts of one read cost one time-out each; the next, different
// read drains one time-out more before its first attempt (not one per attempt); once the
// device answers again, after that one drain nothing more is paid.
TEST_F(LateReplies, ASilentDeviceCostsOneTimeOutMorePerFailedRead) {
    constexpr long kT = 300;
    set_timeout(100, uint32_t(kT), 0, 1000, 0);
    sim.addFault(Match{}, Fault{FaultKind::Silence});

    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(tries(3, [] { return modbus_rd(1, 100, 2); }), 0u);
    long first = since(t0).count();
    EXPECT_GE(first, 3 * kT);
    EXPECT_LT(first, 4 * kT + kT / 2);  // a drain before each retry would be 5 time-outs

    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(tries(3, [] { return modbus_rd(1, 200, 2); }), 0u);
    long second = since(t0).count();
    EXPECT_GE(second, 4 * kT - 20);
    EXPECT_LT(second, 5 * kT + kT / 2);  // a drain before every attempt would be 6 time-outs

    sim.clearFaults();
    t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(modbus_rd(1, 100, 2), 1u);  // drains the last one's time-out first
    EXPECT_GE(since(t0).count(), kT - 20);
    EXPECT_EQ(modbus_var(0), 0x1111u);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(modbus_rd(1, 200, 2), 1u);
        ASSERT_EQ(modbus_rd(1, 100, 2), 1u);
    }
    EXPECT_LT(since(t0).count(), 2 * kT);  // a drain each would be 10 time-outs
}

// A time-out long past leaves nothing to wait for: the same read answered later, then
// another read, pay no drain.
TEST_F(LateReplies, ALongPastTimeOutCostsNothing) {
    constexpr long kT = 300;
    set_timeout(100, uint32_t(kT), 0, 1000, 0);
    sim.faultNext(1, Fault{FaultKind::Silence});
    EXPECT_EQ(modbus_rd(1, 100, 2), 0u);
    ASSERT_TRUE(sim.waitForRequests(2));  // the warm-up read and this one
    // Beyond one time-out after the end of its wait: the device no longer owes a reply.
    const auto past = std::chrono::steady_clock::now() + Ms(kT + 50);
    while (std::chrono::steady_clock::now() < past) usleep(10000);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(modbus_rd(1, 100, 2), 1u);
    ASSERT_EQ(modbus_rd(1, 200, 2), 1u);
    EXPECT_EQ(modbus_var(0), 0x2221u);
    EXPECT_LT(since(t0).count(), kT);
}

// Closing the port and opening it again on the same line keeps the rule: a late reply to a
// request of the last connection is not taken by the first read of the next.
TEST_F(LateReplies, AReconnectDoesNotTakeTheLastConnectionsLateReply) {
    set_timeout(100, 400, 0, 1000, 0);
    delayAll(600);
    EXPECT_NE(modbus_rd(1, 100, 2), 1u);
    ASSERT_EQ(close_comm(), 1);
    ASSERT_EQ(open_comm(kCom), 4);
    set_timeout(100, 1000, 0, 1000, 0);
    sim.clearFaults();
    ASSERT_EQ(modbus_rd(1, 200, 2), 1u);
    EXPECT_EQ(modbus_var(0), 0x2221u);
    EXPECT_EQ(modbus_var(1), 0x2222u);
}

}  // namespace

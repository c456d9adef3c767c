// Line events at the program's line settings (9600 Bd, the wire time emulated, a read wait of
// W), one a row: the attempts of the read it falls on, and that no read ever returns another
// read's words. Two one-register reads alternate, so every reply has the same header.
//
// The bounds allow a loaded machine whose scheduling delays a reply past the device's usual
// time by more than its 30 ms of slack: the line then keeps the counting rules and may drain
// once. What each event costs on a machine that keeps up is measured by bench_noise.
#include "sim_line.h"

#include <functional>

using namespace rtutest;
using hmisim::Fault;
using hmisim::FaultKind;
using Bytes = std::vector<uint8_t>;

namespace {

// Read wait: long beside a loaded machine's scheduling.
constexpr long kW = 1000;

struct Row {
    const char* name;
    int holdMs;                         // every reply held this long (0: at once)
    std::function<Fault()> fault;       // on the first attempt of the first read
    int attempts;                       // that read's attempts (the last one succeeds)
    bool drain;                         // the line is drained before the next request
};

Fault lost() {
    Fault f{FaultKind::Silence};
    f.process = false;  // the device never got the request
    return f;
}
Fault edited(std::function<Bytes(Bytes)> edit, Bytes lead = {}, int ms = 0) {
    Fault f{FaultKind::Edited};
    f.edit = std::move(edit);
    f.lead = std::move(lead);
    f.ms = ms;
    return f;
}
Fault strayAt(size_t k) {
    return edited([k](Bytes b) {
        b.insert(b.begin() + ptrdiff_t(k), 0xEE);
        return b;
    });
}

const Row kRows[] = {
    {"LostRequest", 0, lost, 2, false},
    {"StrayAtHeader0", 0, [] { return strayAt(0); }, 1, false},
    {"StrayAtHeader1", 0, [] { return strayAt(1); }, 2, false},
    {"StrayAtHeader2", 0, [] { return strayAt(2); }, 2, false},
    {"StrayAtHeader3", 0, [] { return strayAt(3); }, 2, false},
    {"TwoHeaderBytesFlipped", 0,
     [] {
         return edited([](Bytes b) {
             b[1] ^= 0x10;
             b[2] ^= 0x01;
             return b;
         });
     },
     2, false},
    {"BytesInsertedIntoAReply", 0,
     [] {
         return edited([](Bytes b) {
             b.insert(b.begin() + 4, {0x55, 0xAA, 0x55});
             return b;
         });
     },
     2, false},
    // Noise in front of a reply held 300 ms, at once behind the request.
    {"HeaderWithABadCrcBeforeALateReply", 300,
     [] { return edited({}, {0x01, 0x03, 0x02, 0x12, 0x34, 0x00, 0x00}, 300); }, 1, false},
    {"ExceptionFrameBeforeALateReply", 300,
     [] { return edited({}, hmisim::withCrc({0x01, 0x83, 0x04}), 300); }, 2, false},
    {"AnotherSlavesFrameBeforeALateReply", 300,
     [] { return edited({}, hmisim::withCrc({0x02, 0x03, 0x02, 0x12, 0x34}), 300); }, 1, true},
};

struct LineEvents : SimLine<12>, testing::WithParamInterface<Row> {
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SimLine::SetUp());
        sim.setRegs(100, {0x1111});
        sim.setRegs(200, {0x2221});
        sim.setWireBaud(9600);
        set_timeout(10000, uint32_t(kW), 1, 1000, 0);  // as the main window sets them
    }
    static uint32_t word(uint16_t start) { return start == 100 ? 0x1111u : 0x2221u; }
    // Replies in time: the device's reply times are known (a hold changed since the last
    // reply takes more of them).
    void warmUp(int reads = 8) {
        for (int i = 0; i < reads; ++i) {
            const uint16_t start = i % 2 ? 200 : 100;
            ASSERT_EQ(modbus_rd(1, start, 1), 1u);
            ASSERT_EQ(modbus_var(0), word(start));
        }
    }
    struct Tried {
        int attempts = 0;
        uint32_t result = 0;
        long ms = 0;
    };
    // The program's retry rule: up to five attempts while the result is not 1.
    static Tried tried(uint16_t start) {
        Tried t;
        const auto t0 = std::chrono::steady_clock::now();
        while (t.attempts < 5 && t.result != 1) {
            t.result = modbus_rd(1, start, 1);
            ++t.attempts;
        }
        t.ms = since(t0).count();
        return t;
    }
};

TEST_P(LineEvents, CostsWhatItSpoilsAndShiftsNoWords) {
    const Row& r = GetParam();
    if (r.holdMs > 0) {
        Fault hold{FaultKind::Delay};
        hold.ms = r.holdMs;
        sim.addFault(hmisim::Match{}, hold);
    }
    ASSERT_NO_FATAL_FAILURE(warmUp(r.holdMs > 0 ? 20 : 8));
    sim.faultNext(1, r.fault());
    const Tried first = tried(100);
    ASSERT_EQ(first.result, 1u);
    EXPECT_EQ(modbus_var(0), 0x1111u);
    EXPECT_GE(first.attempts, r.attempts);
    EXPECT_LE(first.attempts, 2);
    // At most the read wait of the attempt it spoilt and a retry (that retry's own wait on a
    // loaded machine).
    EXPECT_LT(first.ms, 2 * kW + 2 * r.holdMs + kW);
    // The reads after it: each at its first attempt with its own words; after a frame no
    // attempt can have, the first of them waits six read waits of quiet; else at most one
    // drain and a read wait on a loaded machine.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 6; ++i) {
        const uint16_t start = i % 2 ? 100 : 200;
        const auto c0 = std::chrono::steady_clock::now();
        ASSERT_EQ(modbus_rd(1, start, 1), 1u) << "read " << i;
        EXPECT_EQ(modbus_var(0), word(start)) << "read " << i;
        if (i == 0 && r.drain) {
            EXPECT_GE(since(c0).count(), 6 * kW - 20);
        }
    }
    EXPECT_LT(since(t0).count(), 6 * kW + kW + 6 * r.holdMs + kW);
}

INSTANTIATE_TEST_SUITE_P(Rows, LineEvents, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& p) { return std::string(p.param.name); });

// A device that answers one attempt a little more than a read wait late: its reply ends within
// the retry's usual time with nothing behind it and is taken for the retry's (the same read).
// The retry's own reply, held, then comes during the next read of another block: while that
// read is fresh (outside its usual time), or after its first attempt timed out. It is counted
// for the retry, never taken for that read, and the reply behind it is: every read its own
// words, no drain.
TEST_F(LineEvents, ARetrysOwnReplyAfterAReplyTakenAloneIsCountedForIt) {
    const long wait = kW + 7;  // the read wait of a one-register read
    struct Late {
        const char* what;
        int retryHoldMs;
    };
    for (const Late& l : {Late{"into the next read", 400}, Late{"past its first attempt", 1500}}) {
        SCOPED_TRACE(l.what);
        ASSERT_NO_FATAL_FAILURE(warmUp());
        for (const int ms : {int(wait) + 15, l.retryHoldMs}) {
            Fault hold{FaultKind::Delay};
            hold.ms = ms;
            sim.addFault(hmisim::Match{}, hold, 1);
        }
        const Tried first = tried(100);
        ASSERT_EQ(first.result, 1u);
        EXPECT_EQ(modbus_var(0), 0x1111u);
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 6; ++i) {
            const uint16_t start = i % 2 ? 100 : 200;
            const Tried t = tried(start);
            ASSERT_EQ(t.result, 1u) << "read " << i;
            EXPECT_EQ(modbus_var(0), word(start)) << "read " << i;
        }
        // The held reply's wait and the read wait it spans; a drain more on a loaded machine.
        EXPECT_LT(since(t0).count(), l.retryHoldMs + wait + 6 * wait + kW);
        sim.clearFaults();
    }
}

// The device stops answering for 20 s (it gets no request) while the reads go on; the first
// read after it comes back succeeds within two read waits of its return (a drain more on a
// loaded machine), with its own words, and every read after it at its first attempt.
TEST_F(LineEvents, TheFirstReadAfterADropoutWithinTwoReadWaits) {
    ASSERT_NO_FATAL_FAILURE(warmUp());
    Fault gone = lost();
    const auto back = hmisim::Clock::now() + std::chrono::seconds(20);
    gone.until = back;
    sim.addFault(hmisim::Match{}, gone);
    int i = 0;
    for (;; ++i) {
        const uint16_t start = i % 2 ? 200 : 100;
        if (modbus_rd(1, start, 1) == 1) {
            EXPECT_EQ(modbus_var(0), word(start));
            break;
        }
        ASSERT_LT(hmisim::Clock::now(), back + std::chrono::milliseconds(12 * kW));
    }
    const auto at = hmisim::Clock::now();
    EXPECT_GE(at, back);
    EXPECT_LT(at - back, std::chrono::milliseconds(2 * kW + 6 * kW + kW));
    for (int k = 1; k <= 6; ++k) {
        const uint16_t start = (i + k) % 2 ? 200 : 100;
        ASSERT_EQ(modbus_rd(1, start, 1), 1u);
        EXPECT_EQ(modbus_var(0), word(start));
    }
}

}  // namespace

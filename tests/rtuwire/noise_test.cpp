// Noise on the line: bytes that hold no frame are dropped whatever their length, and only bytes
// with a reply's header answer or spoil an attempt; a whole frame no request owes still puts
// the line out of step.
#include "sim_line.h"

#include <functional>

using namespace rtutest;
using hmisim::Fault;
using hmisim::FaultKind;
using Bytes = std::vector<uint8_t>;

namespace {

// Read wait W: a drain waits six of them; noise costs the settle (40 ms) and a round trip.
// W is long enough that a loaded machine never takes a read at full speed for a drain.
constexpr long kW = 500;

struct StrayBytes : SimLine<11> {
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SimLine::SetUp());
        sim.setRegs(100, {0x1111, 0x1112});
        sim.setRegs(200, {0x2221, 0x2222});
        sim.setRegs(300, {0x3331, 0x3332, 0x3333});
        set_timeout(1000, uint32_t(kW), 0, 1000, 0);
        sim.clearLog();
    }
    static bool holds(uint16_t start) {
        const uint32_t w = start == 100 ? 0x1111 : start == 200 ? 0x2221 : 0x3331;
        return modbus_var(0) == w && modbus_var(1) == w + 1;
    }
    // The program's retry rule: attempts while the result is not 1; the attempts made.
    static int tries(int n, const std::function<uint32_t()>& request, uint32_t* result = nullptr) {
        uint32_t r = 0;
        int i = 0;
        while (i < n && r != 1) {
            r = request();
            ++i;
        }
        if (result) *result = r;
        return i;
    }
    // Random noise of `bytes` in `pieces` pieces `gapMs` apart, `ms` after the request
    // (NoiseBefore) or after the reply (NoiseBehind).
    static Fault noise(FaultKind kind, int bytes, int pieces, int gapMs, int ms) {
        Fault f{kind};
        f.bytes = bytes;
        f.pieces = pieces;
        f.gapMs = gapMs;
        f.ms = ms;
        return f;
    }
    // Requests the device received (bytes it dropped as no frame not counted).
    size_t received() const {
        size_t n = 0;
        for (const auto& r : sim.requests()) n += r.valid ? 1 : 0;
        return n;
    }
    // Reads of both blocks in turn, each at its first attempt with its own words, and in less
    // than a read wait all together: nothing is drained.
    void inStep() {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 4; ++i) {
            const uint16_t start = i % 2 ? 200 : 100;
            ASSERT_EQ(modbus_rd(1, start, 2), 1u) << "read " << i;
            EXPECT_TRUE(holds(start)) << "read " << i;
        }
        EXPECT_LT(since(t0).count(), kW);
    }
};

// Bytes on an idle line before a request, nothing owed. Bytes that hold no frame are noise
// whatever their length: dropped, the request goes out within the settle and takes its own
// reply, and the line is in step. A whole exception frame can be a reply: drained as before,
// six read waits of quiet first.
TEST_F(StrayBytes, BytesBeforeARequestAreNoiseUnlessTheyHoldAFrame) {
    const Bytes exception = hmisim::withCrc({0x01, 0x83, 0x02});
    Bytes spoilt = exception;
    spoilt.back() ^= 0x01;
    struct Row {
        const char* what;
        Bytes bytes;
        bool drained;
    };
    const Row rows[] = {
        {"one byte", {0xEE}, false},
        {"four bytes of a reply", {0x01, 0x03, 0x04, 0x22}, false},
        {"six bytes", {0x5A, 0x01, 0x03, 0x04, 0x9C, 0xE1}, false},
        {"eight bytes", {0x13, 0xF0, 0x01, 0x83, 0x44, 0x02, 0x7E, 0x00}, false},
        {"an exception frame with a bad CRC", spoilt, false},
        {"an exception frame", exception, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        sim.noise(r.bytes);
        usleep(100 * 1000);  // across the pty before the request
        sim.clearLog();
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(modbus_rd(1, 200, 2), 1u);
        const long took = since(t0).count();
        EXPECT_TRUE(holds(200));
        EXPECT_EQ(received(), 1u);
        if (r.drained) {
            EXPECT_GE(took, 6 * kW - 20);
        } else {
            EXPECT_LT(took, kW);
        }
        inStep();
    }
}

// Noise that fills a read before a late reply (a device that holds every reply 300 ms, within
// the read wait): the read waits for the bytes with its header and takes its own reply; every
// read after it returns its own words, and nothing is drained.
TEST_F(StrayBytes, NoiseFillingAReadBeforeALateReplyShiftsNoWords) {
    struct Row {
        const char* what;
        int bytes, pieces, gapMs;
    };
    const Row rows[] = {
        {"4 + 4 bytes 40 ms apart", 8, 2, 40},
        {"7 bytes, the reply's length", 7, 1, 0},
        {"8 bytes", 8, 1, 0},
        {"11 bytes", 11, 1, 0},
    };
    const auto word = [](uint16_t start) { return start == 100 ? 0x1111u : start == 200 ? 0x2221u : 0x3331u; };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Fault slow{FaultKind::Delay};
        slow.ms = 300;
        sim.addFault(hmisim::Match{}, slow);
        sim.faultNext(1, noise(FaultKind::NoiseBefore, r.bytes, r.pieces, r.gapMs, 300));
        sim.clearLog();
        const auto t0 = std::chrono::steady_clock::now();
        for (const uint16_t start : {100, 200, 300, 100, 200, 300}) {
            uint32_t result = 0;
            EXPECT_EQ(tries(5, [start] { return modbus_rd(1, start, 1); }, &result), 1) << start;
            ASSERT_EQ(result, 1u) << start;
            EXPECT_EQ(modbus_var(0), word(start)) << start;
        }
        EXPECT_LT(since(t0).count(), 6 * 300 + kW);
        EXPECT_EQ(received(), 6u);
        sim.clearFaults();
        inStep();
    }
}

// Bursts after a reply, landing before or during the next request: a 6-byte burst, a train
// of 4-byte bursts 40 ms apart (the next comes within the settle). Each read goes out at once,
// at its first attempt with its own words, and nothing is drained.
TEST_F(StrayBytes, BurstsAndTrainsCostNoDrain) {
    struct Row {
        const char* what;
        int bytes, pieces, gapMs, afterMs;
    };
    const Row rows[] = {
        {"a 6-byte burst right behind a reply", 6, 1, 0, 0},
        {"a 6-byte burst 2 ms after a reply", 6, 1, 0, 2},
        {"three 4-byte bursts 40 ms apart", 12, 3, 40, 2},
        {"two 4-byte bursts 30 ms apart", 8, 2, 30, 10},
    };
    sim.setWireBaud(9600);  // the reads take the train's time: its bursts come among them
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        sim.faultNext(1, noise(FaultKind::NoiseBehind, r.bytes, r.pieces, r.gapMs, r.afterMs));
        sim.clearLog();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 12; ++i) {
            const uint16_t start = i % 3 == 0 ? 100 : i % 3 == 1 ? 200 : 300;
            ASSERT_EQ(modbus_rd(1, start, 2), 1u) << "read " << i;
            EXPECT_TRUE(holds(start)) << "read " << i;
        }
        EXPECT_LT(since(t0).count(), kW);
        EXPECT_EQ(received(), 12u);
        inStep();
    }
}

// A stray byte right before a reply is skipped within the read: the reply is taken at its first
// attempt (a read, a single write, a frame write), and no drain follows.
TEST_F(StrayBytes, AByteRightBeforeAReplyCostsNothing) {
    struct Row {
        const char* what;
        std::function<uint32_t()> request;
        std::function<bool()> done;
    };
    const Row rows[] = {
        {"read", [] { return modbus_rd(1, 100, 2); }, [] { return holds(100); }},
        {"function 06", [] { return modbus_wr(1, 400, 0x0606); },
         [this] { return sim.reg(400) == 0x0606; }},
        {"function 16", [] { return modbus_wrb(storeFc16(401, 0x1616)); },
         [this] { return sim.reg(401) == 0x1616; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Fault stray{FaultKind::LeadingBytes};
        stray.bytes = 1;
        sim.faultNext(1, stray);
        sim.clearLog();
        const auto t0 = std::chrono::steady_clock::now();
        uint32_t result = 0;
        EXPECT_EQ(tries(5, r.request, &result), 1);
        EXPECT_EQ(result, 1u);
        EXPECT_LT(since(t0).count(), kW);
        EXPECT_TRUE(r.done());
        EXPECT_EQ(received(), 1u);
        inStep();
    }
}

// A stray byte right behind a reply: the reply is taken, the byte is noise before the next
// request, which goes out after the settle.
TEST_F(StrayBytes, AByteRightBehindAReplyIsDroppedBeforeTheNextRequest) {
    Fault stray{FaultKind::ExtraBytes};
    stray.bytes = 1;
    sim.faultNext(1, stray);
    ASSERT_EQ(modbus_rd(1, 100, 2), 1u);
    EXPECT_TRUE(holds(100));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(modbus_rd(1, 200, 2), 1u);
    EXPECT_TRUE(holds(200));
    EXPECT_LT(since(t0).count(), 2 * kW);
    inStep();
}

// A reply short by a byte (the read times out and stays owed), then the retry's reply with a
// bad CRC: while every attempt owed is of this read, that frame is one of its replies spoilt.
// The third attempt takes a reply of its own without a drain; the same read and a read of
// another length follow at their first attempt.
TEST_F(StrayBytes, ALostByteThenASpoiltReplyOfTheSameReadCostAttemptsOnly) {
    sim.faultNext(1, Fault{FaultKind::Short, 8});
    sim.addFault(hmisim::Match{}, Fault{FaultKind::BadCrc}, 1);  // the one after it
    const auto t0 = std::chrono::steady_clock::now();
    uint32_t result = 0;
    EXPECT_EQ(tries(5, [] { return modbus_rd(1, 100, 2); }, &result), 3);
    EXPECT_EQ(result, 1u);
    EXPECT_TRUE(holds(100));
    EXPECT_LT(since(t0).count(), 3 * kW);  // the short reply's wait, no drain
    sim.clearLog();
    ASSERT_EQ(modbus_rd(1, 100, 2), 1u);
    EXPECT_TRUE(holds(100));
    ASSERT_EQ(modbus_rd(1, 300, 3), 1u);
    EXPECT_EQ(modbus_var(2), 0x3333u);
    EXPECT_EQ(received(), 2u);
    inStep();
}

}  // namespace

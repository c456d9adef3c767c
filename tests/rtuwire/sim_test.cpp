// Transactions against the simulated HMI over a pty: frames, reply outcomes, buffer, timing.
#include "sim_line.h"

using namespace rtutest;
using hmisim::Fault;
using hmisim::FaultKind;
using hmisim::Match;
using Bytes = std::vector<uint8_t>;

namespace {

struct RtuSim : SimLine<7> {
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SimLine::SetUp());
        sim.clearLog();
    }
    // For outcomes where the reply never completes.
    static void brief() { set_timeout(100, 400, 0, 3000, 0); }

    Bytes lastRaw() {
        EXPECT_TRUE(sim.waitForRequests(1));
        auto log = sim.requests();
        return log.empty() ? Bytes{} : log.back().raw;
    }
    Bytes lastReply() {
        auto log = sim.requests();
        return log.empty() ? Bytes{} : log.back().reply;
    }
};

}  // namespace

TEST_F(RtuSim, FrameExamples) {
    sim.setReg(6, 3);
    EXPECT_EQ(modbus_rd(1, 6, 1), 1u);
    EXPECT_EQ(lastRaw(), (Bytes{0x01, 0x03, 0x00, 0x06, 0x00, 0x01, 0x64, 0x0B}));
    EXPECT_EQ(lastReply(), (Bytes{0x01, 0x03, 0x02, 0x00, 0x03, 0xF8, 0x45}));
    EXPECT_EQ(modbus_var(0), 3u);

    sim.clearLog();
    EXPECT_EQ(modbus_wr(1, 2, 1), 1u);
    EXPECT_EQ(lastRaw(), (Bytes{0x01, 0x06, 0x00, 0x02, 0x00, 0x01, 0xE9, 0xCA}));
    EXPECT_EQ(sim.reg(2), 1);

    sim.clearLog();
    ASSERT_EQ(storeFc16(0, 0x1234), 9u);
    EXPECT_EQ(modbus_wrb(9), 1u);
    EXPECT_EQ(lastRaw(),
              (Bytes{0x01, 0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0x12, 0x34, 0xAB, 0x27}));
    EXPECT_EQ(lastReply(), (Bytes{0x01, 0x10, 0x00, 0x00, 0x00, 0x01, 0x01, 0xC9}));
    EXPECT_EQ(sim.reg(0), 0x1234);

    // Wide arguments: low 8 bits of the slave, low 16 bits of register and value.
    sim.clearLog();
    EXPECT_EQ(modbus_wr(0x101, 0x10005, 0xABCDEF), 1u);
    EXPECT_EQ(sim.reg(5), 0xCDEF);
    Bytes raw = lastRaw();
    ASSERT_EQ(raw.size(), 8u);
    EXPECT_EQ((Bytes{raw.begin(), raw.begin() + 6}), (Bytes{0x01, 0x06, 0x00, 0x05, 0xCD, 0xEF}));

    // Registers are big-endian, no offset; the largest reply the buffer holds reads whole.
    std::vector<uint16_t> values;
    for (int i = 0; i < 103; ++i) values.push_back(uint16_t(0xA000 + i * 7));
    sim.setRegs(60000, values);
    EXPECT_EQ(modbus_rd(1, 60000, 103), 1u);
    for (uint32_t i = 0; i < 103; ++i) EXPECT_EQ(modbus_var(i), values[i]) << i;
    EXPECT_EQ(modbus_rd(1, 60000, 102), 1u);
    EXPECT_EQ(modbus_var(101), values[101]);
}

TEST_F(RtuSim, ReplyOutcomes) {
    sim.setRegs(100, {0xABCD, 0x1234});
    struct Row {
        const char* what;
        Fault fault;
        uint32_t rd;       // modbus_rd(1, 100, 2): 9 bytes expected
        uint32_t wr;       // modbus_wr
        uint32_t wrb;      // modbus_wrb of a one-register function-16 frame
    };
    auto f = [](FaultKind k, int bytes = 0) {
        Fault x;
        x.kind = k;
        x.bytes = bytes;
        x.slave = 9;
        x.code = 2;
        x.ms = 150;
        return x;
    };
    const Row rows[] = {
        {"nothing", f(FaultKind::Silence), 0, 0, 0},
        {"partial", f(FaultKind::Short, 6), 6, 0, 0},
        {"bytes then a stall", f(FaultKind::Stall, 4), 4, 0, 0},
        {"bad CRC", f(FaultKind::BadCrc), 9, 0, 0},
        {"exception", f(FaultKind::Exception), 5, 0, 0},
        {"two bytes", f(FaultKind::Short, 2), 2, 0, 0},
        {"one byte", f(FaultKind::Short, 1), RTUWIRE_RD_ONE_BYTE, 0, 0},
        {"seven of eight", f(FaultKind::Short, 7), 7, 0, 0},
        {"wrong slave", f(FaultKind::WrongSlave), 9, 0, 0},
        {"extra bytes", f(FaultKind::ExtraBytes, 5), 1, 1, 1},
        {"late but in time", f(FaultKind::Delay), 1, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        bool fails = r.rd != 1;
        // Bytes behind a reply are drained before the next request until the line has been
        // quiet for six read waits: short ones here.
        const bool behind = r.fault.kind == FaultKind::ExtraBytes;
        if (fails || behind)
            brief();
        else
            generous();
        sim.clearLog();
        sim.faultNext(1, r.fault);
        uint32_t rd = modbus_rd(1, 100, 2);
        EXPECT_EQ(rd, r.rd);
        if (fails) {
            EXPECT_NE(rd & 0xFFFF, 1u);  // callers keep the low 16 bits
        }
        // Each fault is taken by its own request before the next is armed.
        ASSERT_TRUE(sim.waitForRequests(1));
        sim.faultNext(1, r.fault);
        EXPECT_EQ(modbus_wr(1, 200, 7), r.wr);
        ASSERT_TRUE(sim.waitForRequests(2));
        sim.faultNext(1, r.fault);
        storeFc16(201, 8);
        EXPECT_EQ(modbus_wrb(9), r.wrb);
        ASSERT_TRUE(sim.waitForRequests(3));
        // Whatever was left on the line, the next transaction starts clean.
        if (!behind) generous();
        EXPECT_EQ(modbus_rd(1, 100, 2), 1u);
        EXPECT_EQ(modbus_var(0), 0xABCDu);
        EXPECT_EQ(modbus_var(1), 0x1234u);
    }
    // One byte: neither the result nor its low 16 bits read as 0, 1 or 2.
    for (uint32_t v : {0u, 1u, 2u}) {
        EXPECT_NE(uint32_t(RTUWIRE_RD_ONE_BYTE), v);
        EXPECT_NE(uint32_t(uint16_t(RTUWIRE_RD_ONE_BYTE)), v);
    }
}

TEST_F(RtuSim, CountZeroAndOtherAddresses) {
    // With count 0 the expected length is 5: an exception reply has it, and is refused.
    sim.faultNext(1, Fault{FaultKind::Exception, 0, 2, 0, 0});
    EXPECT_EQ(modbus_rd(1, 0, 0), 5u);
    // Another address (broadcast included) gets no reply.
    brief();
    EXPECT_EQ(modbus_rd(2, 0, 1), 0u);
    EXPECT_EQ(modbus_wr(0, 0, 1), 0u);
    // An unknown register range: the device's exception reply, 5 bytes.
    EXPECT_EQ(modbus_rd(1, 65535, 2), 5u);
}

// Complete replies with a good CRC that are not the addressed slave's answer to the request
// are refused like a bad CRC.
TEST_F(RtuSim, MalformedRepliesAreRefused) {
    sim.setRegs(100, {0xABCD, 0x1234});
    auto altered = [](int at, int mask) {
        Fault x;
        x.kind = FaultKind::Altered;
        x.bytes = at;
        x.code = mask;
        return x;
    };
    enum Tx { Rd, Wr, Wrb };
    struct Row {
        const char* what;
        Tx tx;
        Fault fault;
        uint32_t result;
    };
    const Row rows[] = {
        {"read: wrong slave", Rd, altered(0, 0x02), 9},
        {"read: wrong function", Rd, altered(1, 0x01), 9},
        {"read: function 04", Rd, altered(1, 0x07), 9},
        {"read: byte count", Rd, altered(2, 0x01), 9},
        {"read: a value", Rd, altered(3, 0x01), 1},  // the values are the device's own
        {"06: wrong slave", Wr, altered(0, 0x02), 0},
        {"06: wrong function", Wr, altered(1, 0x16), 0},
        {"06: echo register high", Wr, altered(2, 0x01), 0},
        {"06: echo register low", Wr, altered(3, 0x01), 0},
        {"06: echo value high", Wr, altered(4, 0x80), 0},
        {"06: echo value low", Wr, altered(5, 0x01), 0},
        {"16: wrong slave", Wrb, altered(0, 0x02), 0},
        {"16: wrong function", Wrb, altered(1, 0x16), 0},
        {"16: start high", Wrb, altered(2, 0x01), 0},
        {"16: start low", Wrb, altered(3, 0x01), 0},
        {"16: count high", Wrb, altered(4, 0x01), 0},
        {"16: count low", Wrb, altered(5, 0x02), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        sim.clearLog();
        sim.faultNext(1, r.fault);
        uint32_t got = 0;
        switch (r.tx) {
        case Rd: got = modbus_rd(1, 100, 2); break;
        case Wr: got = modbus_wr(1, 200, 7); break;
        case Wrb: got = (storeFc16(201, 8), modbus_wrb(9)); break;
        }
        EXPECT_EQ(got, r.result);
        ASSERT_TRUE(sim.waitForRequests(1));
        ASSERT_EQ(sim.requests().back().fault.has_value(), true);
        // The line is fine for the next transaction.
        EXPECT_EQ(modbus_rd(1, 100, 2), 1u);
    }
    // The unaltered replies are taken.
    EXPECT_EQ(modbus_wr(1, 200, 7), 1u);
    EXPECT_EQ((storeFc16(201, 8), modbus_wrb(9)), 1u);
}

// An exception reply of the addressed slave ends the transaction at once, with the result
// of a 5-byte reply.
TEST_F(RtuSim, ExceptionRepliesEndTheWaitAtOnce) {
    const uint32_t kTotal = 1500;  // read time-out: constant, no multiplier
    set_timeout(1000, kTotal, 0, 3000, 0);
    Fault ex{FaultKind::Exception, 0, 2, 0, 0};
    auto timed = [&](auto transaction) {
        sim.clearLog();
        auto t0 = std::chrono::steady_clock::now();
        uint32_t r = transaction();
        long ms = since(t0).count();
        EXPECT_TRUE(sim.waitForRequests(1));
        return std::pair<uint32_t, long>(r, ms);
    };
    long slowest = 0;
    for (int i = 0; i < 3; ++i) {
        sim.faultNext(1, ex);
        auto [rd, rdMs] = timed([] { return modbus_rd(1, 100, 20); });
        EXPECT_EQ(rd, 5u);
        EXPECT_EQ(modbus_var(1), 2u);  // the pre-fill after the five bytes
        sim.faultNext(1, ex);
        auto [wr, wrMs] = timed([] { return modbus_wr(1, 200, 7); });
        EXPECT_EQ(wr, 0u);
        sim.faultNext(1, ex);
        auto [wrb, wrbMs] = timed([] { return (storeFc16(201, 8), modbus_wrb(9)); });
        EXPECT_EQ(wrb, 0u);
        slowest = std::max({slowest, rdMs, wrMs, wrbMs});
    }
    EXPECT_LT(slowest, long(kTotal) / 2);
}

TEST_F(RtuSim, PreFillAfterNoReply) {
    std::vector<uint16_t> values;
    for (int i = 0; i < 60; ++i) values.push_back(uint16_t(0x5000 + i));
    sim.setRegs(300, values);
    ASSERT_EQ(modbus_rd(1, 300, 60), 1u);

    brief();
    sim.clearLog();
    sim.faultNext(1, Fault{FaultKind::Silence});
    EXPECT_EQ(modbus_rd(1, 300, 60), 0u);
    ASSERT_TRUE(sim.waitForRequests(1));
    for (uint32_t i = 0; i < 50; ++i) EXPECT_EQ(modbus_var(i), 2 * i) << i;
    for (uint32_t i = 50; i < 60; ++i) EXPECT_EQ(modbus_var(i), values[i]) << i;  // older reply

    // A partial reply: its bytes where they came, the pre-fill after them.
    sim.faultNext(1, Fault{FaultKind::Short, 4});
    EXPECT_EQ(modbus_rd(1, 300, 60), 4u);
    EXPECT_EQ(modbus_var(0), 0x5000u);  // position 3 from the reply (0x50), 4 pre-filled (0)
    EXPECT_EQ(modbus_var(1), 2u);
}

TEST_F(RtuSim, WritesLeaveTheReplyBuffer) {
    std::vector<uint16_t> values;
    for (int i = 0; i < 20; ++i) values.push_back(uint16_t(0x7700 + i));
    sim.setRegs(400, values);
    ASSERT_EQ(modbus_rd(1, 400, 20), 1u);

    // modbus_wr: its request and reply live elsewhere.
    EXPECT_EQ(modbus_wr(1, 500, 0x4242), 1u);
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(modbus_var(i), values[i]) << i;

    // modbus_wrb: the frame and its CRC over the start of the last reply; the reply elsewhere.
    storeFc16(0, 0x1234);
    EXPECT_EQ(modbus_wrb(9), 1u);
    EXPECT_EQ(modbus_var(0), 0x0000u);  // positions 3, 4: start low, quantity high
    EXPECT_EQ(modbus_var(1), 0x0102u);  // quantity low, byte count
    EXPECT_EQ(modbus_var(2), 0x1234u);  // the value
    EXPECT_EQ(modbus_var(3), 0xAB27u);  // the CRC
    for (uint32_t i = 4; i < 20; ++i) EXPECT_EQ(modbus_var(i), values[i]) << i;

    // modbus_buf_wr: the caller's own area gets the CRC; modbus_buf is untouched.
    uint8_t own[11] = {0x01, 0x10, 0x00, 0x05, 0x00, 0x01, 0x02, 0xBE, 0xEF};
    EXPECT_EQ(modbus_buf_wr(own, 9), 1u);
    EXPECT_EQ(sim.reg(5), 0xBEEF);
    EXPECT_EQ(modbus_var(3), 0xAB27u);
    EXPECT_EQ(modbus_var(4), values[4]);
}

TEST_F(RtuSim, LineAsTheDeviceSeesIt) {
    auto line = sim.lineSettings();
    EXPECT_EQ(line.baud, 9600u);
    EXPECT_EQ(line.stopBits, 2);
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_FALSE(line.parity);

    struct Row {
        uint32_t baud, stop;
        unsigned seenBaud;
        int seenStops;
    };
    const Row rows[] = {{9600, 1, 9600, 1},   {9600, 0, 9600, 2},     {9600, 2, 9600, 2},
                        {56000, 2, 56000, 2}, {115200, 1, 115200, 1}, {4800, 2, 4800, 2}};
    for (const Row& r : rows) {
        ASSERT_EQ(set_baud(r.baud, r.stop), 1u);
        line = sim.lineSettings();
        EXPECT_EQ(line.baud, r.seenBaud);
        EXPECT_EQ(line.stopBits, r.seenStops);
        EXPECT_EQ(line.dataBits, 8);
        EXPECT_FALSE(line.parity);
    }
    EXPECT_EQ(set_baud(0, 2), 0u);
    EXPECT_EQ(sim.lineSettings().baud, 4800u);

    ASSERT_EQ(set_baud(56000, 2), 1u);
    sim.setReg(1, 56);
    EXPECT_EQ(modbus_rd(1, 1, 1), 1u);
    EXPECT_EQ(modbus_var(0), 56u);

    // Closed and opened again: the device is still there, at 9600 8N2.
    EXPECT_EQ(close_comm(), 1);
    EXPECT_EQ(modbus_rd(1, 1, 1), 2u);
    ASSERT_EQ(open_comm(kCom), 4);
    generous();
    EXPECT_EQ(sim.lineSettings().baud, 9600u);
    EXPECT_EQ(modbus_rd(1, 1, 1), 1u);
}

// A reply that completes ends the transaction at once, even with the long open defaults:
// waiting for the read interval (1 s) after the last byte would take 10 s here.
TEST_F(RtuSim, NoIdleWait) {
    ASSERT_EQ(open_comm(0), 4);  // the defaults: interval 1000, totals 2000 x n + 5000
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) ASSERT_EQ(modbus_rd(1, 0, 20), 1u);
    EXPECT_LT(since(t0).count(), 5000);
}

// set_timeout(interval, constant, multiplier, ...) shown by how long reads take that get
// part of their bytes or none. Lower bounds are firm; upper bounds leave room for a loaded
// machine while still telling the arguments apart. Each read starts on a line of its own: the
// bytes a stalled reply left would be drained before the next request.
TEST_F(RtuSim, TimeoutArgumentOrder) {
    auto timed = [&](uint32_t interval, uint32_t constant, uint32_t multiplier, const Fault& fault,
                     uint32_t expectedResult) {
        sim.stop();
        std::string error;
        EXPECT_TRUE(sim.start(&error)) << error;
        pointCom(kCom, sim.path());
        EXPECT_EQ(open_comm(kCom), 4);
        set_timeout(interval, constant, multiplier, 1000, 0);
        sim.faultNext(1, fault);
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(modbus_rd(1, 0, 20), expectedResult);  // 45 bytes expected
        long ms = since(t0).count();
        EXPECT_TRUE(sim.waitForRequests(1));
        return ms;
    };
    const Fault stall{FaultKind::Stall, 10};
    const Fault silence{FaultKind::Silence};

    // Interval: counts after the first byte only.
    long ms = timed(200, 8000, 0, stall, 10);
    EXPECT_GE(ms, 200);
    EXPECT_LT(ms, 4000);  // the total (8 s) did not end it
    ms = timed(200, 0, 0, stall, 10);  // no total bound: the interval alone ends it
    EXPECT_GE(ms, 200);
    EXPECT_LT(ms, 4000);
    ms = timed(100, 1500, 0, silence, 0);
    EXPECT_GE(ms, 1500);  // with no byte the interval never starts
    EXPECT_LT(ms, 6000);

    // The constant: 300 ms; taken as the multiplier it would be 300 x 45 ms.
    ms = timed(0, 300, 0, stall, 10);
    EXPECT_GE(ms, 300);
    EXPECT_LT(ms, 5000);

    // The multiplier: 40 x 45 = 1800 ms; taken as the constant it would be 40 ms.
    ms = timed(0, 0, 40, stall, 10);
    EXPECT_GE(ms, 1800);
    EXPECT_LT(ms, 8000);

    // Both: 20 x 45 + 600 = 1500 ms.
    ms = timed(0, 600, 20, silence, 0);
    EXPECT_GE(ms, 1500);
    EXPECT_LT(ms, 7000);
}

// MAXDWORD interval with no totals returns at once with what is queued; MAXDWORD interval
// and multiplier with a constant returns as soon as a byte is there.
TEST_F(RtuSim, SpecialTimeouts) {
    const uint32_t kMax = 0xFFFFFFFFu;
    set_timeout(kMax, 0, 0, 1000, 0);
    auto t0 = std::chrono::steady_clock::now();
    sim.faultNext(1, Fault{FaultKind::Silence});
    EXPECT_EQ(modbus_rd(1, 0, 1), 0u);
    EXPECT_LT(since(t0).count(), 1000);
    ASSERT_TRUE(sim.waitForRequests(1));  // the device took its fault before the next

    set_timeout(kMax, 1200, kMax, 1000, 0);
    sim.clearLog();
    sim.faultNext(1, Fault{FaultKind::Silence});
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(modbus_rd(1, 0, 1), 0u);
    EXPECT_GE(since(t0).count(), 1200);
    ASSERT_TRUE(sim.waitForRequests(1));

    // A late reply: returns with the bytes there when the first came, long before 1.2 s.
    Fault late{FaultKind::Delay};
    late.ms = 100;
    sim.faultNext(1, late);
    t0 = std::chrono::steady_clock::now();
    uint32_t r = modbus_rd(1, 0, 1);
    EXPECT_TRUE(r == 1 || r == RTUWIRE_RD_ONE_BYTE || (r >= 2 && r < 7)) << r;
    auto ms = since(t0).count();
    EXPECT_GE(ms, 100);
    EXPECT_LT(ms, 1200);
}

// Replies that come after their request timed out: never taken for another request.
#include "sim_line.h"

#include <atomic>
#include <functional>
#include <thread>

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
    // The wire time emulated at 9600 Bd and replies in time until the device's reply times
    // are known: a late reply must then not pass for the reply of the attempt in flight.
    void onAWire() {
        sim.setWireBaud(9600);
        for (int i = 0; i < 8; ++i) ASSERT_EQ(modbus_rd(1, i % 2 ? 200 : 100, 2), 1u);
    }
    // The retry rule of the program: attempts while the result is not 1.
    static uint32_t tries(int n, const std::function<uint32_t()>& request) {
        uint32_t r = 0;
        for (int i = 0; i < n && r != 1; ++i) r = request();
        return r;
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

// The same for the writes: a late echo of one write never confirms another. Function-16
// echoes carry start and count, not values: a second write is confirmed only once its own
// echo has come (the device's reply to it is sent 600 ms after it came in).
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
        sim.clearLog();
        const uint32_t second = r.second();
        const auto back = hmisim::Clock::now();
        if (second == 1) {
            const auto log = sim.requests();
            ASSERT_FALSE(log.empty());
            EXPECT_GE(back, log.front().when + Ms(600)) << "confirmed by the first one's reply";
        }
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

// A silent device: every attempt costs one time-out and nothing more, also for a read after
// another one failed. Once the device answers again, its first reply can be a late one of any
// read owed: it is not taken, and the line is out of step. The next read first drains the
// line until it has been quiet for six read waits, then takes its own reply; after it nothing
// more is paid.
TEST_F(LateReplies, ASilentDeviceCostsItsAttemptsAndOneDrainAfter) {
    constexpr long kT = 300;
    set_timeout(100, uint32_t(kT), 0, 1000, 0);
    sim.addFault(Match{}, Fault{FaultKind::Silence});

    for (uint16_t start : {100, 200}) {
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(tries(3, [start] { return modbus_rd(1, start, 2); }), 0u);
        const long took = since(t0).count();
        EXPECT_GE(took, 3 * kT);
        EXPECT_LT(took, 4 * kT);
    }

    sim.clearFaults();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(modbus_rd(1, 100, 2), 0u);
    EXPECT_GE(since(t0).count(), kT);
    EXPECT_LT(since(t0).count(), 2 * kT);
    // Quiet for six read waits from that read on.
    t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(modbus_rd(1, 200, 2), 1u);
    EXPECT_GE(since(t0).count(), 5 * kT - 20);
    EXPECT_LT(since(t0).count(), 8 * kT);
    EXPECT_EQ(modbus_var(0), 0x2221u);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(modbus_rd(1, 100, 2), 1u);
        ASSERT_EQ(modbus_rd(1, 200, 2), 1u);
    }
    EXPECT_LT(since(t0).count(), 2 * kT);
}

// Attempts owed a reply are forgotten once the line has been quiet for six read waits after
// the last of them: a different read then costs its round trip. A little before, its reply
// can still be the late one: it is not taken, and the line is back in step after a drain.
TEST_F(LateReplies, OwedRepliesAreForgottenAfterSixQuietReadWaits) {
    constexpr long kT = 200;
    set_timeout(100, uint32_t(kT), 0, 1000, 0);
    struct Row {
        int timeOuts;  // of quiet from the time-out's attempt on, as long as it waited
        long moreMs;
        bool forgotten;
    };
    for (const Row& r : {Row{5, 0, false}, Row{6, 50, true}}) {
        SCOPED_TRACE(r.timeOuts);
        sim.faultNext(1, Fault{FaultKind::Silence});
        const auto sent = std::chrono::steady_clock::now();
        EXPECT_EQ(modbus_rd(1, 100, 2), 0u);
        const long waited = since(sent).count();  // a loaded machine may wait past kT
        while (since(sent).count() < r.timeOuts * waited + r.moreMs) usleep(5000);
        const auto t0 = std::chrono::steady_clock::now();
        if (r.forgotten) {
            ASSERT_EQ(modbus_rd(1, 200, 2), 1u);
            EXPECT_EQ(modbus_var(0), 0x2221u);
            EXPECT_LT(since(t0).count(), kT);
        } else {
            EXPECT_EQ(modbus_rd(1, 200, 2), 0u);
        }
        // Nothing owed after either.
        ASSERT_EQ(modbus_rd(1, 100, 2), 1u);
        EXPECT_EQ(modbus_var(0), 0x1111u);
    }
}

// Two reads of the same length alternate against a device that holds every reply a multiple
// of the read wait W (also with a hold that varies by a fifth): no read ever succeeds with
// the other read's words, with one attempt or with three. With replies 1.5 W late, three
// attempts let every read through with its own words.
struct Hold {
    double holdW;
    bool jitter;
    bool wire = false;  // on a wire whose time is emulated, the device's reply times known
};
struct AlternatingReads : LateReplies, testing::WithParamInterface<Hold> {};

TEST_P(AlternatingReads, NeverTakeEachOthersWords) {
    // A read wait well above what a loaded machine's scheduling adds to a reply.
    constexpr int kW = 400;
    set_timeout(1000, uint32_t(kW), 0, 1000, 0);
    const Hold r = GetParam();
    if (r.wire) {
        ASSERT_NO_FATAL_FAILURE(onAWire());
    }
    for (int n : {1, 3}) {
        SCOPED_TRACE(testing::Message() << r.holdW << " W" << (r.jitter ? " jittered" : "")
                                        << ", try " << n);
        Fault late{FaultKind::Delay};
        late.ms = int(r.holdW * kW);
        late.jitterMs = r.jitter ? late.ms / 5 : 0;
        sim.clearFaults();
        sim.addFault(Match{}, late);
        int ok = 0;
        for (int i = 0; i < 4; ++i) {
            const uint16_t start = i % 2 ? 200 : 100;
            if (tries(n, [start] { return modbus_rd(1, start, 2); }) != 1) continue;
            ++ok;
            EXPECT_EQ(modbus_var(0), start == 100 ? 0x1111u : 0x2221u) << "read of " << start;
            EXPECT_EQ(modbus_var(1), start == 100 ? 0x1112u : 0x2222u) << "read of " << start;
        }
        if (r.holdW == 1.5 && !r.jitter && n == 3) {
            EXPECT_EQ(ok, 4);
        }
        sim.clearFaults();
        ASSERT_EQ(tries(10, [] { return modbus_rd(1, 100, 2); }), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Holds, AlternatingReads,
                         testing::Values(Hold{1.5, false}, Hold{2.1, false}, Hold{2.1, true},
                                         Hold{3, false}, Hold{6, false}, Hold{1.5, false, true},
                                         Hold{2.1, false, true}, Hold{2.1, true, true},
                                         Hold{3, false, true}, Hold{6, false, true}),
                         [](const testing::TestParamInfo<Hold>& p) {
                             const int tenths = int(p.param.holdW * 10 + 0.5);
                             return "W" + std::to_string(tenths / 10) + "_" +
                                    std::to_string(tenths % 10) + (p.param.jitter ? "Jittered" : "") +
                                    (p.param.wire ? "OnAWire" : "");
                         });

// A device that stops for a while keeps the requests it receives and then answers them all
// at once: a read in progress never takes a queued reply of another block of its length.
TEST_F(LateReplies, ABurstOfQueuedRepliesIsNeverTakenForAnotherRequests) {
    constexpr int kBlocks = 9, kWords = 7;
    for (int b = 0; b < kBlocks; ++b)
        for (int k = 0; k < kWords; ++k)
            sim.setReg(uint16_t(1000 + 7 * b + k), uint16_t(0x100 * (b + 1) + k));
    set_timeout(1000, 300, 0, 1000, 0);
    // Answers at once for 300 ms, then keeps every request until it resumes 1.5 s later.
    const auto stop = hmisim::Clock::now() + Ms(300);
    Fault stopped{FaultKind::Delay};
    stopped.resume = stop + Ms(1500);
    stopped.until = stopped.resume;
    bool added = false;
    int okAfter = 0;
    const auto end = stopped.resume + Ms(1500);
    for (int i = 0; hmisim::Clock::now() < end; ++i) {
        const int b = i % kBlocks;
        if (!added && hmisim::Clock::now() >= stop) {
            sim.addFault(Match{}, stopped);
            added = true;
        }
        if (tries(3, [b] { return modbus_rd(1, uint32_t(1000 + 7 * b), kWords); }) != 1) continue;
        if (hmisim::Clock::now() > stopped.resume) ++okAfter;
        for (int k = 0; k < kWords; ++k)
            ASSERT_EQ(modbus_var(uint32_t(k)), uint32_t(0x100 * (b + 1) + k)) << "block " << b;
    }
    EXPECT_GT(okAfter, 0);
}

// One device under two names (a link on COM1, its path on COM2) is one device: a read on one
// name never takes the late reply to a read on the other.
TEST_F(LateReplies, TwoNamesOfOneDeviceShareWhatItOwes) {
    TempDir dir;
    const std::string link = dir.path() + "/line";
    ASSERT_EQ(symlink(sim.path().c_str(), link.c_str()), 0);
    pointCom(kCom + 1, link);
    set_timeout(1000, 400, 0, 1000, 0);
    delayAll(600);
    for (int i = 0; i < 6; ++i) {
        const bool a = i % 2 == 0;
        ASSERT_EQ(open_comm(a ? kCom + 1 : kCom), 4);
        set_timeout(1000, 400, 0, 1000, 0);
        if (modbus_rd(1, a ? 100 : 200, 2) == 1) {
            EXPECT_EQ(modbus_var(0), a ? 0x1111u : 0x2221u);
        }
        close_comm();
    }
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

// Set 1 (1008) and set 2 (1051), 34 words each, read in turn as the program polls them; every
// word of a block its own.
struct TwoSets : LateReplies {
    static constexpr uint16_t kSet1 = 1008, kSet2 = 1051, kWords = 34;
    static uint16_t word(uint16_t base, uint16_t k) { return uint16_t(base * 16 + k); }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LateReplies::SetUp());
        for (uint16_t base : {kSet1, kSet2})
            for (uint16_t k = 0; k < kWords; ++k) sim.setReg(uint16_t(base + k), word(base, k));
    }
    static uint32_t read(uint16_t base) { return modbus_rd(1, base, kWords); }
    // True when the reply buffer holds the block at `base`.
    static bool holds(uint16_t base) {
        for (uint16_t k = 0; k < kWords; ++k)
            if (modbus_var(k) != word(base, k)) return false;
        return true;
    }
    struct Tally {
        int ok = 0, wrong = 0;
    };
    // `reads` reads alternating set 1 and set 2, each with up to `n` attempts.
    static Tally alternate(int reads, int n) {
        Tally t;
        for (int i = 0; i < reads; ++i) {
            const uint16_t base = i % 2 ? kSet2 : kSet1;
            if (tries(n, [base] { return read(base); }) != 1) continue;
            ++t.ok;
            if (!holds(base)) ++t.wrong;
        }
        return t;
    }
};

// Replies in order, each held a time drawn from 0.5 to 5 read waits after its request; also
// from a device that takes its requests one at a time (the hold counts from the reply before
// while one is held) and from one that ignores the requests that come while it holds a
// reply. No read succeeds with the other set's words, with one attempt or with three.
enum class Device { InOrder, OneAtATime, Busy };
struct Jitter {
    Device device;
    int tries;
    bool wire = false;  // on a wire whose time is emulated, the device's reply times known
};
struct JitteredHolds : TwoSets, testing::WithParamInterface<Jitter> {};

TEST_P(JitteredHolds, NoReadTakesTheOtherSetsWords) {
    constexpr int kW = 350;
    set_timeout(1000, uint32_t(kW), 0, 1000, 0);
    if (GetParam().wire) {
        sim.setWireBaud(9600);
        const Tally warm = alternate(8, 1);
        ASSERT_EQ(warm.ok, 8);
    }
    Fault late{FaultKind::Delay};
    late.ms = kW * 11 / 4;  // 2.75 W, plus or minus 2.25 W
    late.jitterMs = kW * 9 / 4;
    late.oneAtATime = GetParam().device == Device::OneAtATime;
    late.busy = GetParam().device == Device::Busy;
    sim.addFault(Match{}, late);
    const Tally t = alternate(GetParam().tries == 1 ? 24 : 20, GetParam().tries);
    EXPECT_EQ(t.wrong, 0) << "of " << t.ok;
    // Once the device answers at once and the replies it still held came, at most one read
    // fails (on a reply it cannot count, or one owed to a dropped request); the line is
    // drained before the next, and every read after it succeeds. A device that takes its
    // requests one at a time can hold a queue of many holds: waited for first.
    sim.clearFaults();
    if (const auto held = sim.heldUntil()) {
        ASSERT_LT(*held - hmisim::Clock::now(), std::chrono::seconds(90));
        std::this_thread::sleep_until(*held);
    }
    usleep(6 * kW * 1000);
    const Tally after = alternate(8, 1);
    EXPECT_GE(after.ok, 7);
    EXPECT_EQ(after.wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, JitteredHolds,
                         testing::Values(Jitter{Device::InOrder, 1}, Jitter{Device::InOrder, 3},
                                         Jitter{Device::OneAtATime, 1},
                                         Jitter{Device::OneAtATime, 3}, Jitter{Device::Busy, 1},
                                         Jitter{Device::Busy, 3}, Jitter{Device::InOrder, 1, true},
                                         Jitter{Device::InOrder, 3, true},
                                         Jitter{Device::OneAtATime, 3, true},
                                         Jitter{Device::Busy, 1, true}, Jitter{Device::Busy, 3, true}),
                         [](const testing::TestParamInfo<Jitter>& p) {
                             const Device d = p.param.device;
                             return std::string(d == Device::InOrder      ? "InOrder"
                                                : d == Device::OneAtATime ? "OneAtATime"
                                                                          : "Busy") +
                                    "Try" + std::to_string(p.param.tries) + (p.param.wire ? "OnAWire" : "");
                         });

// Replies 1 and 2 held 560 and 2000 ms against a read wait of 370 ms, every later one at once:
// the first read after them takes none of them for its own, and once they came and the line
// was drained every read succeeds with its own words.
TEST_F(TwoSets, TwoLongHoldsThenAtOnce) {
    set_timeout(1000, 370, 0, 1000, 0);
    for (int ms : {560, 2000}) {
        Fault late{FaultKind::Delay};
        late.ms = ms;
        sim.addFault(Match{}, late, 1);
    }
    const Tally t = alternate(8, 1);
    EXPECT_EQ(t.wrong, 0) << "of " << t.ok;
    EXPECT_GE(t.ok, 5);
    const Tally after = alternate(8, 1);
    EXPECT_EQ(after.ok, 8);
    EXPECT_EQ(after.wrong, 0);
}

// A function-16 write of [111 222] to 2000 fails (the device stores it; its echo comes after
// the time-out); the next write of [333 444] to the same start and count reaches a device busy
// with that echo, which drops it. The first frame's echo never confirms the second: a write
// returns 1 only when the registers hold its values.
TEST_F(LateReplies, AnEchoOfAnEarlierFrameNeverConfirmsAWriteTheDeviceDropped) {
    constexpr int kW = 350;
    set_timeout(1000, uint32_t(kW), 0, 1000, 0);
    Fault late{FaultKind::Delay};
    late.ms = kW * 8 / 5;
    late.busy = true;
    sim.addFault(Match{}, late);
    const auto write = [](uint16_t a, uint16_t b) {
        const uint8_t f[] = {0x01, 0x10, 0x07, 0xD0, 0x00, 0x02, 0x04,
                             uint8_t(a >> 8), uint8_t(a), uint8_t(b >> 8), uint8_t(b)};
        for (uint32_t i = 0; i < sizeof f; ++i) modbus_store(i, f[i]);
        return modbus_wrb(uint32_t(sizeof f));
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (write(111, 222) == 1) {
            EXPECT_EQ(sim.regs(2000, 2), (std::vector<uint16_t>{111, 222}));
        }
        uint32_t r = 0;
        for (int i = 0; i < 5 && r != 1; ++i) {
            r = write(333, 444);
            if (r == 1) {
                EXPECT_EQ(sim.regs(2000, 2), (std::vector<uint16_t>{333, 444}))
                    << "confirmed by the echo of [111 222]";
            }
        }
        EXPECT_EQ(r, 1u);
    }
}

// A reply taken for another request's (the copy of a doubled reply that comes after the next
// request was sent; a reply held past the bound of six read waits after owed attempts were
// forgotten), then reads in ticks of four with a pause of a second: the first read after the
// pause, and every read after it, carries its own words.
TEST_F(TwoSets, AfterASlipTheFirstReadAfterAPauseIsInStep) {
    constexpr int kW = 300;
    set_timeout(1000, uint32_t(kW), 0, 1000, 0);
    sim.setWireBaud(9600);  // the next reply comes later than the copy
    struct Row {
        const char* what;
        Fault fault;
        bool pastTheBound;
    };
    Fault doubled{FaultKind::Doubled};
    doubled.ms = 20;
    Fault held{FaultKind::Delay};
    held.ms = 6 * kW + kW / 2 + 100;
    for (const Row& r : {Row{"doubled", doubled, false}, Row{"past the bound", held, true}}) {
        SCOPED_TRACE(r.what);
        sim.faultNext(1, r.fault);
        const auto sent = std::chrono::steady_clock::now();
        const uint32_t first = read(kSet1);
        if (r.pastTheBound) {
            EXPECT_NE(first, 1u);
            // Quiet for six read waits: forgotten; the reply comes during the next read.
            const long waited = since(sent).count();
            while (since(sent).count() < 6 * waited + 100) usleep(5000);
        }
        for (int tick = 0; tick < 3; ++tick) {
            SCOPED_TRACE(tick);
            for (int i = 0; i < 4; ++i) {
                const uint16_t base = i % 2 ? kSet1 : kSet2;
                const uint32_t got = read(base);
                if (tick > 0) {
                    ASSERT_EQ(got, 1u) << "read " << i << " of " << base;
                    EXPECT_TRUE(holds(base)) << "read " << i << " of " << base;
                }
            }
            usleep(1000 * 1000);
        }
    }
}

// After a doubled reply the line is out of step; a stray byte now and then while it drains
// holds no frame and does not restart the quiet: the next request goes out after one quiet
// bound (six read waits) and takes its own words, not after the two bounds that fail it.
TEST_F(TwoSets, StraysWhileDrainingHoldNoRequestBackLongerThanOneDrain) {
    constexpr int kW = 200;
    set_timeout(1000, uint32_t(kW), 0, 1000, 0);
    Fault doubled{FaultKind::Doubled};
    doubled.ms = 20;
    sim.faultNext(1, doubled);
    ASSERT_EQ(read(kSet1), 1u);
    ASSERT_TRUE(holds(kSet1));
    usleep(150 * 1000);  // the copy reaches the line before the next request
    std::atomic<bool> strays{true};
    std::thread line([&] {
        while (strays) {
            sim.noise({0xEE});
            usleep(kW * 2 * 1000);
        }
    });
    const auto t0 = std::chrono::steady_clock::now();
    const uint32_t got = read(kSet2);
    const long held = since(t0).count();
    strays = false;
    line.join();
    ASSERT_EQ(got, 1u);
    EXPECT_TRUE(holds(kSet2));
    EXPECT_GE(held, 6 * kW - 200);  // one drain: the copy's quiet
    EXPECT_LT(held, 2 * 6 * kW - kW);
    for (const uint16_t base : {kSet1, kSet2, kSet1}) {
        ASSERT_EQ(read(base), 1u);
        EXPECT_TRUE(holds(base));
    }
}

// A line that never goes quiet: one that keeps sending frames (another master) holds a request
// back, unsent, after at most two quiet bounds of draining; one that keeps sending bytes that
// hold no frame (noise at a wrong rate) does not: the request goes out at once. Once the line
// goes quiet the next request takes its reply.
TEST(OutOfStep, ABabblingLineHoldsARequestBackOnlyWhenItSendsFrames) {
    constexpr long kW = 200;  // read wait; the quiet bound is six of them
    const std::vector<uint8_t> frame = hmisim::withCrc({0x01, 0x83, 0x02});
    struct Row {
        const char* what;
        std::vector<uint8_t> babble;
        bool heldBack;
    };
    const Row rows[] = {{"frames", frame, true}, {"bytes", {0xAA}, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        PortReset reset;
        OwnPty pty;
        ASSERT_TRUE(pty.ok());
        pointCom(15, pty.path());
        ASSERT_EQ(open_comm(15), 4);
        set_timeout(50, uint32_t(kW), 0, 1000, 0);

        std::atomic<bool> babble{true};
        std::thread noise([&] {
            while (babble) {
                (void)!write(pty.master(), r.babble.data(), r.babble.size());
                usleep(20 * 1000);
            }
        });
        usleep(100 * 1000);
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(modbus_rd(1, 100, 2), 0u);
        const long held = since(t0).count();
        babble = false;
        noise.join();
        pollfd p{pty.master(), POLLIN, 0};
        if (r.heldBack) {
            EXPECT_GE(held, 2 * 6 * kW - 20);
            EXPECT_LT(held, 3 * 6 * kW);
            EXPECT_EQ(poll(&p, 1, 0), 0);  // no request reached the line
        } else {
            EXPECT_LT(held, 2 * kW);  // the read wait, no drain
            EXPECT_EQ(pty.take(1000).size(), 8u);  // the request went out
        }

        // The device answers the next request that reaches it.
        std::thread device([&] {
            const std::vector<uint8_t> req = pty.take(10000);
            if (req.size() != 8) return;
            pty.give(hmisim::withCrc({0x01, 0x03, 0x04, 0x11, 0x11, 0x11, 0x12}));
        });
        t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(modbus_rd(1, 100, 2), 1u);
        EXPECT_EQ(modbus_var(0), 0x1111u);
        if (r.heldBack) {
            EXPECT_GE(since(t0).count(), 6 * kW - 20 - 100);
        }
        device.join();
    }
}

}  // namespace

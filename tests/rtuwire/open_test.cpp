// open_comm, close_comm, set_baud and the raw port calls on a pty the test drives itself.
#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

using namespace rtutest;

namespace {

struct RtuOpen : ::testing::Test {
    PortReset reset;
    TempDir dir;
    OwnPty pty;
    OwnPty other;
    std::string missing, file;

    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(other.ok());
        missing = dir.path() + "/ttyNONE";
        file = dir.path() + "/plain";
        std::ofstream(file) << "not a line";
        pointCom(1, pty.path());
        pointCom(2, other.path());
        pointCom(3, missing);
        pointCom(4, file);
        pointCom(20, pty.path());
    }
};

bool isRaw8N2(const termios2& t, unsigned baud) {
    return (t.c_cflag & CSIZE) == CS8 && !(t.c_cflag & PARENB) && (t.c_cflag & CSTOPB) &&
           t.c_ospeed == baud && !(t.c_lflag & (ICANON | ECHO | ISIG)) &&
           !(t.c_iflag & (IXON | IXOFF | ICRNL)) && !(t.c_oflag & OPOST) && !(t.c_cflag & CRTSCTS);
}

}  // namespace

TEST_F(RtuOpen, ResultTable) {
    // A missing device, a file that is not a terminal, a pty.
    EXPECT_EQ(open_comm(3), 1);
    EXPECT_EQ(open_comm(4), 2);
    EXPECT_EQ(open_comm(1), 4);
    EXPECT_TRUE(isRaw8N2(pty.line(), 9600));
    EXPECT_EQ(open_comm(20), 4);  // COM20 names its own variable
    EXPECT_EQ(close_comm(), 1);
    EXPECT_EQ(close_comm(), 0);

    // 0 and 21 open nothing and act on the state the last open left.
    struct Row {
        const char* state;
        int open;      // COM to open first, 0: none
        int expected;  // of open_comm(0) and open_comm(21)
    };
    const Row rows[] = {
        {"no port", 0, 2}, {"open failed", 3, 1}, {"pty held", 1, 4}, {"file held", 4, 2}};
    for (const Row& r : rows) {
        close_comm();
        if (r.open) open_comm(r.open);
        EXPECT_EQ(open_comm(0), r.expected) << r.state;
        EXPECT_EQ(open_comm(21), r.expected) << r.state;
        EXPECT_EQ(open_comm(-5), r.expected) << r.state;
    }
    // Failed open: close_comm closes nothing but leaves no port.
    close_comm();
    EXPECT_EQ(open_comm(3), 1);
    EXPECT_EQ(close_comm(), 0);
    EXPECT_EQ(open_comm(0), 2);
    // A file held: it closes.
    EXPECT_EQ(open_comm(4), 2);
    EXPECT_EQ(set_baud(9600, 2), 0u);
    EXPECT_EQ(close_comm(), 1);
    EXPECT_EQ(close_comm(), 0);
}

TEST_F(RtuOpen, ZeroSetsThePortUpAgain) {
    ASSERT_EQ(open_comm(1), 4);
    ASSERT_EQ(set_baud(19200, 1), 1u);
    EXPECT_EQ(pty.line().c_ospeed, 19200u);
    EXPECT_FALSE(pty.line().c_cflag & CSTOPB);
    EXPECT_EQ(open_comm(0), 4);
    EXPECT_TRUE(isRaw8N2(pty.line(), 9600));
    ASSERT_EQ(set_baud(38400, 1), 1u);
    EXPECT_EQ(open_comm(21), 4);
    EXPECT_TRUE(isRaw8N2(pty.line(), 9600));
}

TEST_F(RtuOpen, Exclusive) {
    // Held elsewhere (here by this very process): refused.
    int holder = open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(open_comm(1), 1);
    EXPECT_EQ(open_comm(0), 1);
    close(holder);
    EXPECT_EQ(open_comm(1), 4);

    // While the library holds it nobody else takes it; after close_comm they can.
    EXPECT_FALSE(canTake(pty.path()));
    EXPECT_EQ(close_comm(), 1);
    EXPECT_TRUE(canTake(pty.path()));
}

TEST_F(RtuOpen, SecondOpenClosesTheHeldPort) {
    ASSERT_EQ(open_comm(1), 4);
    EXPECT_EQ(open_comm(1), 4);  // the same port again: closed first, so it opens
    EXPECT_EQ(open_comm(2), 4);  // another port: the first is let go
    EXPECT_TRUE(canTake(pty.path()));
    EXPECT_FALSE(canTake(other.path()));
    EXPECT_EQ(open_comm(3), 1);  // a failed open also lets the held port go
    EXPECT_TRUE(canTake(other.path()));
    EXPECT_EQ(open_comm(0), 1);
    EXPECT_EQ(close_comm(), 0);
}

TEST_F(RtuOpen, SetBaud) {
    ASSERT_EQ(open_comm(1), 4);
    struct Row {
        uint32_t baud, stop, result;
        unsigned lineBaud;
        bool twoStops;
    };
    const Row rows[] = {
        {9600, 1, 1, 9600, false},     {9600, 0, 1, 9600, true},
        {9600, 2, 1, 9600, true},      {56000, 2, 1, 56000, true},
        {4800, 7, 1, 4800, true},      {115200, 1, 1, 115200, false},
        {0, 2, 0, 115200, false},      {250000, 2, 1, 250000, true},
        {19200, 2, 1, 19200, true},    {38400, 2, 1, 38400, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(set_baud(r.baud, r.stop), r.result) << r.baud << "/" << r.stop;
        termios2 t = pty.line();
        EXPECT_EQ(t.c_ospeed, r.lineBaud) << r.baud;
        EXPECT_EQ(bool(t.c_cflag & CSTOPB), r.twoStops) << r.baud << "/" << r.stop;
        EXPECT_EQ(t.c_cflag & CSIZE, unsigned(CS8));
        EXPECT_FALSE(t.c_cflag & PARENB);
    }
    ASSERT_EQ(set_baud(56000, 2), 1u);
    EXPECT_EQ(pty.line().c_cflag & CBAUD, unsigned(BOTHER));
}

TEST_F(RtuOpen, RawCalls) {
    ASSERT_EQ(open_comm(1), 4);
    set_timeout(50, 200, 0, 1000, 0);
    EXPECT_EQ(comm_tx(0x1A5), 1u);
    const uint8_t raw[] = {0x00, 0xFF, 0x0D, 0x0A, 0x11, 0x13, 0x03};
    write_comm(raw, sizeof raw);
    std::vector<uint8_t> expected = {0xA5, 0x00, 0xFF, 0x0D, 0x0A, 0x11, 0x13, 0x03};
    EXPECT_EQ(pty.take(), expected);  // raw: nothing translated, nothing eaten

    pty.give({0x0D, 0x11, 0x7F, 0x03});
    EXPECT_EQ(read_comm(), 0x0D);
    EXPECT_EQ(read_comm(), 0x11);
    EXPECT_EQ(comm_tx(0x42), 1u);  // empties the receive queue first
    EXPECT_EQ(pty.take(), std::vector<uint8_t>{0x42});
    EXPECT_EQ(read_comm(), 0);     // nothing came

    // modbus_wrb(0) sends the CRC of nothing.
    EXPECT_EQ(modbus_wrb(0), 0u);
    EXPECT_EQ(pty.take(), (std::vector<uint8_t>{0xFF, 0xFF}));

    // A request that the buffer could not hold a reply to never reaches the line.
    EXPECT_EQ(modbus_rd(1, 0, 104), 2u);
    EXPECT_TRUE(pty.take(300).empty());
}

// A write the line does not take ends at its time-out: multiplier x bytes + constant.
TEST_F(RtuOpen, WritesAreBounded) {
    ASSERT_EQ(open_comm(1), 4);
    std::vector<uint8_t> big(1 << 20, 0x55);  // far more than the pty queues hold
    set_timeout(50, 100, 0, 400, 0);
    auto t0 = std::chrono::steady_clock::now();
    write_comm(big.data(), uint32_t(big.size()));
    long ms = since(t0).count();
    EXPECT_GE(ms, 400);
    EXPECT_LT(ms, 5000);
    EXPECT_EQ(comm_tx(0x01), 0u);  // the queue is still full: nothing written

    // The multiplier counts per byte: 1 ms x 1000 bytes + 0.
    set_timeout(50, 100, 0, 0, 1);
    std::vector<uint8_t> some(1000, 0x55);
    t0 = std::chrono::steady_clock::now();
    write_comm(some.data(), uint32_t(some.size()));
    ms = since(t0).count();
    EXPECT_GE(ms, 1000);
    EXPECT_LT(ms, 6000);
}

// The largest write multiplier with a write longer than the line takes at once: the bound is
// ages away, so the write waits for room instead of giving up at once.
TEST_F(RtuOpen, HugeWriteBoundWaitsForRoom) {
    ASSERT_EQ(open_comm(1), 4);
    set_timeout(50, 100, 0, 0, 0xFFFFFFFFu);
    std::vector<uint8_t> big(128 * 1024, 0x5A);  // more than the pty queues hold
    std::atomic<bool> done{false};
    std::thread writer([&] {
        write_comm(big.data(), uint32_t(big.size()));
        done = true;
    });
    std::this_thread::sleep_for(Ms(300));  // nobody reads: the writer is still waiting
    EXPECT_FALSE(done);

    size_t got = 0;
    for (;;) {
        pollfd p{pty.master(), POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) {
            if (done) break;
            continue;
        }
        uint8_t buf[4096];
        ssize_t n = read(pty.master(), buf, sizeof buf);
        if (n > 0) got += size_t(n);
    }
    writer.join();
    EXPECT_EQ(got, big.size());
}

/*
 * Drives the simulated HMI the way a Modbus RTU master would, over a pseudo-terminal. Each Sim
 * test starts an HmiSim, opens its pty path with PtyMaster, sends raw frames built with hex() and
 * withCrc(), and compares the bytes that come back as hex text. The sim's request log, read with
 * requests() after waitForRequests(), shows what the device made of each frame, including frames
 * it left unanswered. Faults, write hooks, register ranges, extra slaves, line settings, register
 * files, start/stop, the demo seed and trace lines are each checked on that same line. SetUp must
 * start the sim first, because the pty path only exists once it runs.
 */
#include "PtyMaster.h"

#include <hmisim/Demo.h>
#include <hmisim/HmiSim.h>
#include <hmisim/Trace.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <termios.h>
#include <unistd.h>

using namespace hmisim;
using namespace std::chrono;

namespace {

// Each test gets a freshly started simulator with every register at zero and a master end already
// open on it; the PtyMaster closes its descriptor when the fixture goes.
class Sim : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // start() fills error when it fails; the assertion prints it and ends SetUp before the
        // path is used.
        ASSERT_TRUE(sim.start(&error)) << error;
        line = std::make_unique<PtyMaster>(sim.path());
        // Every test sends through line, so it must have opened here.
        ASSERT_TRUE(line->isOpen());
    }

    // No reply within a short wait (the request itself is seen in the log first).
    void expectSilence(size_t logged)
    {
        // Waiting for the log to reach the given count starts the 60 ms quiet check after the
        // device has seen the request, so a reply that is merely late cannot pass as silence.
        ASSERT_TRUE(sim.waitForRequests(logged));
        EXPECT_FALSE(sim.requests().back().answered);
        EXPECT_EQ(hex(line->receive(1, 60)), "");
    }

    HmiSim sim;
    std::unique_ptr<PtyMaster> line;
};

// Slave 1, function 03, start register 6, count 1, then two CRC bytes; the first test's log
// asserts exactly these fields.
const auto kRead6 = hex("01 03 00 06 00 01 64 0B");

}  // namespace

TEST_F(Sim, AnswersFunctions03_06_16ByteExact)
{
    // Register 6 holds 3, so the reply carries byte count 02 and the value 00 03 ahead of its CRC.
    sim.setReg(6, 3);
    EXPECT_EQ(hex(line->transact(kRead6, 7)), "01 03 02 00 03 F8 45");

    // A function 06 write is answered by echoing the request byte for byte.
    EXPECT_EQ(hex(line->transact(hex("01 06 00 02 00 01 E9 CA"), 8)), "01 06 00 02 00 01 E9 CA");
    EXPECT_EQ(sim.reg(2), 1);

    // Function 16 writing one register (byte count 02, value 12 34) is answered with slave through
    // count plus a new CRC, 8 bytes.
    EXPECT_EQ(hex(line->transact(hex("01 10 00 00 00 01 02 12 34 AB 27"), 8)),
              "01 10 00 00 00 01 01 C9");
    EXPECT_EQ(sim.reg(0), 0x1234);

    // Several registers, the last one at 65535.
    sim.setRegs(0xFFFD, {0x0102, 0xA0B0, 0xFFFF});
    // 0xFFFD plus three registers ends exactly at 65535: 3 header bytes, 6 data bytes and 2 CRC
    // bytes make the 11 awaited.
    EXPECT_EQ(hex(line->transact(withCrc(hex("01 03 FF FD 00 03")), 11)),
              hex(withCrc(hex("01 03 06 01 02 A0 B0 FF FF"))));
    // Start 0x0064 is register 100; the three values land at 100, 101 and 102.
    EXPECT_EQ(hex(line->transact(withCrc(hex("01 10 00 64 00 03 06 00 01 00 02 FF FE")), 8)),
              hex(withCrc(hex("01 10 00 64 00 03"))));
    EXPECT_EQ(sim.regs(100, 3), (std::vector<uint16_t>{1, 2, 0xFFFE}));

    // The five transactions above leave one entry each, in the order sent.
    auto log = sim.requests();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].function, 3);
    EXPECT_EQ(log[0].start, 6);
    EXPECT_EQ(log[0].count, 1);
    // raw keeps the frame as received, CRC included.
    EXPECT_EQ(log[0].raw, kRead6);
    EXPECT_TRUE(log[0].valid && log[0].answered);
    EXPECT_EQ(log[1].values, std::vector<uint16_t>{1});
    EXPECT_EQ(log[4].slave, 1);
    EXPECT_EQ(log[4].function, 16);
    EXPECT_EQ(log[4].start, 100);
    EXPECT_EQ(log[4].count, 3);
    EXPECT_EQ(log[4].values, (std::vector<uint16_t>{1, 2, 0xFFFE}));
    // Timestamps never go backwards along the log.
    for (size_t i = 1; i < log.size(); ++i)
        EXPECT_LE(log[i - 1].when, log[i].when);
}

// Another address gets no reply and changes nothing. A broadcast (address 0) is what a real
// line does with it: every device executes a write and none replies; a read does nothing.
TEST_F(Sim, OtherSlavesGetNoReplyAndABroadcastWriteIsExecutedUnanswered)
{
    // The HMI now answers at 7, so a frame for address 1 is for a device that is not there.
    sim.setSlave(7);
    // A second device at 2 shows that a broadcast reaches every device, not only the HMI.
    sim.addSlave(2, std::make_unique<Device>());
    std::vector<std::pair<uint16_t, uint16_t>> hooked;
    sim.addWriteHook([&](uint16_t r, uint16_t v) { hooked.emplace_back(r, v); });
    line->send(hex("01 06 00 02 00 01 E9 CA"));                // slave 1
    expectSilence(1);
    EXPECT_EQ(sim.reg(2), 0);
    line->send(withCrc(hex("00 06 00 02 00 05")));            // broadcast 06
    expectSilence(2);
    EXPECT_EQ(sim.reg(2), 5);
    uint16_t other = 0;
    // withSlave runs the callback on device 2, here to read what the broadcast stored there.
    sim.withSlave(2, [&](Device& d) { other = d.stored(2); });
    EXPECT_EQ(other, 5);
    EXPECT_EQ(sim.requests()[1].slave, 0);
    EXPECT_TRUE(sim.requests()[1].valid);
    EXPECT_FALSE(sim.requests()[1].answered);
    line->send(withCrc(hex("00 10 00 0A 00 02 04 00 0B 00 0C")));   // broadcast 16
    expectSilence(3);
    EXPECT_EQ(sim.regs(10, 2), (std::vector<uint16_t>{11, 12}));
    // A broadcast read is logged but answered by nobody and triggers no hook.
    line->send(withCrc(hex("00 03 00 02 00 01")));            // broadcast read
    expectSilence(4);
    // The hook saw each broadcast write once per register: function 16 gives 10 then 11
    // separately; the read added nothing.
    EXPECT_EQ(hooked, (std::vector<std::pair<uint16_t, uint16_t>>{{2, 5}, {10, 11}, {11, 12}}));
    // Addressed to 7, the HMI's own address, the same write is echoed and stored.
    EXPECT_EQ(hex(line->transact(withCrc(hex("07 06 00 02 00 06")), 8)),
              hex(withCrc(hex("07 06 00 02 00 06"))));
    EXPECT_EQ(sim.reg(2), 6);
}

TEST_F(Sim, ExceptionsWhereADeviceGivesThem)
{
    // Requests and expected exception replies are written without CRC; withCrc adds it to both,
    // and the reply's length sets how many bytes to wait for.
    struct Case {
        const char* request;  // without CRC
        const char* reply;    // without CRC
    } cases[] = {
        {"01 04 00 00 00 01", "01 84 01"},             // function not served
        {"01 11", "01 91 01"},                          // unknown length: framed by the gap
        {"01 03 FF FF 00 02", "01 83 02"},             // beyond register 65535
        {"01 10 FF FF 00 02 04 00 01 00 02", "01 90 02"},
        {"01 03 00 00 00 00", "01 83 03"},             // no registers
        {"01 03 00 00 00 7E", "01 83 03"},             // more than 125
        {"01 10 00 00 00 02 02 00 01", "01 90 03"},    // byte count does not match
    };
    // Code 01 is an unserved function, 02 a range past 65535 (0xFFFF plus 2 registers), 03 a bad
    // count: zero, 126 (0x7E) above the 125 limit, or byte count 2 for two registers that need 4.
    for (const auto& c : cases) {
        auto expected = withCrc(hex(c.reply));
        EXPECT_EQ(hex(line->transact(withCrc(hex(c.request)), expected.size())), hex(expected))
            << c.request;
    }
    // Neither the write at 0xFFFF nor the mismatched write at 0 stored anything.
    EXPECT_EQ(sim.reg(0xFFFF), 0);   // a refused write stores nothing
    EXPECT_EQ(sim.reg(0), 0);
    // The log records the exception code sent, here 01 for the function 04 request.
    EXPECT_EQ(sim.requests()[0].exception, 1);
}

TEST_F(Sim, BadRequestCrcIsIgnoredAndLogged)
{
    auto bad = kRead6;
    // Flipping the lowest bit of the last CRC byte keeps the frame length but makes its CRC wrong.
    bad[7] ^= 1;
    line->send(bad);
    ASSERT_TRUE(sim.waitForRequests(1));
    auto rq = sim.requests()[0];
    EXPECT_FALSE(rq.valid);
    EXPECT_FALSE(rq.answered);
    EXPECT_EQ(rq.raw, bad);
    EXPECT_EQ(hex(line->receive(1, 30)), "");
}

TEST_F(Sim, FaultKinds)
{
    sim.setReg(6, 3);
    // The normal reply to kRead6 with register 6 at 3; the expected bytes of each case are derived
    // from it.
    const auto normal = hex("01 03 02 00 03 F8 45");
    // The first n bytes of the normal reply, as a truncated answer leaves them.
    auto cut = [&](size_t n) { return std::vector<uint8_t>(normal.begin(), normal.begin() + n); };
    auto badCrc = normal;
    badCrc.back() ^= 0xFF;
    auto extra = normal;
    extra.insert(extra.end(), {0xEE, 0xEE, 0xEE});
    auto leading = normal;
    leading.insert(leading.begin(), 0xEE);
    // The case values read as the test shows: Short 4 and Stall 2 keep that many leading bytes,
    // ExtraBytes 3 and LeadingBytes 1 add that many 0xEE bytes, WrongSlave answers from 9 with a
    // fresh CRC, Delay holds the reply 50 ms, and Flipped XORs byte 1 with 0x10 so 03 becomes 13
    // under the old CRC.
    struct Case {
        const char* name;
        Fault fault;
        std::vector<uint8_t> reply;
    } cases[] = {
        {"silence", {FaultKind::Silence}, {}},
        {"bad crc", {FaultKind::BadCrc}, badCrc},
        {"short", {FaultKind::Short, 4}, cut(4)},
        {"exception", {FaultKind::Exception, 0, 4}, withCrc(hex("01 83 04"))},
        {"wrong slave", {FaultKind::WrongSlave, 0, 1, 0, 9}, withCrc(hex("09 03 02 00 03"))},
        {"extra bytes", {FaultKind::ExtraBytes, 3}, extra},
        {"leading bytes", {FaultKind::LeadingBytes, 1}, leading},
        {"delay", {FaultKind::Delay, 0, 1, 50}, normal},
        {"stall", {FaultKind::Stall, 2}, cut(2)},
        {"flipped", {FaultKind::Flipped, 1, 0x10}, hex("01 13 02 00 03 F8 45")},
    };
    for (const auto& c : cases) {
        // Clearing the log makes this case's request entry 0.
        sim.clearLog();
        sim.faultNext(1, c.fault);
        // 1000 ms covers the 50 ms delay; for silence the wanted size is 0, so receive returns at
        // once and the next line does the listening.
        EXPECT_EQ(hex(line->transact(kRead6, c.reply.size(), 1000)), hex(c.reply)) << c.name;
        EXPECT_EQ(hex(line->receive(1, 30)), "") << c.name;   // and nothing more
        ASSERT_TRUE(sim.waitForRequests(1));
        // The log's reply holds the bytes actually sent, faulted ones included.
        EXPECT_EQ(sim.requests()[0].answered, !c.reply.empty()) << c.name;
        EXPECT_EQ(sim.requests()[0].reply, c.reply) << c.name;
        // The fault was used up: the next request is answered normally.
        EXPECT_EQ(hex(line->transact(kRead6, 7)), hex(normal)) << c.name;
    }
}

// A reply held until the next request goes out as soon as that request comes, before its
// own reply; with no request after it, at its time.
TEST_F(Sim, AReplyHeldUntilTheNextRequest)
{
    sim.setReg(6, 3);
    sim.setReg(7, 4);
    const auto reply6 = hex("01 03 02 00 03 F8 45");
    const auto read7 = withCrc(hex("01 03 00 07 00 01"));
    const auto reply7 = withCrc(hex("01 03 02 00 04"));
    // With untilNext the reply is held until the next request arrives or ms passes, whichever
    // comes first.
    Fault late{FaultKind::Delay};
    late.ms = 60000;   // never reached: the next request sends it
    late.untilNext = true;
    sim.faultNext(1, late);
    line->send(kRead6);
    ASSERT_TRUE(sim.waitForRequests(1));
    // 100 ms of quiet shows the reply really is held.
    EXPECT_EQ(hex(line->receive(1, 100)), "");
    auto both = reply6;
    both.insert(both.end(), reply7.begin(), reply7.end());
    // Sending read7 releases the held reply to register 6 ahead of reply7: 7 + 7 = 14 bytes in
    // that order.
    EXPECT_EQ(hex(line->transact(read7, both.size(), 5000)), hex(both));

    late.ms = 100;
    sim.faultNext(1, late);
    const auto t0 = steady_clock::now();
    // With no request after it, the held reply leaves at its 100 ms; the bound checked is 95.
    EXPECT_EQ(hex(line->transact(kRead6, 7, 5000)), hex(reply6));
    EXPECT_GE(duration_cast<milliseconds>(steady_clock::now() - t0).count(), 95);
}

// Random noise in front of a held reply, or behind a reply, in pieces: the bytes in order, the
// reply whole and unchanged among them.
TEST_F(Sim, NoiseAroundAReply)
{
    sim.setReg(6, 3);
    const auto normal = hex("01 03 02 00 03 F8 45");
    // Six noise bytes in two pieces 40 ms apart, the reply following at 150 ms.
    Fault before{FaultKind::NoiseBefore, 6};
    before.pieces = 2;
    before.gapMs = 40;
    before.ms = 150;
    sim.faultNext(1, before);
    line->send(kRead6);
    // The first three-byte piece arrives before the reply.
    const auto first = line->receive(3, 1000);
    EXPECT_EQ(first.size(), 3u);
    // The remaining 10 bytes are the second three-byte piece, then the seven-byte reply unchanged.
    const auto rest = line->receive(3 + 7, 2000);
    ASSERT_EQ(rest.size(), 10u);
    EXPECT_EQ(hex(std::vector<uint8_t>(rest.begin() + 3, rest.end())), hex(normal));

    // Eight noise bytes behind the reply, again in two pieces.
    Fault behind{FaultKind::NoiseBehind, 8};
    behind.pieces = 2;
    behind.gapMs = 30;
    behind.ms = 10;
    sim.faultNext(1, behind);
    EXPECT_EQ(hex(line->transact(kRead6, 7)), hex(normal));
    // The reply came first and whole; then all eight noise bytes, then nothing.
    EXPECT_EQ(line->receive(8, 1000).size(), 8u);
    EXPECT_EQ(hex(line->receive(1, 30)), "");
    EXPECT_EQ(hex(line->transact(kRead6, 7)), hex(normal));
}

// Noise goes on the line at once, outside any reply, and is no request.
TEST_F(Sim, NoiseGoesOutAtOnce)
{
    // Noise is written to the line immediately, with no request to trigger it.
    sim.noise(hex("EE 01"));
    EXPECT_EQ(hex(line->receive(2)), "EE 01");
    EXPECT_EQ(sim.requestCount(), 0u);
    // Register 6 was never set in this test, so the reply carries 00 00.
    EXPECT_EQ(hex(line->transact(kRead6, 7)), "01 03 02 00 00 B8 44");
}

TEST_F(Sim, FaultMatchersTimesAndOrder)
{
    // Writes to 100..109 are refused twice, then answered; faultNext wins over it.
    sim.addFault({6, 100, 109}, {FaultKind::Exception, 0, 4}, 2);
    // Function -1 matches any function touching register 200; with no count the fault lasts until
    // clearFaults.
    sim.addFault({-1, 200, 200}, {FaultKind::Silence});   // until cleared
    const auto write105 = withCrc(hex("01 06 00 69 00 2A"));
    const auto ex = hex(withCrc(hex("01 86 04")));
    // Register 110 (0x6E) is just past the matched range.
    EXPECT_EQ(hex(line->transact(withCrc(hex("01 06 00 6E 00 01")), 8)),     // 110: no match
              hex(withCrc(hex("01 06 00 6E 00 01"))));
    // Reading 100 and 101 is not a function 06 request: 3 + 4 + 2 = 9 bytes.
    EXPECT_EQ(line->transact(withCrc(hex("01 03 00 64 00 02")), 9).size(), 9u);  // read: no match
    // Register 105 (0x69): first use, a 5-byte exception reply with code 04.
    EXPECT_EQ(hex(line->transact(write105, 5)), ex);
    // faultNext takes precedence and does not use up the matcher, so the next request still gets
    // the second exception.
    sim.faultNext(1, {FaultKind::Short, 3});
    EXPECT_EQ(line->transact(write105, 3).size(), 3u);
    EXPECT_EQ(hex(line->transact(write105, 5)), ex);
    // Both uses spent, the write is echoed normally.
    EXPECT_EQ(hex(line->transact(write105, 8)), hex(write105));
    // A read of 190..209 touches 200.
    const size_t before = sim.requestCount();
    line->send(withCrc(hex("01 03 00 BE 00 14")));
    expectSilence(before + 1);
    sim.clearFaults();
    // With faults cleared the same read returns 3 + 40 + 2 = 45 bytes.
    EXPECT_EQ(line->transact(withCrc(hex("01 03 00 BE 00 14")), 45).size(), 45u);
}

TEST_F(Sim, FaultedWriteTakesEffectUnlessToldOtherwise)
{
    // A silenced write is still carried out by default.
    sim.faultNext(1, {FaultKind::Silence});
    line->send(withCrc(hex("01 06 00 05 00 07")));
    expectSilence(1);
    EXPECT_EQ(sim.reg(5), 7);
    Fault lost{FaultKind::Silence};
    // process = false drops the write along with the reply, so register 5 keeps 7.
    lost.process = false;
    sim.faultNext(1, lost);
    line->send(withCrc(hex("01 06 00 05 00 08")));
    expectSilence(2);
    EXPECT_EQ(sim.reg(5), 7);
}

// Not before its time; the upper bounds leave 400 ms to a busy machine.
TEST_F(Sim, WireTimeAndDelayPostponeTheReply)
{
    sim.setWireBaud(9600);
    // 100 registers give 3 header bytes, 200 data bytes and 2 CRC bytes.
    const auto request = withCrc(hex("01 03 00 00 00 64"));    // 100 registers: 205 bytes
    auto t0 = steady_clock::now();
    auto reply = line->transact(request, 205, 3000);
    auto took = duration_cast<milliseconds>(steady_clock::now() - t0).count();
    ASSERT_EQ(reply.size(), 205u);
    EXPECT_GE(took, 230);          // 205 x 11 bits at 9600 baud: 235 ms
    EXPECT_LT(took, 235 + 400);

    // Wire time off, so only the fault's 150 ms delay separates request and reply.
    sim.setWireBaud(0);
    sim.faultNext(1, {FaultKind::Delay, 0, 1, 150});
    t0 = steady_clock::now();
    ASSERT_EQ(line->transact(kRead6, 7, 3000).size(), 7u);
    took = duration_cast<milliseconds>(steady_clock::now() - t0).count();
    EXPECT_GE(took, 145);
    EXPECT_LT(took, 150 + 400);

    // The delay was used up: the next reply is sent at once, with no fault.
    sim.clearLog();
    ASSERT_EQ(line->transact(kRead6, 7, 3000).size(), 7u);
    ASSERT_TRUE(sim.waitForRequests(1));
    // fault is an optional in the log entry, empty for an unfaulted request.
    EXPECT_FALSE(sim.requests().back().fault.has_value());
}

TEST_F(Sim, MasterClosesAndReopens)
{
    sim.setReg(6, 3);
    EXPECT_EQ(line->transact(kRead6, 7).size(), 7u);
    line->close();
    // Three masters in turn open the same path and each is answered, so serving survives every
    // close.
    for (int i = 0; i < 3; ++i) {
        PtyMaster again(sim.path());
        ASSERT_TRUE(again.isOpen());
        EXPECT_EQ(hex(again.transact(kRead6, 7)), "01 03 02 00 03 F8 45");
    }
    // A reply nobody was there to read is dropped by the next opener's flush.
    line = std::make_unique<PtyMaster>(sim.path());
    EXPECT_EQ(hex(line->transact(kRead6, 7)), "01 03 02 00 03 F8 45");
}

TEST_F(Sim, LineSettingsAsTheMasterSetThem)
{
    // The master sets 19200 baud and two stop bits on its end; lineSettings() reads them back from
    // the sim's side.
    termios t{};
    ASSERT_EQ(tcgetattr(line->fd(), &t), 0);
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    t.c_cflag |= CSTOPB;
    ASSERT_EQ(tcsetattr(line->fd(), TCSANOW, &t), 0);
    LineSettings s = sim.lineSettings();
    EXPECT_EQ(s.baud, 19200u);
    EXPECT_EQ(s.stopBits, 2);
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_FALSE(s.parity);

    // setOtherSpeed sets 56000, which has no B constant; the test then expects one stop bit.
    ASSERT_TRUE(setOtherSpeed(line->fd(), 56000, false));
    s = sim.lineSettings();
    EXPECT_EQ(s.baud, 56000u);
    EXPECT_EQ(s.stopBits, 1);

    // The settings stay with the line when the master closes it.
    line->close();
    EXPECT_EQ(sim.lineSettings().baud, 56000u);
}

TEST_F(Sim, ResynchronisesAfterAnIdleGap)
{
    sim.setReg(6, 3);
    // A torn request: its first bytes, then a gap; the next request starts afresh.
    line->send(hex("01 03 00"));
    ASSERT_TRUE(sim.waitForRequests(1));
    EXPECT_EQ(sim.requests()[0].raw, hex("01 03 00"));
    EXPECT_FALSE(sim.requests()[0].valid);
    EXPECT_EQ(hex(line->transact(kRead6, 7)), "01 03 02 00 03 F8 45");

    // Garbage that frames as a bad request: everything up to the gap is dropped,
    // even a good request right behind it, as a device on the line would.
    auto garbage = hex("01 03 12 34 56 78 9A BC");
    auto run = garbage;
    run.insert(run.end(), kRead6.begin(), kRead6.end());
    line->send(run);
    // Three entries: the torn request, the good read, and this 16-byte run as one frame.
    ASSERT_TRUE(sim.waitForRequests(3));
    EXPECT_EQ(sim.requests()[2].raw, run);
    EXPECT_EQ(hex(line->receive(1, 30)), "");
    EXPECT_EQ(hex(line->transact(kRead6, 7)), "01 03 02 00 03 F8 45");

    // Two good requests back to back are both answered.
    run = kRead6;
    run.insert(run.end(), kRead6.begin(), kRead6.end());
    EXPECT_EQ(hex(line->transact(run, 14)), "01 03 02 00 03 F8 45 01 03 02 00 03 F8 45");
}

TEST_F(Sim, WriteHookAndDeviceRanges)
{
    std::vector<std::pair<uint16_t, uint16_t>> seen;
    // The hook is called for each register written, in order, and may call the sim from inside.
    sim.setWriteHook([&](uint16_t r, uint16_t v) {
        seen.emplace_back(r, v);
        if (r == 50)
            sim.setReg(51, uint16_t(v + 1));   // hooks may use the sim
    });
    // A window that shows the module chosen at 118, and a read-only register.
    sim.withDevice([](Device& dev) {
        // Reads of 500 to 509 are computed from stored register 118: its value times 1000 plus the
        // offset in the window.
        dev.addRange({500, 509, [](Device& d, uint16_t r) {
                          return uint16_t(d.stored(118) * 1000 + (r - 500));
                      }, nullptr, "module window"});
        // Register 600 has no reader and a writer that refuses with the illegal-address code.
        dev.addRange({600, 600, nullptr,
                      [](Device&, uint16_t, uint16_t) { return uint8_t(ExIllegalAddress); },
                      "read-only"});
    });
    // Start 0x31 = 49 with two values: the hook gets (49, 10), then (50, 11), and sets 51 to 12.
    EXPECT_EQ(line->transact(withCrc(hex("01 10 00 31 00 02 04 00 0A 00 0B")), 8).size(), 8u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<uint16_t, uint16_t>{49, 10}));
    EXPECT_EQ(seen[1], (std::pair<uint16_t, uint16_t>{50, 11}));
    EXPECT_EQ(sim.reg(51), 12);

    EXPECT_EQ(line->transact(withCrc(hex("01 06 00 76 00 02")), 8).size(), 8u);   // 118 = 2
    // 0x01F9 is 505: 2 × 1000 + 5 = 2005 = 0x07D5.
    EXPECT_EQ(hex(line->transact(withCrc(hex("01 03 01 F9 00 01")), 7)),
              hex(withCrc(hex("01 03 02 07 D5"))));                               // 2005
    // 0x0258 is 600; the writer's refusal becomes exception 02 and nothing is stored.
    EXPECT_EQ(hex(line->transact(withCrc(hex("01 06 02 58 00 01")), 5)),
              hex(withCrc(hex("01 86 02"))));
    EXPECT_EQ(sim.reg(600), 0);
}

TEST_F(Sim, BankedWindowFollowsItsSelector)
{
    sim.withDevice([](Device& dev) {
        // Registers 700 to 709 show the bank chosen by register 118; register 703 gets values in
        // banks 1 and 3.
        dev.addBankedWindow(700, 709, 118, "module data");
        dev.setBankValue(703, 1, 11);
        dev.setBankValue(703, 3, 33);
    });
    auto read703 = withCrc(hex("01 03 02 BF 00 01"));
    // 0x02BF is 703; bank 0 was never filled and reads 0.
    EXPECT_EQ(hex(line->transact(read703, 7)), hex(withCrc(hex("01 03 02 00 00"))));   // bank 0
    EXPECT_EQ(line->transact(withCrc(hex("01 06 00 76 00 03")), 8).size(), 8u);        // 118 = 3
    // Bank 3 holds 33 = 0x21.
    EXPECT_EQ(hex(line->transact(read703, 7)), hex(withCrc(hex("01 03 02 00 21"))));
    // Writing 9 to 0x02C0 = 704 stores it in bank 3 only; the plain stored(704) stays 0.
    EXPECT_EQ(line->transact(withCrc(hex("01 10 02 C0 00 01 02 00 09")), 8).size(), 8u);
    sim.withDevice([](Device& dev) {
        EXPECT_EQ(dev.bankValue(704, 3), 9);
        EXPECT_EQ(dev.bankValue(704, 1), 0);
        EXPECT_EQ(dev.stored(704), 0);
    });
    // Setting the selector from the sim side switches the window too: bank 1 gives 11 = 0x0B.
    sim.setReg(118, 1);
    EXPECT_EQ(hex(line->transact(read703, 7)), hex(withCrc(hex("01 03 02 00 0B"))));
}

TEST_F(Sim, FurtherSlavesOnTheLine)
{
    // A module answering at its own address next to the HMI at 1.
    sim.addSlave(2, std::make_unique<Device>());
    // withSlave returns whether a device exists at that address.
    ASSERT_TRUE(sim.withSlave(2, [](Device& dev) { dev.store(10, 77); }));
    EXPECT_FALSE(sim.withSlave(3, [](Device&) {}));
    // Device 2 answers 77 = 0x4D, while the HMI at 1 has its own register 10 still at 0.
    EXPECT_EQ(hex(line->transact(withCrc(hex("02 03 00 0A 00 01")), 7)),
              hex(withCrc(hex("02 03 02 00 4D"))));
    EXPECT_EQ(hex(line->transact(withCrc(hex("01 03 00 0A 00 01")), 7)),
              hex(withCrc(hex("01 03 02 00 00"))));
    // A write to 2 stays on device 2; HMI register 11 is untouched.
    EXPECT_EQ(line->transact(withCrc(hex("02 06 00 0B 00 05")), 8).size(), 8u);
    EXPECT_EQ(sim.reg(11), 0);
    uint16_t moduleReg = 0;
    sim.withSlave(2, [&](Device& dev) { moduleReg = dev.stored(11); });
    EXPECT_EQ(moduleReg, 5);

    // A Match with only the slave set catches every request to address 2.
    Match onlyModule;
    onlyModule.slave = 2;
    sim.addFault(onlyModule, {FaultKind::Silence});
    EXPECT_EQ(line->transact(withCrc(hex("01 03 00 0A 00 01")), 7).size(), 7u);
    line->send(withCrc(hex("02 03 00 0A 00 01")));
    // Fifth entry: two reads and a write earlier, the read to 1, and this one.
    expectSilence(5);

    // After removeSlave nothing answers at 2, even with faults cleared.
    sim.removeSlave(2);
    sim.clearFaults();
    line->send(withCrc(hex("02 03 00 0A 00 01")));
    expectSilence(6);
}

TEST(HmiSimFile, LoadRegisters)
{
    // The process id and a random number make a clash with another run's directory unlikely.
    auto dir = std::filesystem::temp_directory_path()
               / ("hmisim-" + std::to_string(getpid()) + "-" + std::to_string(rand()));
    std::filesystem::create_directories(dir);
    auto write = [&](const char* name, const char* text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    };
    HmiSim sim;
    std::string error;
    // The file uses comments after #, blank lines, both 0x and 0X, and several values on one line,
    // which fill consecutive registers from the first number.
    ASSERT_TRUE(sim.loadRegisters(write("ok.txt", "# a device\n"
                                                  "6 3   # sets\n"
                                                  "\n"
                                                  "0x10 0xFFFF 1 0X2a\n"
                                                  "65535 9\n"),
                                  &error))
        << error;
    EXPECT_EQ(sim.reg(6), 3);
    EXPECT_EQ(sim.regs(16, 3), (std::vector<uint16_t>{0xFFFF, 1, 42}));
    EXPECT_EQ(sim.reg(65535), 9);

    for (const char* bad : {"7 1\n8 65536\n", "7 1\n8 x\n", "7 1\n65535 1 2\n", "7 1\n8\n",
                            "7 1\n65536 0\n", "7 -1\n"}) {
        error.clear();
        EXPECT_FALSE(sim.loadRegisters(write("bad.txt", bad), &error)) << bad;
        // The error names the file, followed by a colon.
        EXPECT_NE(error.find("bad.txt:"), std::string::npos) << error;
        // Register 7 staying 0 shows that the valid first line was not applied either.
        EXPECT_EQ(sim.reg(7), 0) << bad;   // all or nothing
    }
    EXPECT_FALSE(sim.loadRegisters((dir / "missing.txt").string(), &error));
    std::filesystem::remove_all(dir);
}

TEST(HmiSimLife, StartStopAndRestart)
{
    { HmiSim never; }   // destroyed without being started
    HmiSim sim;
    sim.stop();          // harmless when not running
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(sim.start());
        // A second start while running returns false.
        EXPECT_FALSE(sim.start());
        EXPECT_EQ(sim.path().rfind("/dev/pts/", 0), 0u);
        sim.setReg(6, 3);
        PtyMaster line(sim.path());
        EXPECT_EQ(line.transact(kRead6, 7).size(), 7u);
        sim.stop();
        // A repeated stop does nothing more; afterwards the path is empty, and the loop restarts
        // the same object.
        sim.stop();
        EXPECT_EQ(sim.path(), "");
    }
}

TEST(HmiSimDemo, SeedsThreeSetsOfReferences)
{
    HmiSim sim;
    seedDemo(sim);
    EXPECT_EQ(sim.reg(6), 3);
    // Registers 7 to 30 hold twelve reference pairs, a capacitance then a tangent delta.
    for (uint16_t r = 7; r <= 30; r += 2) {
        EXPECT_GE(sim.reg(r), 5000) << r;   // capacitance x10 pF
        EXPECT_LE(sim.reg(r), 5600) << r;
        EXPECT_GE(sim.reg(r + 1), 300) << r + 1;   // tangent delta x1000 %
        EXPECT_LE(sim.reg(r + 1), 450) << r + 1;
    }
    // Thresholds lie above the references of their bushing: High below Very High.
    for (int s = 0; s < 3; ++s) {
        for (int p = 0; p < 4; ++p) {
            // For set s and position p, the reference pair is at 7 + 8s + 2p and four thresholds
            // start at 33 + 24s + 6p; s 1 and p 2 give reference 19 and thresholds 69 to 72.
            const uint16_t ref = uint16_t(7 + 8 * s + 2 * p), thr = uint16_t(33 + 24 * s + 6 * p);
            EXPECT_GT(sim.reg(thr), sim.reg(ref)) << thr;
            EXPECT_GT(sim.reg(thr + 1), sim.reg(thr)) << thr;
            // The third threshold is compared with the pair's second register, the tangent delta.
            EXPECT_GT(sim.reg(thr + 2), sim.reg(ref + 1)) << thr;
            EXPECT_GT(sim.reg(thr + 3), sim.reg(thr + 2)) << thr;
            // One more register per position, at 130 + 16s + 4p, must be nonzero.
            EXPECT_GT(sim.reg(uint16_t(130 + 16 * s + 4 * p)), 0) << s << p;
        }
    }
    tickDemo(sim, 1);
}

// The trace of hmi-sim: one line per request with its registers, the reply and the fault.
TEST_F(Sim, TraceLinesNameRequestReplyAndFault)
{
    std::mutex m;
    std::vector<std::string> lines;
    // The hook can run while the test thread is working, so lines is guarded by m.
    sim.setTraceHook([&](const Request& rq) {
        std::lock_guard lk(m);
        // A default time_point is passed; the clock text depends on local time, so only its shape
        // is checked below.
        lines.push_back(traceLine(rq, std::chrono::system_clock::time_point{}));
    });
    Fault altered;
    altered.kind = FaultKind::Altered;
    // Byte 2, the byte count 02, is XORed with 0x01 to 03; the expected reply carries a CRC
    // computed over the altered bytes.
    altered.bytes = 2;
    altered.code = 0x01;
    sim.faultNext(1, altered);
    EXPECT_EQ(hex(line->transact(kRead6, 7)), hex(withCrc(hex("01 03 03 00 00"))));
    line->send(withCrc(hex("01 10 00 0A 00 02 04 00 0B 00 0C")));
    EXPECT_EQ(line->receive(8).size(), 8u);
    sim.faultNext(1, Fault{FaultKind::Silence});
    // Two writes back to back without reading: the first silenced, the second a broadcast, so
    // neither is answered.
    line->send(withCrc(hex("01 06 00 76 00 02")));
    line->send(withCrc(hex("00 06 00 76 00 03")));
    EXPECT_EQ(hex(line->transact(withCrc(hex("01 03 FF FF 00 02")), 5)), hex(withCrc(hex("01 83 02"))));
    ASSERT_TRUE(sim.waitForRequests(5));
    // Clearing the hook before taking the lock stops any further pushes.
    sim.setTraceHook(nullptr);
    std::lock_guard lk(m);
    ASSERT_EQ(lines.size(), 5u);
    for (auto& l : lines) {
        ASSERT_GE(l.size(), 13u);
        EXPECT_EQ(l[2], ':') << l;
        // Strip the 12-character time and the space after it.
        l = l.substr(13);   // past "HH:MM:SS.mmm "
    }
    EXPECT_EQ(lines[0], "slave 1 fn 03 start 6 count 1 -> reply 7 bytes [fault: altered byte 2 ^ 0x01]");
    EXPECT_EQ(lines[1], "slave 1 fn 16 start 10 values 11 12 -> reply 8 bytes");
    EXPECT_EQ(lines[2], "slave 1 fn 06 start 118 values 2 -> no reply [fault: silence]");
    EXPECT_EQ(lines[3], "slave 0 (broadcast) fn 06 start 118 values 3 -> no reply");
    EXPECT_EQ(lines[4], "slave 1 fn 03 start 65535 count 2 -> exception 2");
}

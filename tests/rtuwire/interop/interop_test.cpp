// rtuwire as the master of a libmodbus RTU slave; socat links the two ptys.
#include "support.h"

#include <modbus/modbus.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// Declared here so posix_spawn can pass this process's own environment on to socat.
extern char** environ;

using namespace rtutest;

namespace {

constexpr int kCom = 9;
constexpr int kSlave = 17;
// The slave maps registers 0 to 199, so the reads and writes below can go past its end on purpose.
constexpr int kRegisters = 200;

// Each test gets two fresh ptys linked by socat, with a libmodbus slave served from a thread on
// one end and rtuwire opened on the other through COM kCom; TearDown undoes this in reverse order.
class RtuLibmodbus : public ::testing::Test {
protected:
    PortReset reset;
    TempDir dir;
    pid_t socat = -1;
    modbus_t* ctx = nullptr;
    modbus_mapping_t* map = nullptr;
    std::mutex m;
    std::atomic<bool> stop{false};
    // Members are destroyed in reverse order, so this thread is destroyed first and must already
    // be joined by TearDown; otherwise std::thread's destructor terminates the process.
    std::thread server;

    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        std::string a = dir.path() + "/master", b = dir.path() + "/slave";
        std::string endA = "pty,raw,echo=0,link=" + a, endB = "pty,raw,echo=0,link=" + b;
        char* argv[] = {const_cast<char*>("socat"), const_cast<char*>(endA.c_str()),
                        const_cast<char*>(endB.c_str()), nullptr};
        ASSERT_EQ(posix_spawn(&socat, SOCAT_EXECUTABLE, nullptr, nullptr, argv, environ), 0);
        // socat makes both links, then relays.
        struct stat st{};
        // Waits up to 500 × 10 ms = 5 s for socat to create both links.
        for (int i = 0; i < 500 && (stat(a.c_str(), &st) || stat(b.c_str(), &st)); ++i)
            usleep(10000);
        ASSERT_EQ(stat(a.c_str(), &st), 0);
        ASSERT_EQ(stat(b.c_str(), &st), 0);

        ctx = modbus_new_rtu(b.c_str(), 9600, 'N', 8, 2);
        ASSERT_NE(ctx, nullptr);
        modbus_set_slave(ctx, kSlave);
        if (getenv("RTUWIRE_TEST_DEBUG")) modbus_set_debug(ctx, TRUE);
        ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
        // Makes modbus_receive return every 50 ms even with no request, so serve() notices stop
        // soon after TearDown sets it.
        modbus_set_indication_timeout(ctx, 0, 50000);
        map = modbus_mapping_new(0, 0, kRegisters, 0);
        ASSERT_NE(map, nullptr);
        // Register i holds 0x9000 + 3i: register 150, for example, reads as 0x9000 + 450.
        for (int i = 0; i < kRegisters; ++i) map->tab_registers[i] = uint16_t(0x9000 + 3 * i);
        server = std::thread([this] { serve(); });

        pointCom(kCom, a);
        ASSERT_EQ(open_comm(kCom), 4);
        set_timeout(500, 3000, 0, 3000, 0);
    }

    void TearDown() override {
        close_comm();
        stop = true;
        // Joined before modbus_close, because serve() still uses ctx until its loop ends.
        if (server.joinable()) server.join();
        if (ctx) {
            modbus_close(ctx);
            modbus_free(ctx);
        }
        if (map) modbus_mapping_free(map);
        if (socat > 0) {
            kill(socat, SIGTERM);
            waitpid(socat, nullptr, 0);
        }
    }

    void serve() {
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!stop) {
            int n = modbus_receive(ctx, query);
            if (n > 0) {
                // The lock covers only the reply, which may write map, so reg() never reads a
                // register while it is being stored.
                std::lock_guard lk(m);
                modbus_reply(ctx, query, n, map);
            }
        }
    }

    uint16_t reg(int r) {
        std::lock_guard lk(m);
        return map->tab_registers[r];
    }
};

}  // namespace

TEST_F(RtuLibmodbus, ReadsAndWritesRegisters) {
    // Read: the largest block the program reads at once.
    ASSERT_EQ(modbus_rd(kSlave, 0, 102), 1u);
    for (uint32_t i = 0; i < 102; ++i) EXPECT_EQ(modbus_var(i), 0x9000u + 3 * i) << i;
    ASSERT_EQ(modbus_rd(kSlave, 150, 1), 1u);
    EXPECT_EQ(modbus_var(0), 0x9000u + 450);

    // Function 06.
    EXPECT_EQ(modbus_wr(kSlave, 10, 0xFEDC), 1u);
    EXPECT_EQ(reg(10), 0xFEDC);
    ASSERT_EQ(modbus_rd(kSlave, 9, 3), 1u);
    EXPECT_EQ(modbus_var(0), 0x9000u + 27);
    EXPECT_EQ(modbus_var(1), 0xFEDCu);
    EXPECT_EQ(modbus_var(2), 0x9000u + 33);

    // Function 16, built byte by byte in the library's buffer.
    const uint8_t frame[] = {kSlave, 0x10, 0x00, 20, 0x00, 0x03, 0x06,
                             0x00, 0x01, 0x80, 0x00, 0xFF, 0xFF};
    for (uint32_t i = 0; i < sizeof frame; ++i) modbus_store(i, frame[i]);
    // Thirteen bytes: slave, function 0x10, start 20, count 3, byte count 6, and three words; the
    // test expects 1 when the slave confirms the write.
    EXPECT_EQ(modbus_wrb(sizeof frame), 1u);
    EXPECT_EQ(reg(20), 0x0001);
    EXPECT_EQ(reg(21), 0x8000);
    EXPECT_EQ(reg(22), 0xFFFF);
    ASSERT_EQ(modbus_rd(kSlave, 20, 3), 1u);
    EXPECT_EQ(modbus_var(0), 1u);
    EXPECT_EQ(modbus_var(1), 0x8000u);
    EXPECT_EQ(modbus_var(2), 0xFFFFu);

    // At 56000 baud, one stop bit, all the same across the link.
    ASSERT_EQ(set_baud(56000, 1), 1u);
    EXPECT_EQ(modbus_wr(kSlave, 199, 7), 1u);
    ASSERT_EQ(modbus_rd(kSlave, 199, 1), 1u);
    EXPECT_EQ(modbus_var(0), 7u);
}

TEST_F(RtuLibmodbus, ExceptionReplies) {
    // Beyond the slave's registers: its exception reply, 5 bytes.
    EXPECT_EQ(modbus_rd(kSlave, 190, 20), 5u);
    // Register 500 is outside the map, so the exception reply gives 0.
    EXPECT_EQ(modbus_wr(kSlave, 500, 1), 0u);
    // The line is fine after them.
    EXPECT_EQ(modbus_rd(kSlave, 0, 1), 1u);
    EXPECT_EQ(modbus_var(0), 0x9000u);
}

// The hmi-sim program as scripts start it: first line "pty: <path>", served until SIGTERM.
#include "PtyMaster.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Spawns HMI_SIM_EXE with the given arguments and its stdout on a pipe that out reads line by
// line; pid stays -1 when the pipe or the spawn fails, which the tests catch with ASSERT_GT.
struct Program {
    pid_t pid = -1;
    FILE* out = nullptr;

    explicit Program(std::vector<std::string> args)
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The child's stdout becomes the pipe's write end, and the child drops its copy of the
        // read end.
        posix_spawn_file_actions_adddup2(&fa, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&fa, pipeFds[0]);
        // argv[0] is the program path itself, ahead of the caller's options.
        args.insert(args.begin(), HMI_SIM_EXE);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, HMI_SIM_EXE, &fa, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        // The parent closes its write end so that, once the child exits, fgets sees end-of-file
        // instead of blocking forever.
        close(pipeFds[1]);
        out = fdopen(pipeFds[0], "r");
    }
    // Kills and reaps only a child not already reaped: terminate and RefusesBadOptions set pid to
    // -1 after their own waitpid.
    ~Program()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out)
            fclose(out);
    }
    // Each call reads the next line of the child's stdout, so later calls get lines printed after
    // the pty line; it returns an empty string at end-of-file.
    std::string firstLine()
    {
        char buf[256] = {};
        if (!out || !fgets(buf, sizeof buf, out))
            return {};
        std::string s = buf;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }
    // Sends SIGTERM and returns the exit status (-1 when it did not exit normally).
    int terminate()
    {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

}  // namespace

TEST(HmiSimProgram, PrintsItsPtyAndServesUntilTerminated)
{
    // The folder name carries this process id, so parallel test processes do not share a registers
    // file.
    auto dir = std::filesystem::temp_directory_path() / ("hmi-sim-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto file = (dir / "regs.txt").string();
    // Two register lines, one value in decimal and one in hex.
    std::ofstream(file) << "6 2\n200 0x1234\n";

    Program p({"--demo", "--slave", "5", "--registers", file});
    ASSERT_GT(p.pid, 0);
    const std::string line = p.firstLine();
    // rfind with position 0 only matches at the start, so this checks the prefix.
    ASSERT_EQ(line.rfind("pty: /dev/pts/", 0), 0u) << line;
    // substr(5) drops "pty: ", leaving the device path.
    PtyMaster m(line.substr(5));
    ASSERT_TRUE(m.isOpen());
    // The file is loaded over the demo: 6 = 2, demo references still there.
    EXPECT_EQ(hex(m.transact(withCrc(hex("05 03 00 06 00 01")), 7)),
              hex(withCrc(hex("05 03 02 00 02"))));
    EXPECT_EQ(hex(m.transact(withCrc(hex("05 03 00 C8 00 01")), 7)),
              hex(withCrc(hex("05 03 02 12 34"))));
    // 0x18 = 24 registers from 7: slave, function, byte count, 48 data bytes and the CRC make 53.
    auto refs = m.transact(withCrc(hex("05 03 00 07 00 18")), 53);
    ASSERT_EQ(refs.size(), 53u);
    EXPECT_NE(refs[3] << 8 | refs[4], 0);
    EXPECT_EQ(p.terminate(), 0);
    std::filesystem::remove_all(dir);
}

// SIGUSR1 restarts the demo device between two requests: module 2's freeze is gone and the
// HMI serves module 1; the requests before and after are answered.
TEST(HmiSimProgram, DemoRestartsOnSigusr1WithoutLosingARequest)
{
    Program p({"--demo"});
    ASSERT_GT(p.pid, 0);
    const std::string line = p.firstLine();
    ASSERT_EQ(line.rfind("pty: /dev/pts/", 0), 0u) << line;
    PtyMaster m(line.substr(5));
    ASSERT_TRUE(m.isOpen());
    // A function-06 write is answered with an echo of the request.
    EXPECT_EQ(hex(m.transact(withCrc(hex("01 06 00 76 00 02")), 8)), hex(withCrc(hex("01 06 00 76 00 02"))));
    EXPECT_EQ(hex(m.transact(withCrc(hex("01 06 00 D1 00 40")), 8)), hex(withCrc(hex("01 06 00 D1 00 40"))));
    kill(p.pid, SIGUSR1);
    EXPECT_EQ(p.firstLine(), "restarted");
    EXPECT_EQ(hex(m.transact(withCrc(hex("01 03 00 D1 00 01")), 7)), hex(withCrc(hex("01 03 02 00 00"))));
    EXPECT_EQ(hex(m.transact(withCrc(hex("01 03 00 76 00 01")), 7)), hex(withCrc(hex("01 03 02 00 01"))));
    EXPECT_EQ(p.terminate(), 0);
}

TEST(HmiSimProgram, RefusesBadOptions)
{
    for (std::vector<std::string> args : {std::vector<std::string>{"--slave", "0"},
                                          {"--slave"}, {"--wire-baud", "x"}, {"--bogus"},
                                          {"--registers", "/nonexistent/regs.txt"}}) {
        Program p(args);
        ASSERT_GT(p.pid, 0);
        // The pipe reaches end-of-file when the child exits, so an empty line means nothing was
        // printed.
        EXPECT_EQ(p.firstLine(), "") << args[0];
        int status = 0;
        waitpid(p.pid, &status, 0);
        p.pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << args[0];
    }
}

TEST(HmiSimProgram, TracePrintsEachRequestAndItsReply)
{
    Program p({"--trace"});
    ASSERT_GT(p.pid, 0);
    const std::string line = p.firstLine();
    ASSERT_EQ(line.rfind("pty: /dev/pts/", 0), 0u) << line;
    PtyMaster m(line.substr(5));
    ASSERT_TRUE(m.isOpen());
    EXPECT_EQ(m.transact(withCrc(hex("01 03 00 06 00 01")), 7).size(), 7u);
    // With --trace, each request adds one line to stdout after the pty line.
    const std::string traced = p.firstLine();
    EXPECT_NE(traced.find(" slave 1 fn 03 start 6 count 1 -> reply 7 bytes"), std::string::npos)
        << traced;
    EXPECT_EQ(p.terminate(), 0);
}

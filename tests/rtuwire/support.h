// Helpers of the rtuwire tests: a temporary folder, a pty of the test's own, port clean-up.
#pragma once
#include <rtuwire.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

namespace rtutest {

using Ms = std::chrono::milliseconds;

inline Ms since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - t0);
}

// Closes whatever the library holds before and after each test.
struct PortReset {
    PortReset() { close_comm(); }
    ~PortReset() { close_comm(); }
};

class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/rtuwire-test-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) path_ = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A pty pair the test drives itself: the library opens path(), the test uses master().
class OwnPty {
public:
    OwnPty() {
        fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ >= 0 && grantpt(fd_) == 0 && unlockpt(fd_) == 0) {
            char name[128];
            if (ptsname_r(fd_, name, sizeof name) == 0) path_ = name;
        }
        // Keep the slave open so the line survives the library closing it.
        if (!path_.empty()) slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~OwnPty() {
        if (slave_ >= 0) close(slave_);
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0 && slave_ >= 0; }
    const std::string& path() const { return path_; }
    int master() const { return fd_; }

    // Line settings of the slave as the master side reads them.
    termios2 line() const {
        termios2 t{};
        ioctl(fd_, TCGETS2, &t);
        return t;
    }
    // Bytes the library sent, waiting up to ms for the first and 100 ms for each next one.
    std::vector<uint8_t> take(int ms = 2000) const {
        std::vector<uint8_t> out;
        int wait = ms;
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, wait) <= 0) break;
            uint8_t buf[256];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            out.insert(out.end(), buf, buf + n);
            wait = 100;
        }
        return out;
    }
    void give(const std::vector<uint8_t>& bytes) const {
        (void)!write(fd_, bytes.data(), bytes.size());
    }

private:
    int fd_ = -1;
    int slave_ = -1;
    std::string path_;
};

// True when another open of path can take the port exclusively right now.
inline bool canTake(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return ok;
}

inline void pointCom(int n, const std::string& path) {
    setenv(("RTUWIRE_COM" + std::to_string(n)).c_str(), path.c_str(), 1);
}

}  // namespace rtutest

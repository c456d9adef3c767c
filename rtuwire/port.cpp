// Serial port on Linux: termios2 for every rate, poll() for the read and write time-outs.
//
// COM n (1..20) is the device named by RTUWIRE_COM<n>, else /dev/ttyS<n-1>. The port is
// opened exclusively (TIOCEXCL and flock), so a port held elsewhere, also by this process,
// does not open. Line settings are read back after they are set; a difference is a refusal.
#include "port.h"

#include "crc.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

namespace rtuwire {

namespace {

Port g_port;

// Line defaults of open_comm.
constexpr uint32_t kOpenBaud = 9600;
constexpr Timeouts kOpenTimeouts{1000, 2000, 5000, 2000, 5000};

struct Rate {
    uint32_t baud;
    unsigned code;
};
constexpr Rate kRates[] = {
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300},
    {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
    {230400, B230400}, {460800, B460800}, {500000, B500000}, {576000, B576000},
    {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000},
    {4000000, B4000000},
};

unsigned rateCode(uint32_t baud) {
    for (const Rate& r : kRates)
        if (r.baud == baud) return r.code;
    return BOTHER;
}

constexpr Nanos kNever = -1;

Nanos millis(uint64_t ms) { return Nanos(ms) * 1000000; }

// multiplier x count + constant in milliseconds. The 32-bit values allow totals far beyond
// what fits in nanoseconds; those are capped at about 35 years, which is never in practice.
Nanos totalMillis(uint32_t multiplier, uint64_t count, uint32_t constant) {
    constexpr uint64_t kCapMs = uint64_t(1) << 40;
    uint64_t ms = constant;
    if (count != 0 && multiplier > (kCapMs - ms) / count) return millis(kCapMs);
    return millis(ms + uint64_t(multiplier) * count);
}

// Waits for `events` on fd until `deadline` (kNever: no bound). Returns the revents, 0 on
// time-out, -1 on an error other than an interruption.
int waitFor(int fd, short events, Nanos deadline) {
    for (;;) {
        timespec ts{};
        timespec* tsp = nullptr;
        if (deadline != kNever) {
            Nanos left = deadline - now();
            if (left <= 0) return 0;
            ts.tv_sec = time_t(left / 1000000000);
            ts.tv_nsec = long(left % 1000000000);
            tsp = &ts;
        }
        pollfd p{fd, events, 0};
        int r = ppoll(&p, 1, tsp, nullptr);
        if (r > 0) return p.revents;
        if (r == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

}  // namespace

Nanos now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Nanos(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

Port& port() { return g_port; }

void Port::release() {
    if (state_ == PortState::Held) {
        ioctl(fd_, TIOCNXCL);  // the pty may stay open on the far side: leave it reopenable
        ::close(fd_);
    }
    fd_ = -1;
    state_ = PortState::None;
}

int Port::open(int number) {
    if (number >= 1 && number <= 20) {
        release();  // a second open while a port is held closes it first
        char var[32];
        std::snprintf(var, sizeof var, "RTUWIRE_COM%d", number);
        char fallback[32];
        const char* path = std::getenv(var);
        if (!path) {
            std::snprintf(fallback, sizeof fallback, "/dev/ttyS%d", number - 1);
            path = fallback;
        }
        // Another device: no late reply of the last one's requests can come here.
        if (device_ != path) pending_ = Pending{};
        device_ = path;
        int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        bool ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        // Not a terminal: the open stands, reading the line settings fails below.
        if (ok && ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) ok = false;
        if (!ok) {
            if (fd >= 0) ::close(fd);
            state_ = PortState::OpenFailed;
            return 1;
        }
        fd_ = fd;
        state_ = PortState::Held;
        timeouts_ = kOpenTimeouts;  // bounded also when the set-up below fails
    }
    if (state_ == PortState::OpenFailed) return 1;
    if (state_ == PortState::None) return 2;
    return setUp();
}

int Port::setUp() {
    termios2 t{};
    if (ioctl(fd_, TCGETS2, &t) != 0) return 2;
    if (!applyLine(kOpenBaud, 2, true)) return 3;
    timeouts_ = kOpenTimeouts;
    return 4;
}

bool Port::applyLine(uint32_t baud, int stopBits, bool raw) {
    if (baud == 0) return false;  // B0 would hang the line up
    termios2 t{};
    if (ioctl(fd_, TCGETS2, &t) != 0) return false;
    if (raw) {
        t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                               IXON | IXOFF | IXANY | INPCK);
        t.c_oflag &= ~tcflag_t(OPOST);
        t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_cflag &= ~tcflag_t(CRTSCTS);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    }
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= CS8;
    if (stopBits == 2) t.c_cflag |= CSTOPB;
    t.c_cflag |= rateCode(baud);  // input rate bits 0: input follows the output rate
    t.c_ospeed = baud;
    t.c_ispeed = baud;
    if (ioctl(fd_, TCSETS2, &t) != 0) return false;

    termios2 back{};
    if (ioctl(fd_, TCGETS2, &back) != 0) return false;
    const tcflag_t frame = CSIZE | PARENB | CSTOPB;
    const bool kept = (back.c_cflag & frame) == (t.c_cflag & frame) && back.c_ospeed == baud &&
                      back.c_ispeed == baud;
    if (kept) baud_ = baud;
    return kept;
}

int Port::close() {
    bool held = state_ == PortState::Held;
    release();  // Linux frees the descriptor whatever close() reports
    return held ? 1 : 0;
}

bool Port::setBaud(uint32_t baud, uint32_t stop) {
    if (state_ != PortState::Held) return false;
    return applyLine(baud, stop == 1 ? 1 : 2, false);
}

void Port::setTimeouts(const Timeouts& t) {
    if (state_ == PortState::Held) timeouts_ = t;
}

void Port::purgeInput() {
    if (state_ == PortState::Held) ioctl(fd_, TCFLSH, TCIFLUSH);
}

size_t Port::read(uint8_t* dst, size_t want, int slave, int function, ReadEnd* end) {
    ReadEnd ignored;
    ReadEnd& how = end ? *end : ignored;
    how = ReadEnd::Gone;
    if (state_ != PortState::Held || !dst) return 0;
    how = ReadEnd::Complete;
    if (want == 0) return 0;
    how = ReadEnd::TimeOut;
    const Timeouts& to = timeouts_;
    const Nanos start = now();

    bool immediate = to.readInterval == kMaxDword && to.readMultiplier == 0 && to.readConstant == 0;
    bool firstByte = to.readInterval == kMaxDword && to.readMultiplier == kMaxDword &&
                     to.readConstant > 0 && to.readConstant < kMaxDword;
    Nanos total = kNever;
    Nanos interval = kNever;
    if (firstByte) {
        total = start + millis(to.readConstant);
    } else if (!immediate) {
        if (to.readMultiplier != 0 || to.readConstant != 0)
            total = start + totalMillis(to.readMultiplier, want, to.readConstant);
        if (to.readInterval != 0 && to.readInterval != kMaxDword) interval = millis(to.readInterval);
    }

    size_t got = 0;
    Nanos last = 0;
    for (;;) {
        ssize_t r = ::read(fd_, dst + got, want - got);
        if (r > 0) {
            got += size_t(r);
            last = now();
            if (got == want) {
                how = ReadEnd::Complete;
                return got;
            }
            if (firstByte) return got;
            if (function >= 0 && got >= 5 && dst[0] == uint8_t(slave) &&
                dst[1] == uint8_t(function | 0x80) && crcMatches(dst, 3)) {
                how = ReadEnd::Exception;
                return got;
            }
            continue;
        }
        if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
            how = ReadEnd::Gone;  // end of file, or the line failed (a hung-up pty gives EIO)
            return got;
        }
        if (errno == EINTR) continue;
        if (immediate) return got;

        Nanos deadline = total;
        if (got > 0 && interval != kNever) {
            Nanos gap = last + interval;
            if (deadline == kNever || gap < deadline) deadline = gap;
        }
        int ev = waitFor(fd_, POLLIN, deadline);
        if (ev == 0) return got;
        if (ev < 0 || !(ev & POLLIN)) {
            how = ReadEnd::Gone;  // hang-up or error with nothing to read
            return got;
        }
    }
}

void Port::attempted(const uint8_t* request, size_t length, Nanos readFrom, ReadEnd end) {
    const bool again = pending_.active && pending_.request.size() == length &&
                       std::equal(request, request + length, pending_.request.begin());
    // The time-out of an attempt is as long as it waited for its reply.
    const Nanos waited = now() - readFrom;
    if (again) {
        // One more attempt of a request that timed out: it may have taken the late reply to
        // an earlier attempt, and its own reply may then come up to one time-out late.
        if (end == ReadEnd::TimeOut) pending_.wait = std::max(pending_.wait, waited);
        pending_.until = std::max(pending_.until, readFrom + 2 * pending_.wait);
        return;
    }
    if (end != ReadEnd::TimeOut) return;
    pending_.active = true;
    pending_.request.assign(request, request + length);
    pending_.wait = waited;
    pending_.until = readFrom + 2 * waited;  // one time-out after the end of its wait
}

void Port::settle(const uint8_t* request, size_t length) {
    if (state_ != PortState::Held) return;
    // Past "until" no late reply is waited for any more, also by the same request.
    if (pending_.active && now() >= pending_.until) pending_ = Pending{};
    if (pending_.active) {
        const bool again = pending_.request.size() == length &&
                           std::equal(request, request + length, pending_.request.begin());
        if (!again) {
            drain(pending_.until);
            pending_ = Pending{};
        }
    }
    purgeInput();
}

void Port::drain(Nanos until) {
    // A frame ends with a gap of 3.5 characters (11 bits each); one still coming in at
    // `until` is dropped whole, waiting at most the time of a frame of 256 characters.
    const Nanos charNs = Nanos(11) * 1000000000 / Nanos(baud_ ? baud_ : 9600);
    const Nanos gap = std::max<Nanos>(charNs * 7 / 2, millis(2));
    const Nanos cap = until + 256 * charNs + gap;
    uint8_t sink[256];
    Nanos last = kNever;
    for (;;) {
        ssize_t r = ::read(fd_, sink, sizeof sink);
        if (r > 0) {
            last = now();
            continue;
        }
        if (r == 0 || (errno != EINTR && errno != EAGAIN)) return;
        if (errno == EINTR) continue;
        Nanos deadline = until;
        if (last != kNever && last + gap > deadline) deadline = std::min(last + gap, cap);
        int ev = waitFor(fd_, POLLIN, deadline);
        if (ev <= 0 || !(ev & POLLIN)) return;
    }
}

WriteResult Port::write(const uint8_t* src, size_t length) {
    WriteResult res;
    if (state_ != PortState::Held) return res;
    res.ok = true;
    if (length == 0 || !src) return res;
    const Timeouts& to = timeouts_;
    Nanos deadline = kNever;
    if (to.writeMultiplier != 0 || to.writeConstant != 0)
        deadline = now() + totalMillis(to.writeMultiplier, length, to.writeConstant);
    while (res.written < length) {
        ssize_t r = ::write(fd_, src + res.written, length - res.written);
        if (r > 0) {
            res.written += size_t(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno != EAGAIN) {
            res.ok = false;
            return res;
        }
        int ev = waitFor(fd_, POLLOUT, deadline);
        if (ev == 0) return res;  // time-out: a short write, not a failure
        if (ev < 0 || (ev & (POLLERR | POLLNVAL)) || ((ev & POLLHUP) && !(ev & POLLOUT))) {
            res.ok = false;
            return res;
        }
    }
    return res;
}

}  // namespace rtuwire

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
#include <sys/stat.h>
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
        int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        bool ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        // Not a terminal: the open stands, reading the line settings fails below.
        if (ok && ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) ok = false;
        if (!ok) {
            if (fd >= 0) ::close(fd);
            state_ = PortState::OpenFailed;
            return 1;
        }
        // Another device: no reply owed by the last one can come here. Two names of one
        // device (a link and its target) are one device.
        struct stat st{};
        DeviceId id;
        if (fstat(fd, &st) == 0) id = {true, st.st_dev, st.st_ino, st.st_rdev};
        if (!(id == device_) || !id.known) {
            owed_.clear();
            rx_.clear();
            outOfStep_ = false;
        }
        device_ = id;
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

    const bool firstByte = to.readInterval == kMaxDword && to.readMultiplier == kMaxDword &&
                           to.readConstant > 0 && to.readConstant < kMaxDword;
    const Nanos wait = readWait(want);
    const Nanos total = wait == kNever ? kNever : start + wait;
    const Nanos interval = byteInterval();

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

Nanos Port::charTime() const { return Nanos(11) * 1000000000 / Nanos(baud_ ? baud_ : 9600); }

// A frame ends with a gap of 3.5 characters; at least 2 ms, as a pty or adapter may pause.
Nanos Port::frameGap() const { return std::max<Nanos>(charTime() * 7 / 2, millis(2)); }

Nanos Port::readWait(size_t want) const {
    const Timeouts& to = timeouts_;
    if (to.readInterval == kMaxDword && to.readMultiplier == 0 && to.readConstant == 0) return 0;
    if (to.readInterval == kMaxDword && to.readMultiplier == kMaxDword && to.readConstant > 0 &&
        to.readConstant < kMaxDword)
        return millis(to.readConstant);
    if (to.readMultiplier == 0 && to.readConstant == 0) return kNever;
    return totalMillis(to.readMultiplier, want, to.readConstant);
}

Nanos Port::byteInterval() const {
    const uint32_t ms = timeouts_.readInterval;
    return ms != 0 && ms != kMaxDword ? millis(ms) : kNever;
}

Nanos Port::quietBound(size_t want) const {
    const Nanos read = readWait(want);
    const Nanos wait = std::max(owed_.wait(), read == kNever ? 0 : read);
    return std::max(kQuietWaits * wait, frameGap());
}

bool Port::queued() const {
    int n = 0;
    return ioctl(fd_, FIONREAD, &n) == 0 && n > 0;
}

Port::Exchange Port::transact(const uint8_t* request, size_t length, uint8_t* reply,
                              const Expect& e, bool readAfterFailedSend) {
    Exchange x;
    if (state_ == PortState::Held) {
        const Nanos quiet = quietBound(e.want);
        if (!owed_.empty())
            settleOwed(quiet, request, length);
        else if (!outOfStep_ && (!rx_.empty() || queued() || tailComing()))
            outOfStep_ = !dropNoise();  // bytes no request owes: noise, a slip or a doubled reply
        spoiltAt_ = 0;
        if (outOfStep_ && !regainStep(quiet)) {
            x.sent = true;  // held back: fails as a time-out
            x.end = ReadEnd::TimeOut;
            return x;
        }
    }
    const bool owed = !owed_.empty();
    x.sent = write(request, length).ok;
    if (!x.sent && !readAfterFailedSend) return x;
    const Nanos readFrom = lastTx_ = now();
    if (owed && state_ == PortState::Held) {
        owed_.add(request, length);
        const bool sent = x.sent;
        x = readOwed(request, length, reply, e, readFrom);
        x.sent = sent;
        return x;
    }
    x.n = read(reply, e.want, e.slave, e.function, &x.end);
    if (x.end == ReadEnd::TimeOut) {
        // Its reply may still come, after this or a later request (bytes that came may be
        // noise, or its reply cut short).
        owed_.add(request, length);
        owed_.timedOut(now() - readFrom);
    } else if (x.end == ReadEnd::Complete && e.own && !e.own(reply, x.n, e.context)) {
        spoiltAt_ = now();  // a stray byte in front leaves the reply's last ones behind
    }
    return x;
}

Nanos Port::settle() const { return std::max<Nanos>(5 * frameGap(), millis(40)); }

bool Port::tailComing() {
    if (spoiltAt_ == 0) return false;
    const int ev = waitFor(fd_, POLLIN, spoiltAt_ + 2 * frameGap());
    spoiltAt_ = 0;
    return ev != 0;  // bytes, or a line that failed (the request shows it)
}

bool Port::dropNoise() {
    size_t n = rx_.size();
    rx_.clear();
    uint8_t buf[256];
    for (;;) {
        const ssize_t r = ::read(fd_, buf, sizeof buf);
        if (r > 0) {
            n += size_t(r);
            lastRx_ = now();
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r == 0 || errno != EAGAIN) return true;  // the line failed: the request shows it
        if (n >= kShortestReply) return false;
        // Fewer than any reply has: noise once the line stays quiet for the settle.
        const int ev = waitFor(fd_, POLLIN, lastRx_ + settle());
        return ev == 0 || ev < 0 || !(ev & POLLIN);  // else still coming: can be a reply
    }
}

void Port::settleOwed(Nanos quiet, const uint8_t* request, size_t length) {
    uint8_t buf[256];
    for (;;) {  // what came since the last transaction
        ssize_t r = ::read(fd_, buf, sizeof buf);
        if (r > 0) {
            rx_.insert(rx_.end(), buf, buf + r);
            lastRx_ = now();
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        break;
    }
    bool counted = countFrames(request, length);
    if (counted && !rx_.empty()) {
        // A frame still coming in: wait for its rest, at most the time of one long frame.
        const Nanos cap = now() + 256 * charTime() + frameGap();
        while (counted && !rx_.empty()) {
            if (waitFor(fd_, POLLIN, std::min(cap, now() + frameGap())) <= 0) break;
            ssize_t r = ::read(fd_, buf, sizeof buf);
            if (r <= 0) break;
            rx_.insert(rx_.end(), buf, buf + r);
            lastRx_ = now();
            counted = countFrames(request, length);
        }
    }
    // The start of a frame that stopped: one of this request's replies spoilt, or noise.
    if (counted && owed_.allOf(request, length)) rx_.clear();
    if (!counted || !rx_.empty()) outOfStep_ = true;  // cannot be counted
    // Quiet for the bound after the last request and the last byte: nothing more comes.
    if (!outOfStep_ && now() - std::max(lastTx_, lastRx_) >= quiet) owed_.clear();
}

bool Port::regainStep(Nanos quiet) {
    const Nanos cap = now() + kDrainBounds * quiet;
    uint8_t sink[256];
    for (;;) {
        const ssize_t r = ::read(fd_, sink, sizeof sink);
        if (r > 0) {
            lastRx_ = now();
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r == 0 || errno != EAGAIN) return true;  // the line failed: the request shows it
        const Nanos until = std::max(lastTx_, lastRx_) + quiet;
        const Nanos t = now();
        if (t >= until) {
            owed_.clear();
            rx_.clear();
            outOfStep_ = false;
            return true;
        }
        if (t >= cap) return false;
        const int ev = waitFor(fd_, POLLIN, std::min(cap, until));
        if (ev < 0 || (ev > 0 && !(ev & POLLIN))) return true;
    }
}

Port::Head Port::takeFrame(const uint8_t* request, size_t length, std::vector<uint8_t>& frame,
                           bool& onlyThis) {
    const size_t len = replyLength(rx_.data(), rx_.size());
    if (len == 0 || rx_.size() < len) return Head::Partial;
    if (!crcMatches(rx_.data(), len - 2)) {
        // Whatever comes answers an attempt of `request`: these bytes are one of its replies
        // spoilt, or noise. Counted against none, so more may be owed than will come, never
        // fewer.
        if (!owed_.allOf(request, length)) return Head::NotAFrame;
        frame.assign(rx_.begin(), rx_.begin() + ptrdiff_t(len));
        rx_.erase(rx_.begin(), rx_.begin() + ptrdiff_t(len));
        return Head::Spoilt;
    }
    const Owed::Answer a = owed_.answered(request, length, rx_.data(), len);
    if (!a.owed) outOfStep_ = true;  // a reply no attempt owes
    onlyThis = a.onlyThis;
    frame.assign(rx_.begin(), rx_.begin() + ptrdiff_t(len));
    rx_.erase(rx_.begin(), rx_.begin() + ptrdiff_t(len));
    return Head::Frame;
}

bool Port::countFrames(const uint8_t* request, size_t length) {
    std::vector<uint8_t> frame;
    bool onlyThis = false;
    Head head;
    while ((head = takeFrame(request, length, frame, onlyThis)) == Head::Frame ||
           head == Head::Spoilt) {
    }
    return head == Head::Partial;
}

Port::Exchange Port::readOwed(const uint8_t* request, size_t length, uint8_t* reply,
                              const Expect& e, Nanos readFrom) {
    Exchange x;
    x.end = ReadEnd::TimeOut;
    const Nanos wait = readWait(e.want);
    const Nanos deadline = wait == kNever ? kNever : readFrom + wait;
    const Nanos interval = byteInterval();
    Nanos lastByte = readFrom;
    bool other = false;  // a frame came that this request could not take
    const auto fail = [&](ReadEnd end) {
        if (end == ReadEnd::TimeOut) {
            owed_.timedOut(now() - readFrom);
            if (other) outOfStep_ = true;  // which attempt it answered is not known
        }
        x.end = end;
        x.n = std::min(rx_.size(), e.want);
        std::copy(rx_.begin(), rx_.begin() + ptrdiff_t(x.n), reply);
        return x;
    };
    std::vector<uint8_t> frame;
    for (;;) {
        for (;;) {  // the whole frames that came
            bool onlyThis = false;
            const Head head = takeFrame(request, length, frame, onlyThis);
            if (head == Head::Partial) break;
            if (head == Head::NotAFrame) {
                outOfStep_ = true;  // nothing after it can be counted
                rx_.clear();
                return fail(ReadEnd::TimeOut);
            }
            if (head == Head::Spoilt) {  // a failed attempt, as a bad CRC is
                if (other) outOfStep_ = true;
                x.n = std::min(frame.size(), e.want);
                std::copy(frame.begin(), frame.begin() + ptrdiff_t(x.n), reply);
                x.end = ReadEnd::Complete;
                return x;
            }
            const size_t len = frame.size();
            const bool exception = len == 5 && e.function >= 0 && frame[0] == uint8_t(e.slave) &&
                                   frame[1] == uint8_t(e.function | 0x80);
            // Taken only when whichever attempt it answers is this request's.
            if (exception || (onlyThis && len <= e.want && e.own(frame.data(), len, e.context))) {
                std::copy(frame.begin(), frame.end(), reply);
                x.n = len;
                x.end = exception ? ReadEnd::Exception : ReadEnd::Complete;
                return x;
            }
            other = true;
        }
        Nanos until = deadline;
        if (!rx_.empty() && interval != kNever && (until == kNever || lastByte + interval < until))
            until = lastByte + interval;
        const int ev = waitFor(fd_, POLLIN, until);
        if (ev == 0) return fail(ReadEnd::TimeOut);  // the rest of a frame is counted next time
        if (ev < 0 || !(ev & POLLIN)) return fail(ReadEnd::Gone);
        uint8_t buf[256];
        const ssize_t r = ::read(fd_, buf, sizeof buf);
        if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN)) return fail(ReadEnd::Gone);
        if (r < 0) continue;
        rx_.insert(rx_.end(), buf, buf + r);
        lastByte = lastRx_ = now();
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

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

constexpr size_t kKeptNoise = 1024;  // noise kept in front of where a reply can start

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
            times_.clear();
            doubtUntil_ = 0;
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
        // A frame an attempt doubted can have is its late reply, not a slip.
        if (!owed_.empty() || (doubting(now()) && (!rx_.empty() || queued())))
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
    if (!owed) answeredWhileOwed_ = false;
    // Its reply's turnaround counts from before the write: a pause of this process around
    // the write can make a reply look later than it was, never sooner.
    const Nanos sentFrom = now();
    x.sent = write(request, length).ok;
    if (!x.sent && !readAfterFailedSend) return x;
    const Nanos readFrom = lastTx_ = now();
    const Timeouts& to = timeouts_;
    if (state_ != PortState::Held ||
        (to.readInterval == kMaxDword && to.readMultiplier == kMaxDword)) {
        // No port, or a read that returns at its first byte: a plain read.
        x.n = read(reply, e.want, e.slave, e.function, &x.end);
        if (x.end == ReadEnd::TimeOut) {
            owed_.add(request, length);
            owed_.timedOut(now() - readFrom);
        }
        return x;
    }
    owed_.add(request, length);
    const bool sent = x.sent;
    x = readReply(request, length, reply, e, sentFrom, readFrom, !owed);
    x.sent = sent;
    return x;
}

namespace {

// How the bytes at `b` (n of them) stand to the reply `e` expects.
enum class Start { No, Partial, Reply, Exception };
Start replyAt(const Port::Expect& e, const uint8_t* b, size_t n) {
    const bool exception = e.function >= 0 && b[0] == uint8_t(e.slave) &&
                           (n < 2 || b[1] == uint8_t(e.function | 0x80));
    if (exception && n >= kShortestFrame && crcMatches(b, 3)) return Start::Exception;
    if (std::equal(b, b + std::min(n, e.headLength), e.head))
        return n >= e.want ? Start::Reply : Start::Partial;
    return exception && n < kShortestFrame ? Start::Partial : Start::No;
}

// The reply's header with one byte wrong.
bool headOneOff(const Port::Expect& e, const uint8_t* b, size_t n) {
    if (n < e.headLength || e.headLength == 0) return false;
    size_t wrong = 0;
    for (size_t i = 0; i < e.headLength; ++i) wrong += b[i] != e.head[i] ? 1 : 0;
    return wrong == 1;
}

// `timed`: this device's reply times are known (see usualTurnaround).
Rule decide(Came c, When w, bool timed) {
    const bool fresh = w == When::Fresh;
    switch (c) {
    case Came::Reply:
        if (w == When::Doubt) return {Act::Skip, Count::Doubt};
        return w == When::Owed ? Rule{Act::GiveIfOnly, Count::Oldest} : Rule{Act::Give, Count::Answered};
    case Came::Exception:
        if (w == When::Alone) return {Act::Give, Count::Answered};
        if (timed) return {Act::Give, Count::None};
        return {Act::Give, fresh ? Count::Answered : Count::Oldest};
    case Came::Spoilt:
        if (w == When::Alone) return {Act::Give, Count::None};
        if (timed) return {Act::Skip, Count::None};
        return {Act::Give, fresh ? Count::Answered : Count::None};
    case Came::OneOff:
        return fresh ? Rule{Act::Give, Count::Answered} : Rule{Act::GiveIfNone, Count::Oldest};
    case Came::Other:
        if (w == When::Alone) return {Act::Give, Count::None};
        if (!timed && fresh) return {Act::Give, Count::None, true};
        return {Act::Skip, Count::Oldest};
    case Came::Garbled:
        if (w == When::Alone) return {Act::Give, Count::None};
        return {Act::Wait, Count::None};
    }
    return {Act::Wait, Count::None};
}

}  // namespace

Nanos Port::slack() const { return std::max(2 * frameGap(), millis(kSlackMs)); }

Nanos Port::usualTurnaround(Nanos wait) const {
    const Nanos usual = times_.usual(slack());
    if (usual < 0 || (wait != kNever && usual > wait / 2)) return -1;
    return usual;
}

bool Port::quietUntil(Nanos until) { return !queued() && waitFor(fd_, POLLIN, until) == 0; }

// What one attempt's read has seen so far.
struct Port::Reading {
    const uint8_t* request;
    size_t length;
    const Expect& e;
    Nanos sentFrom, readFrom, deadline;
    Nanos usual;  // the usual turnaround on a timed line, else -1
    bool fresh, timed;
    size_t p = 0;       // where in rx_ its reply can start: bytes before are noise
    size_t looked = 0;  // bytes in rx_ already looked at after a frame gap of quiet
    Nanos lastByte;
    bool onePiece;       // the bytes of this read came with no pause of a frame gap
    bool other = false;  // a frame came that it could not take (counted for no attempt of it)
};

// What came, and where in rx_.
struct Port::Event {
    Came came;
    size_t at, length;
    Nanos turnaround;  // from the request to its end, less its time on the wire
};

bool Port::whatCame(Reading& r, Event& ev) {
    const Expect& e = r.e;
    const size_t n = rx_.size();
    Start s = Start::No;
    while (r.p < n && (s = replyAt(e, rx_.data() + r.p, n - r.p)) == Start::No) ++r.p;
    const bool quiet = now() - r.lastByte >= frameGap();
    Found f;
    const bool frame = findFrame(rx_.data(), n, 0, f);
    ev = {Came::Other, 0, 0, 0};
    if ((s == Start::Reply || s == Start::Exception) && (!frame || r.p <= f.at)) {
        const uint8_t* b = rx_.data() + r.p;
        ev.at = r.p;
        ev.length = s == Start::Exception ? kShortestFrame : e.want;
        ev.came = s == Start::Exception                                      ? Came::Exception
                  : crcMatches(b, ev.length - 2) && e.own(b, ev.length, e.context) ? Came::Reply
                                                                                   : Came::Spoilt;
        if (ev.came == Came::Spoilt && r.timed) {
            if (!quiet) return false;  // judged with the bytes that came with it
            ev.length = n - r.p;
        }
    } else if (frame) {
        ev.at = f.at;
        ev.length = f.length;
        if (!r.timed && f.at == 0 && f.length == e.want && headOneOff(e, rx_.data(), f.length))
            ev.came = Came::OneOff;
    } else if (n > 0 && r.p == n && n != r.looked && quiet) {
        r.looked = n;
        ev.length = n;
        if (!r.timed && r.onePiece && n == e.want && headOneOff(e, rx_.data(), n))
            ev.came = Came::OneOff;
        else if (r.timed && n >= e.want)
            ev.came = Came::Garbled;
        else
            return false;
    } else {
        return false;
    }
    ev.turnaround = r.lastByte - r.sentFrom - wireTime(ev.length);
    return true;
}

bool Port::inUsualTime(const Reading& r, Nanos turnaround) const {
    // A reply cannot end sooner than its bytes take on the wire after the request (within a
    // character: the device may start its clock before the write returns).
    return r.timed && turnaround >= -charTime() && turnaround <= r.usual;
}

When Port::whenCame(const Reading& r, const Event& ev) {
    const bool inTime = inUsualTime(r, ev.turnaround);
    const bool reply = ev.came == Came::Reply;
    if (inTime && !(r.fresh && reply) && (r.fresh || !answeredWhileOwed_) &&
        ev.at + ev.length == rx_.size()) {
        // Nothing behind it for two frame gaps, nor until its reply could still end (a fresh
        // attempt's own reply is taken without looking): in the usual time when it came
        // sooner than this device's replies come (the smoothed turnaround less the slack),
        // else by the device's variation.
        const bool early = ev.turnaround < times_.smoothed() - slack();
        Nanos behind = std::max(r.lastByte, r.readFrom + wireTime(std::max(ev.length, r.e.want)) +
                                                (early ? r.usual : times_.spread())) +
                       2 * frameGap();
        if (r.deadline != kNever) behind = std::min(behind, r.deadline);
        if (quietUntil(behind)) return When::Alone;
    }
    // Outside its usual time while an attempt doubted can have it.
    if (r.fresh && reply && !inTime && doubting(r.lastByte) &&
        doubt_.canHave(rx_.data() + ev.at, ev.length))
        return When::Doubt;
    return r.fresh ? When::Fresh : When::Owed;
}

bool Port::count(Reading& r, const Event& ev, When w, const Rule& rule) {
    const uint8_t* b = rx_.data() + ev.at;
    Owed::Answer a;
    switch (rule.count) {
    case Count::Answered:
        if (w == When::Alone && !r.fresh) {
            // Its own, or the late reply of the oldest owed that can have it: those after that
            // one are doubted a while.
            Owed rest = owed_;
            rest.answered(r.request, r.length, b, ev.length);
            if (doubting(r.lastByte)) rest.putBefore(doubt_);
            doubt_ = rest;
            doubtUntil_ = r.lastByte + kQuietWaits * std::max(r.deadline - r.readFrom, owed_.wait());
        }
        // A fresh read's own reply in its usual time, the first frame it saw: a device that
        // answers in order owes nothing older.
        if (w == When::Fresh && inUsualTime(r, ev.turnaround) && !r.other) {
            doubt_.clear();
            doubtUntil_ = 0;
        }
        owed_.clear();
        break;
    case Count::Doubt:
    case Count::Oldest:
        if (lateAfterAll(b, ev.length)) r.fresh = false;
        a = owed_.answered(r.request, r.length, b, ev.length);
        if (a.owed) answeredWhileOwed_ = true;
        // Counted for an older attempt: the device answered late, unless it came at the usual
        // time of this one (then whose it is stays open).
        if (a.late && !inUsualTime(r, ev.turnaround)) times_.late();
        // A frame no attempt can have puts the line out of step, unless it ends the attempt
        // as its reply spoilt.
        if (!a.owed && rule.act != Act::GiveIfNone) outOfStep_ = true;
        lastRx_ = r.lastByte;
        break;
    case Count::None: break;
    }
    if (rule.outOfStep) outOfStep_ = true;
    const bool ends = rule.act == Act::Give || (rule.act == Act::GiveIfOnly && a.onlyThis) ||
                      (rule.act == Act::GiveIfNone && !a.owed);
    if (!ends) {
        r.other = r.other || (rule.count != Count::Doubt && (ev.came == Came::Reply || ev.came == Came::Other));
    } else if (ev.came == Came::Reply) {
        if (w == When::Fresh) times_.add(ev.turnaround >= -charTime() ? std::max<Nanos>(ev.turnaround, 0) : -1);
    } else {
        spoiltAt_ = now();  // its rest, if any, is looked for before the next request
        if (r.other) outOfStep_ = true;
    }
    return ends;
}

bool Port::lateAfterAll(const uint8_t* frame, size_t n) {
    if (!doubting(now()) || !doubt_.canHave(frame, n)) return false;
    owed_.putBefore(doubt_);
    doubt_.clear();
    doubtUntil_ = 0;
    times_.late();
    answeredWhileOwed_ = true;
    return true;
}

Port::Exchange Port::readReply(const uint8_t* request, size_t length, uint8_t* reply,
                               const Expect& e, Nanos sentFrom, Nanos readFrom, bool fresh) {
    const Nanos wait = readWait(e.want);
    const Nanos usual = usualTurnaround(wait);
    Reading r{request, length, e, sentFrom, readFrom, wait == kNever ? kNever : readFrom + wait, usual, fresh,
              usual >= 0, 0, 0, readFrom, rx_.empty(), false};
    const Nanos interval = byteInterval();
    for (;;) {
        Event ev;
        if (whatCame(r, ev)) {
            const When w = whenCame(r, ev);
            const Rule rule = decide(ev.came, w, r.timed);
            if (count(r, ev, w, rule)) {
                Exchange x;
                x.n = std::min(ev.length, e.want);
                std::copy(rx_.begin() + ptrdiff_t(ev.at), rx_.begin() + ptrdiff_t(ev.at + x.n), reply);
                rx_.erase(rx_.begin(), rx_.begin() + ptrdiff_t(ev.at + ev.length));
                x.end = ev.came == Came::Exception ? ReadEnd::Exception : ReadEnd::Complete;
                return x;
            }
            if (rule.act != Act::Wait) {
                rx_.erase(rx_.begin(), rx_.begin() + ptrdiff_t(ev.at + ev.length));
                r.p = r.looked = 0;
                continue;
            }
        }
        const size_t n = rx_.size();
        if (n > kKeptNoise && r.p > 0) {  // noise in front of where the reply can start
            const size_t drop = std::min(r.p, frameStillComing(rx_.data(), n));
            if (drop > 0) {
                rx_.erase(rx_.begin(), rx_.begin() + ptrdiff_t(drop));
                r.p -= drop;
                r.looked = 0;
                continue;
            }
        }
        uint8_t buf[256];
        // A read with nothing owed takes no byte beyond the reply that can start at p.
        const size_t need = r.fresh && r.p + e.want > n ? std::min(sizeof buf, r.p + e.want - n) : sizeof buf;
        const ssize_t got = ::read(fd_, buf, need);
        if (got > 0) {
            const Nanos t = now();
            if (n > 0 && t - r.lastByte > frameGap()) r.onePiece = false;
            rx_.insert(rx_.end(), buf, buf + got);
            r.lastByte = t;
            continue;
        }
        if (got == 0 || (errno != EINTR && errno != EAGAIN)) return fail(r, ReadEnd::Gone, reply);
        if (errno == EINTR) continue;
        Nanos until = r.deadline;
        if (r.p < n && interval != kNever && (until == kNever || r.lastByte + interval < until))
            until = r.lastByte + interval;  // the bytes of its reply stopped coming
        // Bytes with no header, or its reply spoilt, are looked at after a frame gap.
        const bool gap = n > 0 && ((r.p == n && n != r.looked) || (r.timed && r.p + e.want <= n));
        if (gap && (until == kNever || r.lastByte + frameGap() < until)) until = r.lastByte + frameGap();
        const int revents = waitFor(fd_, POLLIN, until);
        if (revents == 0) {
            if (gap && until == r.lastByte + frameGap()) continue;
            return fail(r, ReadEnd::TimeOut, reply);
        }
        if (revents < 0 || !(revents & POLLIN)) return fail(r, ReadEnd::Gone, reply);
    }
}

Port::Exchange Port::fail(const Reading& r, ReadEnd end, uint8_t* reply) {
    Exchange x;
    if (end == ReadEnd::TimeOut) {
        owed_.timedOut(now() - r.readFrom);
        if (r.other) outOfStep_ = true;  // which attempt it answered is not known
    } else if (r.fresh) {
        owed_.clear();  // a line that failed owes nothing
    }
    x.end = end;
    x.n = std::min(rx_.size() - r.p, r.e.want);
    std::copy(rx_.begin() + ptrdiff_t(r.p), rx_.begin() + ptrdiff_t(r.p + x.n), reply);
    rx_.erase(rx_.begin(), rx_.begin() + ptrdiff_t(r.p));  // its rest is counted next time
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
    const Nanos start = now();
    Nanos last = start;
    uint8_t buf[256];
    size_t looked = 0;  // frames ending within rx_[0, looked) were looked for
    for (;;) {
        const ssize_t r = ::read(fd_, buf, sizeof buf);
        if (r > 0) {
            rx_.insert(rx_.end(), buf, buf + r);
            last = now();
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        const bool failed = r == 0 || errno != EAGAIN;  // the request shows it
        Found f;
        if (!failed && findFrame(rx_.data(), rx_.size(), looked, f)) {
            lastRx_ = last;
            rx_.clear();
            return false;  // can be a reply: out of step
        }
        looked = rx_.size();
        // Bytes with no frame: noise, once they have stopped coming (a frame's rest would come
        // within two frame gaps), at most the settle.
        const Nanos until = std::min(last + 2 * frameGap(), start + settle());
        if (failed || now() >= until) {
            rx_.clear();
            return true;
        }
        const int ev = waitFor(fd_, POLLIN, until);
        if (ev <= 0 || !(ev & POLLIN)) {
            rx_.clear();
            return true;
        }
    }
}

void Port::settleOwed(Nanos quiet, const uint8_t* request, size_t length) {
    uint8_t buf[256];
    for (;;) {  // what came since the last transaction
        ssize_t r = ::read(fd_, buf, sizeof buf);
        if (r > 0) {
            rx_.insert(rx_.end(), buf, buf + r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        break;
    }
    countFrames(request, length);
    if (!rx_.empty()) {
        // A frame may still be coming in: wait for its rest, at most the time of one long frame.
        const Nanos cap = now() + 256 * charTime() + frameGap();
        while (!rx_.empty()) {
            if (waitFor(fd_, POLLIN, std::min(cap, now() + frameGap())) <= 0) break;
            ssize_t r = ::read(fd_, buf, sizeof buf);
            if (r <= 0) break;
            rx_.insert(rx_.end(), buf, buf + r);
            countFrames(request, length);
        }
    }
    rx_.clear();  // no frame: noise, or a reply cut short (its attempt stays owed)
    // Quiet for the bound after the last request and the last frame: nothing more comes.
    if (!outOfStep_ && now() - std::max(lastTx_, lastRx_) >= quiet) owed_.clear();
}

void Port::countFrames(const uint8_t* request, size_t length) {
    Found f;
    while (findFrame(rx_.data(), rx_.size(), 0, f)) {
        lateAfterAll(rx_.data() + f.at, f.length);
        const Owed::Answer a = owed_.answered(request, length, rx_.data() + f.at, f.length);
        if (!a.owed) outOfStep_ = true;  // a reply no attempt owes
        if (a.owed) {  // every attempt owed had timed out
            times_.late();
            answeredWhileOwed_ = true;
        }
        lastRx_ = now();
        rx_.erase(rx_.begin(), rx_.begin() + ptrdiff_t(f.at + f.length));
    }
    rx_.erase(rx_.begin(), rx_.begin() + ptrdiff_t(frameStillComing(rx_.data(), rx_.size())));
}

bool Port::regainStep(Nanos quiet) {
    const Nanos cap = now() + kDrainBounds * quiet;
    std::vector<uint8_t> seen;  // the last bytes drained, where a frame can still end
    Nanos lastByte = 0;
    bool looked = false;  // bytes still coming when the quiet was reached were waited for
    uint8_t sink[256];
    for (;;) {
        const ssize_t r = ::read(fd_, sink, sizeof sink);
        if (r > 0) {
            lastByte = now();
            const size_t before = seen.size();
            seen.insert(seen.end(), sink, sink + r);
            Found f;
            if (findFrame(seen.data(), seen.size(), before, f)) lastRx_ = lastByte;  // quiet anew
            if (seen.size() > 512) seen.erase(seen.begin(), seen.end() - 256);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r == 0 || errno != EAGAIN) return true;  // the line failed: the request shows it
        Nanos until = std::max(lastTx_, lastRx_) + quiet;
        const Nanos t = now();
        if (t >= until && !looked && lastByte != 0 && t - lastByte < 2 * frameGap()) {
            looked = true;  // bytes coming: a frame's rest comes within two frame gaps
            until = lastByte + 2 * frameGap();
        }
        if (t >= until) {
            owed_.clear();
            doubtUntil_ = 0;
            rx_.clear();
            outOfStep_ = false;
            return true;
        }
        if (t >= cap) return false;
        const int ev = waitFor(fd_, POLLIN, std::min(cap, until));
        if (ev < 0 || (ev > 0 && !(ev & POLLIN))) return true;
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

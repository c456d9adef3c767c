/*
 * Simulates Modbus RTU slaves on a pseudo-terminal: the HMI at its own address plus any extra
 * slaves, each a Device whose registers answer functions 3, 6 and 16. A background thread reads
 * the pty's master side, cuts the byte stream into frames by known length or by the idle gap, and
 * serves each frame under the mutex m: it runs the request, logs it as a Request and queues the
 * reply. A fault, chosen per request by faultNext or by matching rules, can rewrite, delay, drop
 * or surround the reply, and a time-ordered output queue sends replies and noise at their times.
 * start must come before any traffic and stop joins the thread; register, fault and log calls may
 * come from any thread.
 */
#include <hmisim/HmiSim.h>

#include "line.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace hmisim {

// Gives the short name of a fault kind for traces; a value outside the enum falls through to "?".
const char* faultName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::Silence: return "silence";
    case FaultKind::BadCrc: return "bad-crc";
    case FaultKind::Short: return "short";
    case FaultKind::Exception: return "exception";
    case FaultKind::WrongSlave: return "wrong-slave";
    case FaultKind::ExtraBytes: return "extra-bytes";
    case FaultKind::Delay: return "delay";
    case FaultKind::Stall: return "stall";
    case FaultKind::Altered: return "altered";
    case FaultKind::Doubled: return "doubled";
    case FaultKind::LeadingBytes: return "leading-bytes";
    case FaultKind::NoiseBefore: return "noise-before";
    case FaultKind::NoiseBehind: return "noise-behind";
    case FaultKind::Flipped: return "flipped";
    case FaultKind::Edited: return "edited";
    }
    return "?";
}

// Bytes are XORed into the low byte, then shifted right eight times, XORing the reflected
// polynomial 0xA001 whenever the bit shifted out is 1.
uint16_t crc16(const uint8_t* bytes, size_t n)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= bytes[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

// The CRC goes low byte first, the order Modbus RTU sends it in; the vector is taken by value so
// callers can move into it.
std::vector<uint8_t> withCrc(std::vector<uint8_t> bytes)
{
    const uint16_t c = crc16(bytes.data(), bytes.size());
    bytes.push_back(uint8_t(c & 0xFF));
    bytes.push_back(uint8_t(c >> 8));
    return bytes;
}

namespace {

constexpr size_t kMaxHeld = 1024;        // bytes of one unframed run kept for the log
constexpr size_t kUnknownLength = SIZE_MAX;

void appendCrc(std::vector<uint8_t>& f)
{
    f = withCrc(std::move(f));
}

// A frame needs at least slave, function and two CRC bytes, so anything under 4 bytes fails; the
// CRC over all but the last two bytes must equal them, low byte first.
bool crcOk(const uint8_t* f, size_t n)
{
    if (n < 4)
        return false;
    uint16_t c = crc16(f, n - 2);
    return f[n - 2] == (c & 0xFF) && f[n - 1] == (c >> 8);
}

// Length of the frame starting at p: 0 while more bytes are needed to tell, kUnknownLength
// for a function whose length is not known (such a frame ends at an idle gap).
size_t frameLength(const uint8_t* p, size_t n)
{
    // Functions 1..6 have fixed 8-byte requests (slave, function, two words, CRC). For 15 and 16
    // the byte count at offset 6 decides: a write of two registers has a count of 4, giving 9 + 4
    // = 13 bytes, and until 7 bytes are in, 0 asks for more.
    if (n < 2)
        return 0;
    switch (p[1]) {
    case 1: case 2: case 3: case 4: case 5: case 6:
        return 8;
    case 15: case 16:
        return n < 7 ? 0 : size_t(9) + p[6];
    default:
        return kUnknownLength;
    }
}

// Big-endian word, as Modbus puts it on the wire.
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// A negative slave or function in the Match accepts any value.
bool matches(const Match& m, const Request& rq)
{
    if (m.slave >= 0 && m.slave != rq.slave)
        return false;
    if (m.function >= 0 && m.function != rq.function)
        return false;
    // Requests without a register range (other functions, or a count of 0) match only a rule
    // covering all of 0..0xFFFF, so a narrow register rule never catches them.
    const bool hasRegs = rq.function == 3 || rq.function == 6 || rq.function == 16;
    if (!hasRegs || rq.count == 0)
        return m.first <= 0 && m.last >= 0xFFFF;
    const int first = rq.start;
    const int last = int(rq.start) + rq.count - 1;
    // Overlap test: a read of 10..19 matches a rule for 15..30 because 10 <= 30 and 19 >= 15.
    return first <= m.last && last >= m.first;
}

std::vector<uint8_t> exceptionReply(uint8_t slave, uint8_t function, uint8_t code)
{
    // Exception reply: the function with its high bit set, then the code, then the CRC.
    std::vector<uint8_t> r{slave, uint8_t(function | 0x80), code};
    appendCrc(r);
    return r;
}

// Accepts decimal or 0x-prefixed hex only; "0x" alone has two characters, so it stays decimal and
// fails on the x.
bool parseNumber(const std::string& s, unsigned long& out)
{
    if (s.empty())
        return false;
    int base = 10;
    size_t i = 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        i = 2;
    }
    unsigned long v = 0;
    for (; i < s.size(); ++i) {
        int dgt;
        char c = s[i];
        if (c >= '0' && c <= '9')
            dgt = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            dgt = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            dgt = c - 'A' + 10;
        else
            return false;
        v = v * base + dgt;
        // Stopping above 0xFFFFFF keeps v from overflowing on long digit strings; callers apply
        // their own 0xFFFF limits.
        if (v > 0xFFFFFF)
            return false;
    }
    out = v;
    return true;
}

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// An Edited fault on the reply `out`: edited, held `ms`, with its lead bytes sent at once.
void edited(const Fault& fault, std::vector<uint8_t>& out,
            std::vector<std::pair<std::vector<uint8_t>, Clock::duration>>& before, Clock::duration& delay)
{
    // The edit gets the reply with its CRC, so an edit that must keep a valid frame has to
    // recompute it.
    if (fault.edit)
        out = fault.edit(out);
    // The lead bytes join the noise-in-front list at zero delay, so sendReply queues them ahead of
    // the reply held for fault.ms.
    if (!fault.lead.empty())
        before.emplace_back(fault.lead, Clock::duration::zero());
    delay = std::chrono::milliseconds(std::max(fault.ms, 0));
}

}  // namespace

// m guards the devices, log, faults, hooks and trace hook; rx, lastByte, discarding and outq are
// touched only on the slave thread.
struct HmiSim::Impl {
    // A fault rule and its remaining uses: a positive count goes down and the rule is removed at
    // zero, a negative one never runs out.
    struct MatchFault {
        Match match;
        Fault fault;
        int times;
    };
    struct Out {
        Clock::time_point at;
        std::vector<uint8_t> bytes;
        bool untilNext = false;   // goes out at the next request, if that comes first
    };

    mutable std::mutex m;
    mutable std::condition_variable logChanged;
    std::unique_ptr<Device> dev = std::make_unique<Device>();
    std::map<uint8_t, std::unique_ptr<Device>> others;
    std::deque<Request> log;
    // 0 means no limit; otherwise the oldest entries are dropped.
    size_t logLimit = 0;
    std::vector<MatchFault> faults;
    // The fault faultNext set for the next nextCount requests, checked before any rule.
    int nextCount = 0;
    Fault nextFault;
    std::vector<std::function<void(uint16_t, uint16_t)>> hooks;
    std::function<void(const Request&)> trace;

    // Atomics, so setters on other threads need no lock while the slave thread reads them.
    std::atomic<uint8_t> slave{1};
    std::atomic<unsigned> wireBaud{0};
    std::atomic<int> minGapMs{5};

    // pty and thread: start and stop take runM for their whole run; the descriptors and
    // the path change under lifeM too, which readers take (not held while joining, so a
    // write hook may read them while stop waits for the thread).
    std::mutex runM;
    mutable std::mutex lifeM;
    // The pty master the thread reads and writes, our own hold on the slave side, and the eventfd
    // stop writes to.
    int master = -1;
    int slaveFd = -1;
    int wake = -1;
    std::string path;
    std::thread thread;
    std::atomic<bool> running{false};

    // slave thread state
    std::vector<uint8_t> rx;
    // Time of the latest read; the idle gap deadline counts from it.
    Clock::time_point lastByte;
    // Set after a CRC failure: bytes still collect in rx but are not parsed until the next idle
    // gap.
    bool discarding = false;
    std::deque<Out> outq;
    // When the last reply queued goes out at the latest (the sim thread writes it).
    std::atomic<Clock::rep> lastHeldAt{0};

    void run();
    void onBytes(Clock::time_point now);
    void onGap();
    // A reply as it goes out: its bytes, when, and what a fault puts around it.
    struct Reply {
        std::vector<uint8_t> bytes;
        Clock::duration delay{};
        bool oneAtATime = false;
        bool untilNext = false;
        std::vector<uint8_t> again;   // Doubled: the copy sent `againAfter` after the reply
        Clock::duration againAfter{};
        // NoiseBefore, NoiseBehind: pieces of noise and when each goes out (from the request
        // or from the reply)
        std::vector<std::pair<std::vector<uint8_t>, Clock::duration>> noiseBefore, noiseBehind;
    };
    static Request parse(const uint8_t* f, size_t n, Clock::time_point when);
    void serve(const uint8_t* f, size_t n, Clock::time_point when);
    void serveBroadcast(const uint8_t* f, Request rq);
    void applyFault(const Fault& fault, bool dropped, Request& rq, Reply& r);
    void sendReply(Reply r);
    void logDropped(std::vector<uint8_t> bytes, Clock::time_point when, bool framed);
    void push(Request rq);
    // `afterHeld`: the delay counts from the last reply still held, if any; `untilNext`: it
    // goes out at the next request if that comes first.
    void send(std::vector<uint8_t> bytes, Clock::duration delay, bool afterHeld = false,
              bool untilNext = false);
    // A request came: the replies held until then are due now (in their order).
    void releaseUntilNext(Clock::time_point now);
    std::minstd_rand rng{20261215};
    // Uniform in -ms..ms: for ms = 3, rng() % 7 - 3 gives -3..3; 0 or a negative ms gives 0.
    int jitter(int ms) { return ms > 0 ? int(rng() % unsigned(2 * ms + 1)) - ms : 0; }
    void flushDue(Clock::time_point now);
    void writeAll(const std::vector<uint8_t>& bytes);
    Clock::duration idleGap() const;
    std::optional<Fault> takeFault(const Request& rq);
    uint8_t execute(Device& dv, const uint8_t* f, const Request& rq, bool process,
                    std::vector<std::pair<uint16_t, uint16_t>>* written,
                    std::vector<uint8_t>& reply);
    void closeFds();
};

// Only the slave address is set; the pty and thread come from start.
HmiSim::HmiSim(uint8_t slave) : d(std::make_unique<Impl>())
{
    d->slave = slave;
}

// stop joins the thread and closes the descriptors, so the thread never outlives Impl.
HmiSim::~HmiSim()
{
    stop();
}

// Closing under lifeM means path() and lineSettings() never see a closed descriptor; each is reset
// to -1 so a second call does nothing.
void HmiSim::Impl::closeFds()
{
    std::lock_guard lk(lifeM);
    for (int* fd : {&master, &slaveFd, &wake}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    path.clear();
}

bool HmiSim::start(std::string* error)
{
    // runM serialises start and stop; a joinable thread means started and not yet stopped.
    std::lock_guard run(d->runM);
    if (d->thread.joinable()) {
        setError(error, "already running");
        return false;
    }
    std::unique_lock lk(d->lifeM);
    // fail releases lifeM before closeFds, which takes it again on a non-recursive mutex; errno is
    // read first, before other calls can change it.
    auto fail = [&](const char* what) {
        setError(error, std::string(what) + ": " + std::strerror(errno));
        lk.unlock();
        d->closeFds();
        return false;
    };
    // O_NOCTTY keeps the pty from becoming the process's controlling terminal.
    d->master = posix_openpt(O_RDWR | O_NOCTTY);
    if (d->master < 0)
        return fail("posix_openpt");
    // grantpt and unlockpt must succeed before the slave side can be opened; FD_CLOEXEC keeps
    // child processes from inheriting the master.
    if (fcntl(d->master, F_SETFD, FD_CLOEXEC) != 0 || grantpt(d->master) != 0
        || unlockpt(d->master) != 0)
        return fail("pty setup");
    char name[128];
    if (ptsname_r(d->master, name, sizeof name) != 0)
        return fail("ptsname");
    d->path = name;
    // Our own hold on the slave side: the master program may close and reopen the port
    // without the pty hanging up, and the line settings are read through it.
    d->slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (d->slaveFd < 0)
        return fail("open slave");
    termios t{};
    if (tcgetattr(d->slaveFd, &t) != 0)
        return fail("tcgetattr");
    // Raw mode (8 data bits from cfmakeraw), one stop bit and 9600 baud to start with; a client
    // may change them, and idleGap reads them back.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~CSTOPB;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    if (tcsetattr(d->slaveFd, TCSANOW, &t) != 0)
        return fail("tcsetattr");
    // A non-blocking master lets run's read loop end with EAGAIN once drained, and lets writeAll
    // see EAGAIN when the line's buffer is full.
    int fl = fcntl(d->master, F_GETFL);
    if (fl < 0 || fcntl(d->master, F_SETFL, fl | O_NONBLOCK) != 0)
        return fail("fcntl");
    // stop writes to this eventfd to wake the thread's ppoll.
    d->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d->wake < 0)
        return fail("eventfd");
    lk.unlock();
    // Slave-thread state is reset before the thread starts, so bytes or replies left from an
    // earlier run are not used.
    d->rx.clear();
    d->discarding = false;
    d->outq.clear();
    try {
        // If the thread cannot be created, the descriptors are closed and running stays false.
        d->thread = std::thread([this] { d->run(); });
    } catch (const std::exception& e) {
        setError(error, e.what());
        d->closeFds();
        return false;
    }
    d->running = true;
    return true;
}

void HmiSim::stop()
{
    std::lock_guard run(d->runM);
    if (d->thread.joinable()) {
        // Writing 1 makes the eventfd readable, which run takes as the signal to return; the join
        // holds runM but not lifeM.
        uint64_t one = 1;
        ssize_t w = ::write(d->wake, &one, sizeof one);
        (void)w;
        d->thread.join();
    }
    d->running = false;
    // Descriptors are closed only after the join, so the thread never uses a closed one.
    d->closeFds();
}

bool HmiSim::running() const
{
    return d->running;
}

std::string HmiSim::path() const
{
    std::lock_guard lk(d->lifeM);
    return d->path;
}

uint8_t HmiSim::slave() const { return d->slave; }
void HmiSim::setSlave(uint8_t address) { d->slave = address; }

// Reads through stored() under m, the same lock the thread holds while serving, so a value is
// never seen half-way through a request.
uint16_t HmiSim::reg(uint16_t r) const
{
    std::lock_guard lk(d->m);
    return d->dev->stored(r);
}

void HmiSim::setReg(uint16_t r, uint16_t value)
{
    std::lock_guard lk(d->m);
    d->dev->store(r, value);
}

void HmiSim::setRegs(uint16_t start, const std::vector<uint16_t>& values)
{
    std::lock_guard lk(d->m);
    // A size_t counter stops at kRegisters instead of wrapping the uint16_t register number;
    // values beyond the end are not stored.
    size_t r = start;
    for (uint16_t v : values) {
        if (r >= Device::kRegisters)
            break;
        d->dev->store(uint16_t(r++), v);
    }
}

std::vector<uint16_t> HmiSim::regs(uint16_t start, uint16_t count) const
{
    std::lock_guard lk(d->m);
    std::vector<uint16_t> out;
    out.reserve(count);
    // Same clip: the result may be shorter than count.
    for (size_t r = start; r < size_t(start) + count && r < Device::kRegisters; ++r)
        out.push_back(d->dev->stored(uint16_t(r)));
    return out;
}

// Each line reads "register value value ..." and stores the values in consecutive registers from
// the first; # starts a comment and numbers are decimal or 0x hex. The whole file is parsed before
// any store, so on an error no register changes.
bool HmiSim::loadRegisters(const std::string& file, std::string* error)
{
    std::ifstream in(file);
    if (!in) {
        setError(error, "cannot open " + file);
        return false;
    }
    std::vector<std::pair<uint16_t, uint16_t>> sets;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string word;
        unsigned long reg = 0;
        bool first = true;
        size_t values = 0;
        while (words >> word) {
            unsigned long v = 0;
            if (!parseNumber(word, v)) {
                setError(error, file + ":" + std::to_string(lineNo) + ": not a number: " + word);
                return false;
            }
            if (first) {
                if (v > 0xFFFF) {
                    setError(error, file + ":" + std::to_string(lineNo) + ": no register " + word);
                    return false;
                }
                reg = v;
                first = false;
                continue;
            }
            // The check comes before the store: "65535 1 2" puts 1 in 65535, then 65535 + 1
            // exceeds 0xFFFF and the line fails.
            if (v > 0xFFFF || reg + values > 0xFFFF) {
                setError(error, file + ":" + std::to_string(lineNo)
                                    + (v > 0xFFFF ? ": value out of range: " + word
                                                  : std::string(": beyond register 65535")));
                return false;
            }
            sets.emplace_back(uint16_t(reg + values), uint16_t(v));
            ++values;
        }
        // A register with no value is an error; blank and comment-only lines leave first true and
        // are skipped.
        if (!first && values == 0) {
            setError(error, file + ":" + std::to_string(lineNo) + ": register without a value");
            return false;
        }
    }
    if (in.bad()) {
        setError(error, "cannot read " + file);
        return false;
    }
    // All stores happen under one lock, so a request being served sees all of the file or none of
    // it.
    std::lock_guard lk(d->m);
    for (auto [r, v] : sets)
        d->dev->store(r, v);
    return true;
}

std::vector<Request> HmiSim::requests() const
{
    std::lock_guard lk(d->m);
    return {d->log.begin(), d->log.end()};
}

size_t HmiSim::requestCount() const
{
    std::lock_guard lk(d->m);
    return d->log.size();
}

void HmiSim::clearLog()
{
    std::lock_guard lk(d->m);
    d->log.clear();
}

void HmiSim::setLogLimit(size_t max)
{
    std::lock_guard lk(d->m);
    d->logLimit = max;
    // Lowering the limit trims the oldest entries at once; 0 lifts it without trimming.
    while (max && d->log.size() > max)
        d->log.pop_front();
}

bool HmiSim::waitForRequests(size_t n, int timeoutMs) const
{
    std::unique_lock lk(d->m);
    // n is compared with the entries still kept, which setLogLimit and clearLog reduce; a negative
    // timeout acts as 0.
    return d->logChanged.wait_for(lk, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                                  [&] { return d->log.size() >= n; });
}

std::optional<Clock::time_point> HmiSim::heldUntil() const
{
    // The slave thread writes lastHeldAt at each queued send; a time not after now means nothing
    // is held.
    const Clock::time_point last{Clock::duration(d->lastHeldAt.load())};
    if (last <= Clock::now())
        return std::nullopt;
    return last;
}

void HmiSim::addFault(const Match& match, const Fault& fault, int times)
{
    // A count of 0 adds nothing; a negative count never runs out (see takeFault).
    if (times == 0)
        return;
    std::lock_guard lk(d->m);
    d->faults.push_back({match, fault, times});
}

void HmiSim::faultNext(int k, const Fault& fault)
{
    std::lock_guard lk(d->m);
    // Replaces any pending next-fault; k <= 0 cancels it.
    d->nextCount = std::max(k, 0);
    d->nextFault = fault;
}

void HmiSim::setTraceHook(std::function<void(const Request&)> hook)
{
    std::lock_guard lk(d->m);
    d->trace = std::move(hook);
}

void HmiSim::clearFaults()
{
    std::lock_guard lk(d->m);
    d->faults.clear();
    // The next-fault count goes to 0 too, so nextFault stays stored but is never taken.
    d->nextCount = 0;
}

void HmiSim::noise(const std::vector<uint8_t>& bytes)
{
    std::lock_guard lk(d->lifeM);
    // Written from the caller's thread straight onto the line, not through outq, so it does not
    // wait behind held replies.
    if (d->master >= 0 && !bytes.empty())
        (void)!::write(d->master, bytes.data(), bytes.size());
}

void HmiSim::setWireBaud(unsigned baud) { d->wireBaud = baud; }
unsigned HmiSim::wireBaud() const { return d->wireBaud; }
void HmiSim::setMinIdleGapMs(int ms) { d->minGapMs = std::max(ms, 0); }

LineSettings HmiSim::lineSettings() const
{
    std::lock_guard lk(d->lifeM);
    LineSettings s;
    // Read through our own hold on the slave side; once stopped the defaults come back.
    if (d->slaveFd >= 0)
        detail::readLine(d->slaveFd, s);
    return s;
}

void HmiSim::setWriteHook(std::function<void(uint16_t reg, uint16_t value)> hook)
{
    std::lock_guard lk(d->m);
    // setWriteHook replaces every hook, addWriteHook appends; an empty function clears the list
    // here and is skipped there.
    d->hooks.clear();
    if (hook)
        d->hooks.push_back(std::move(hook));
}

void HmiSim::addWriteHook(std::function<void(uint16_t reg, uint16_t value)> hook)
{
    std::lock_guard lk(d->m);
    if (hook)
        d->hooks.push_back(std::move(hook));
}

void HmiSim::withDevice(const std::function<void(Device&)>& f)
{
    std::lock_guard lk(d->m);
    // f runs under m, so it must not call HmiSim methods that take m, which is not recursive.
    f(*d->dev);
}

void HmiSim::setDevice(std::unique_ptr<Device> device)
{
    if (!device)
        return;
    // The old device is destroyed after the locked block, so its destructor runs without m.
    std::unique_ptr<Device> old;
    {
        std::lock_guard lk(d->m);
        old = std::exchange(d->dev, std::move(device));
    }
}

void HmiSim::addSlave(uint8_t address, std::unique_ptr<Device> device)
{
    if (!device)
        device = std::make_unique<Device>();
    // old is declared before the lock_guard, so it is destroyed after the lock is released.
    std::unique_ptr<Device> old;
    std::lock_guard lk(d->m);
    old = std::exchange(d->others[address], std::move(device));
}

void HmiSim::removeSlave(uint8_t address)
{
    std::unique_ptr<Device> old;
    std::lock_guard lk(d->m);
    // As in addSlave, the removed device is destroyed after m is released.
    if (auto it = d->others.find(address); it != d->others.end()) {
        old = std::move(it->second);
        d->others.erase(it);
    }
}

bool HmiSim::withSlave(uint8_t address, const std::function<void(Device&)>& f)
{
    std::lock_guard lk(d->m);
    auto it = d->others.find(address);
    if (it == d->others.end())
        return false;
    // f runs under m, as in withDevice.
    f(*it->second);
    return true;
}

// ---- slave thread ----

Clock::duration HmiSim::Impl::idleGap() const
{
    // The Modbus 3.5-character gap at 11 bits per character, with minGapMs as a floor: at 9600
    // baud 38.5 bits take about 4.0 ms, so the default 5 ms decides; at 1200 baud the gap is about
    // 32 ms. 9600 is used when the settings cannot be read.
    LineSettings s;
    unsigned baud = 9600;
    if (slaveFd >= 0 && detail::readLine(slaveFd, s) && s.baud > 0)
        baud = s.baud;
    auto chars = std::chrono::nanoseconds(uint64_t(3.5 * 11 * 1e9 / baud));
    auto floor = std::chrono::milliseconds(minGapMs.load());
    return std::max<Clock::duration>(chars, floor);
}

void HmiSim::Impl::run()
{
    uint8_t buf[4096];
    Clock::duration gap = idleGap();
    for (;;) {
        // Wake at the end of the idle gap if bytes are pending, or at the first queued output if
        // earlier; with neither, ppoll blocks until input or a stop.
        std::optional<Clock::time_point> deadline;
        if (!rx.empty())
            deadline = lastByte + gap;
        if (!outq.empty() && (!deadline || outq.front().at < *deadline))
            deadline = outq.front().at;
        timespec ts{};
        timespec* tsp = nullptr;
        if (deadline) {
            // A deadline already past becomes zero, so ppoll returns at once.
            auto left = std::max<Clock::duration>(*deadline - Clock::now(), Clock::duration::zero());
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            ts.tv_sec = ns / 1000000000;
            ts.tv_nsec = ns % 1000000000;
            tsp = &ts;
        }
        pollfd fds[2] = {{wake, POLLIN, 0}, {master, POLLIN, 0}};
        int rc = ppoll(fds, 2, tsp, nullptr);
        if (rc < 0 && errno != EINTR)
            return;
        // The eventfd is readable only after stop wrote to it.
        if (rc > 0 && (fds[0].revents & POLLIN))
            return;
        // A hangup or error counts only if the read below gets nothing.
        bool broken = rc > 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL));
        if (rc > 0 && (fds[1].revents & POLLIN)) {
            bool got = false;
            for (;;) {
                ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0) {
                    // Recomputed only at the first bytes of a new frame, so a speed change never
                    // moves the gap of a frame in progress.
                    if (!got && rx.empty())
                        gap = idleGap();   // the master may have changed the speed
                    rx.insert(rx.end(), buf, buf + n);
                    got = true;
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                // A read of 0, or an error other than EAGAIN, with nothing read marks the line
                // broken.
                if (!got && !(n < 0 && errno == EAGAIN))
                    broken = true;
                break;
            }
            if (got) {
                lastByte = Clock::now();
                onBytes(lastByte);
                broken = false;
            }
        }
        // Waits on the eventfd alone until the deadline, or until stop if there is none.
        if (broken) {
            // Cannot happen while we hold the slave side; wait instead of spinning if it does.
            ppoll(fds, 1, tsp, nullptr);
            if (fds[0].revents & POLLIN)
                return;
        }
        Clock::time_point now = Clock::now();
        // Due output goes out first, and the gap check follows in the same pass, so a frame ended
        // only by silence is handled on the wakeup its deadline set.
        flushDue(now);
        if (!rx.empty() && now - lastByte >= gap)
            onGap();
    }
}

void HmiSim::Impl::onBytes(Clock::time_point now)
{
    size_t pos = 0;
    // Serves every complete known-length frame at the front of rx in one pass, so back-to-back
    // requests with no gap between them are each answered.
    while (!discarding) {
        const size_t avail = rx.size() - pos;
        const size_t need = frameLength(rx.data() + pos, avail);
        // Stops when the length cannot be told yet, when only the idle gap can end the frame, or
        // when the frame is still incomplete.
        if (need == 0 || need == kUnknownLength || avail < need)
            break;
        if (!crcOk(rx.data() + pos, need)) {
            discarding = true;   // drop everything up to the next idle gap
            break;
        }
        serve(rx.data() + pos, need, now);
        pos += need;
    }
    // Served bytes are removed and the rest waits for more bytes or the gap; past kMaxHeld only
    // the first 1024 bytes are kept, so a long unframed run is logged by its start.
    rx.erase(rx.begin(), rx.begin() + pos);
    if (rx.size() > kMaxHeld)
        rx.resize(kMaxHeld);
}

void HmiSim::Impl::onGap()
{
    std::vector<uint8_t> held;
    held.swap(rx);
    const bool wasDiscarding = discarding;
    discarding = false;
    // Only a frame of unknown length with a good CRC is served at the gap (function 8, say, which
    // then gets an exception). A partial fixed-length frame, bytes collected while discarding, or
    // a bad CRC are logged as dropped.
    if (!wasDiscarding && frameLength(held.data(), held.size()) == kUnknownLength
        && crcOk(held.data(), held.size())) {
        serve(held.data(), held.size(), lastByte);
        return;
    }
    logDropped(std::move(held), lastByte, wasDiscarding);
}

void HmiSim::Impl::logDropped(std::vector<uint8_t> bytes, Clock::time_point when, bool)
{
    // A dropped run is not parsed: slave and function come from its first two bytes, if present,
    // and the raw bytes are kept.
    Request rq;
    rq.when = when;
    if (!bytes.empty())
        rq.slave = bytes[0];
    if (bytes.size() > 1)
        rq.function = bytes[1];
    rq.raw = std::move(bytes);
    push(std::move(rq));
}

void HmiSim::Impl::push(Request rq)
{
    // The trace hook is copied under m and called without it, so it may call requests() or other
    // locking methods; it sees each request before the log does.
    std::function<void(const Request&)> tr;
    {
        std::lock_guard lk(m);
        tr = trace;
    }
    if (tr)
        tr(rq);
    {
        std::lock_guard lk(m);
        log.push_back(std::move(rq));
        if (logLimit && log.size() > logLimit)
            log.pop_front();
    }
    // Notified after the lock is released; waitForRequests rechecks the size itself.
    logChanged.notify_all();
}

std::optional<Fault> HmiSim::Impl::takeFault(const Request& rq)
{
    // Runs under m, called from serve.
    const Clock::time_point now = Clock::now();
    // An expired next-fault loses its remaining count; a live one comes before every rule.
    if (nextCount > 0 && nextFault.until <= now)
        nextCount = 0;
    if (nextCount > 0) {
        --nextCount;
        return nextFault;
    }
    // Expired rules go first; then the earliest-added matching rule wins and later ones are not
    // consulted.
    std::erase_if(faults, [now](const MatchFault& f) { return f.fault.until <= now; });
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (!matches(it->match, rq))
            continue;
        Fault f = it->fault;
        // Returns right after erase, as the iterator is no longer valid.
        if (it->times > 0 && --it->times == 0)
            faults.erase(it);
        return f;
    }
    return std::nullopt;
}

// The request a good frame carries.
Request HmiSim::Impl::parse(const uint8_t* f, size_t n, Clock::time_point when)
{
    // The frame has passed its CRC; for 3, 6 and 16 the known lengths guarantee the fields read
    // here exist, and other functions get only slave and function.
    Request rq;
    rq.when = when;
    rq.raw.assign(f, f + n);
    rq.valid = true;
    rq.slave = f[0];
    rq.function = f[1];
    const uint8_t fn = f[1];
    if (fn == 3 || fn == 6 || fn == 16) {
        rq.start = be16(f + 2);
        if (fn == 6) {
            rq.count = 1;
            rq.values.push_back(be16(f + 4));
        } else {
            rq.count = be16(f + 4);
        }
        if (fn == 16) {
            // Values are limited to what the byte count holds, so a larger count never reads past
            // the frame; execute rejects such a mismatch before using values.
            const size_t have = std::min<size_t>(rq.count, f[6] / 2);
            for (size_t i = 0; i < have; ++i)
                rq.values.push_back(be16(f + 7 + 2 * i));
        }
    }
    return rq;
}

void HmiSim::Impl::serve(const uint8_t* f, size_t n, Clock::time_point when)
{
    // Any good frame, even one for another slave or a broadcast, releases the replies held until
    // the next request.
    releaseUntilNext(Clock::now());
    Request rq = parse(f, n, when);
    const uint8_t me = rq.slave;
    // An entry in others at the HMI's own address is hidden behind the HMI's device.
    const bool hmi = me != 0 && me == slave;
    if (me == 0) {
        serveBroadcast(f, std::move(rq));
        return;
    }

    std::vector<std::pair<uint16_t, uint16_t>> written;
    Reply out;
    std::vector<std::function<void(uint16_t, uint16_t)>> hookCopy;
    {
        std::unique_lock lk(m);
        Device* target = nullptr;
        if (hmi) {
            target = dev.get();
        } else if (auto it = others.find(me); it != others.end()) {
            target = it->second.get();
        }
        if (!target) {   // nobody here: no reply, no effect
            lk.unlock();
            push(std::move(rq));
            return;
        }
        const std::optional<Fault> fault = takeFault(rq);
        // Busy with a reply still held: the request is dropped.
        const bool dropped = fault && fault->kind == FaultKind::Delay && fault->busy
                             && !outq.empty() && outq.back().at > Clock::now();
        // A fault with process false leaves the device untouched, but the reply is built as usual
        // and the fault then works on it; a dropped request is never processed.
        const bool process = !dropped && (!fault || fault->process);
        // Written registers are collected only for the HMI, so write hooks see only the HMI's
        // registers.
        const uint8_t ex = execute(*target, f, rq, process, hmi ? &written : nullptr, out.bytes);
        rq.exception = ex;
        rq.fault = fault;
        if (fault)
            applyFault(*fault, dropped, rq, out);
        if (!written.empty())
            hookCopy = hooks;
    }
    // Hooks run after m is released, so they may read or set registers through HmiSim; they run on
    // the slave thread before the reply is queued, so a slow hook delays the reply.
    for (auto [r, v] : written)
        for (const auto& h : hookCopy)
            h(r, v);
    // answered reflects the reply after the fault, so Silence or a dropped request logs as
    // unanswered.
    rq.answered = !out.bytes.empty();
    rq.reply = out.bytes;
    push(std::move(rq));
    sendReply(std::move(out));
}

// Broadcast: every device on the line executes a write and none replies.
void HmiSim::Impl::serveBroadcast(const uint8_t* f, Request rq)
{
    const uint8_t fn = rq.function;
    std::vector<std::pair<uint16_t, uint16_t>> written;
    std::vector<std::function<void(uint16_t, uint16_t)>> hookCopy;
    {
        std::lock_guard lk(m);
        // Only writes are executed; other broadcasts are logged without effect. No fault is taken
        // and nothing is sent, and the logged exception is the HMI's.
        if (fn == 6 || fn == 16) {
            std::vector<uint8_t> none;
            rq.exception = execute(*dev, f, rq, true, &written, none);
            // Writes on the other slaves do not reach the write hooks.
            for (auto& [address, other] : others)
                execute(*other, f, rq, true, nullptr, none);
            if (!written.empty())
                hookCopy = hooks;
        }
    }
    for (auto [r, v] : written)
        for (const auto& h : hookCopy)
            h(r, v);
    push(std::move(rq));
}

// What a fault does to a reply: its bytes, its time, what goes out around it. Runs under `m`.
void HmiSim::Impl::applyFault(const Fault& fault, bool dropped, Request& rq, Reply& r)
{
    const uint8_t me = rq.slave;
    const uint8_t fn = rq.function;
    std::vector<uint8_t>& out = r.bytes;
    // fault.bytes is used as a byte count or index; a negative value acts as 0.
    const size_t k = size_t(std::max(fault.bytes, 0));
    switch (fault.kind) {
    case FaultKind::Silence:
        out.clear();
        break;
    case FaultKind::BadCrc:
        // Flips every bit of the last byte, the CRC's high byte, so the frame fails its CRC.
        out.back() ^= 0xFF;
        break;
    case FaultKind::Short:
    case FaultKind::Stall:
        // Keeps the first k bytes; a k beyond the reply's length leaves it whole.
        out.resize(std::min(k, out.size()));
        break;
    case FaultKind::Exception:
        // The reply becomes an exception with fault.code for the request's slave and function, and
        // the log records that code.
        out = exceptionReply(me, fn, uint8_t(fault.code));
        rq.exception = uint8_t(fault.code);
        break;
    case FaultKind::WrongSlave:
        // The address is rewritten and the CRC recomputed, so the reply is a valid frame from
        // fault.slave.
        out[0] = fault.slave;
        out.resize(out.size() - 2);
        appendCrc(out);
        break;
    case FaultKind::Altered:
        // Byte k, counted without the CRC, is XORed with fault.code and the CRC recomputed, so the
        // frame still passes: on a read reply k = 3 changes the high byte of the first register.
        out.resize(out.size() - 2);
        if (k < out.size())
            out[k] ^= uint8_t(fault.code);
        appendCrc(out);
        break;
    // The same change without a new CRC, so the frame fails its check; k may fall on a CRC byte.
    case FaultKind::Flipped:
        if (k < out.size())
            out[k] ^= uint8_t(fault.code);
        break;
    case FaultKind::ExtraBytes:
        // k filler bytes of 0xEE after the CRC here, before the slave address in LeadingBytes.
        out.insert(out.end(), k, uint8_t(0xEE));
        break;
    case FaultKind::LeadingBytes:
        out.insert(out.begin(), k, uint8_t(0xEE));
        break;
    case FaultKind::Delay:
        // fault.ms plus jitter, never below 0 and never ending before fault.resume.
        r.delay = std::chrono::milliseconds(std::max(fault.ms + jitter(fault.jitterMs), 0));
        r.delay = std::max<Clock::duration>(r.delay, fault.resume - Clock::now());
        r.oneAtATime = fault.oneAtATime;
        r.untilNext = fault.untilNext;
        // A request dropped while busy gets no reply at all.
        if (dropped)
            out.clear();
        break;
    case FaultKind::Doubled:
        // The copy's delay counts from now, but the queue's order keeps it behind the reply.
        r.again = out;
        r.againAfter = std::chrono::milliseconds(std::max(fault.ms, 0));
        break;
    case FaultKind::Edited:
        edited(fault, out, r.noiseBefore, r.delay);
        break;
    case FaultKind::NoiseBefore:
    case FaultKind::NoiseBehind: {
        const bool before = fault.kind == FaultKind::NoiseBefore;
        const int pieces = std::max(fault.pieces, 1);
        for (int i = 0; i < pieces; ++i) {
            std::vector<uint8_t> piece;
            // k random bytes split into pieces: k = 10 over 3 pieces gives 3, 3 and 4. Piece i
            // goes out gapMs x i from the request; noise behind adds ms, while noise in front
            // instead holds the reply back by ms.
            const size_t from = k * size_t(i) / size_t(pieces);
            const size_t to = k * size_t(i + 1) / size_t(pieces);
            // The shift drops the generator's low bits.
            for (size_t b = from; b < to; ++b)
                piece.push_back(uint8_t(rng() >> 8));
            const auto at = std::chrono::milliseconds(std::max(fault.gapMs, 0) * i
                                                      + (before ? 0 : std::max(fault.ms, 0)));
            (before ? r.noiseBefore : r.noiseBehind).emplace_back(std::move(piece), at);
        }
        if (before)
            r.delay = std::chrono::milliseconds(std::max(fault.ms, 0));
        break;
    }
    }
}

void HmiSim::Impl::sendReply(Reply r)
{
    // Noise in front queued first: each piece goes out at its time, the reply after it.
    for (auto& [piece, at] : r.noiseBefore)
        send(std::move(piece), at);
    // oneAtATime passes as afterHeld: the reply's delay then counts from the last reply still
    // held.
    if (!r.bytes.empty())
        send(std::move(r.bytes), r.delay, r.oneAtATime, r.untilNext);
    for (auto& [piece, at] : r.noiseBehind)
        send(std::move(piece), at);
    if (!r.again.empty())
        send(std::move(r.again), r.againAfter);
}

// Runs one request on a device: the reply (with its CRC) into `reply`, the registers written
// into `written` (when given); returns the exception code, 0 for none.
uint8_t HmiSim::Impl::execute(Device& dv, const uint8_t* f, const Request& rq, bool process,
                              std::vector<std::pair<uint16_t, uint16_t>>* written,
                              std::vector<uint8_t>& reply)
{
    const uint8_t fn = f[1];
    uint8_t ex = 0;
    reply.clear();
    switch (fn) {
    case 3: {
        // 125 registers is the most a read reply's one-byte count can carry (250 bytes); checkRead
        // decides whether the range exists.
        ex = (rq.count == 0 || rq.count > 125) ? uint8_t(ExIllegalValue) : dv.checkRead(rq.start, rq.count);
        if (ex)
            break;
        // Byte count 2 x count, then each register big-endian.
        reply = {f[0], 3, uint8_t(2 * rq.count)};
        for (uint32_t i = 0; i < rq.count; ++i) {
            uint16_t v = dv.read(uint16_t(rq.start + i));
            reply.push_back(uint8_t(v >> 8));
            reply.push_back(uint8_t(v & 0xFF));
        }
        break;
    }
    case 6:
        // The write check runs even when process is false, so the reply is still the normal echo
        // or exception.
        ex = dv.checkWrite(rq.start, 1);
        if (!ex && process) {
            // values[0] exists because parse pushes one value for function 6.
            ex = dv.write(rq.start, rq.values[0]);
            if (!ex && written)
                written->emplace_back(rq.start, rq.values[0]);
        }
        // The echo is slave, function, start, and the value (6) or the count (16).
        if (!ex)
            reply.assign(f, f + 6);
        break;
    case 16:
        // A byte count of exactly 2 x count also guarantees parse collected count values; 123 is
        // the write-multiple limit.
        ex = (rq.count == 0 || rq.count > 123 || f[6] != 2 * rq.count)
                 ? uint8_t(ExIllegalValue)
                 : dv.checkWrite(rq.start, rq.count);
        // An error part-way stops the loop: earlier registers stay written and reach the hooks,
        // but the reply is an exception.
        for (uint32_t i = 0; !ex && process && i < rq.count; ++i) {
            const uint16_t r = uint16_t(rq.start + i);
            ex = dv.write(r, rq.values[i]);
            if (!ex && written)
                written->emplace_back(r, rq.values[i]);
        }
        if (!ex)
            reply.assign(f, f + 6);
        break;
    default:
        ex = ExIllegalFunction;
        break;
    }
    if (ex) {
        reply = exceptionReply(f[0], fn, ex);
    } else {
        appendCrc(reply);
        // afterRequest runs only after a success that was processed.
        if (process)
            dv.afterRequest(fn, rq.start, rq.count);
    }
    return ex;
}

void HmiSim::Impl::send(std::vector<uint8_t> bytes, Clock::duration delay, bool afterHeld,
                        bool untilNext)
{
    // Wire time at 11 bits per byte: an 8-byte reply at 9600 baud adds 8 x 11 / 9600, about 9.2
    // ms.
    const unsigned baud = wireBaud;
    if (baud > 0)
        delay += std::chrono::nanoseconds(uint64_t(bytes.size() * 11 * 1e9 / baud));
    Clock::time_point at = Clock::now() + delay;
    // With afterHeld the delay counts from when the last queued output goes out.
    if (afterHeld && !outq.empty())
        at = std::max(at, outq.back().at + delay);
    // Never before the last queued output, so bytes leave in queue order.
    if (!outq.empty())
        at = std::max(at, outq.back().at);
    // Written at once only with zero delay and an empty queue; with wireBaud set the delay is
    // never zero, so every reply is queued.
    if (delay == Clock::duration::zero() && outq.empty()) {
        writeAll(bytes);
        return;
    }
    outq.push_back({at, std::move(bytes), untilNext});
    // Queue times never decrease, so the newest entry is also the latest one held.
    lastHeldAt = at.time_since_epoch().count();
}

void HmiSim::Impl::releaseUntilNext(Clock::time_point now)
{
    // Entries waiting for the next request and due later are pulled forward to now.
    for (Out& o : outq)
        if (o.untilNext && o.at > now)
            o.at = now;
    // Kept in order: one held behind a later one goes out after it.
    for (size_t i = 1; i < outq.size(); ++i)
        outq[i].at = std::max(outq[i].at, outq[i - 1].at);
}

void HmiSim::Impl::flushDue(Clock::time_point now)
{
    // Only the front is checked; since queue times never decrease, the first entry not yet due
    // ends the loop.
    while (!outq.empty() && outq.front().at <= now) {
        writeAll(outq.front().bytes);
        outq.pop_front();
    }
}

void HmiSim::Impl::writeAll(const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // Nobody reads the line and its queue is full: wait a little, then drop.
            pollfd p{master, POLLOUT, 0};
            // Waits up to 100 ms for room; otherwise the rest of the bytes are dropped and the
            // output counts as sent, as with a write of 0 or any other error.
            if (poll(&p, 1, 100) > 0)
                continue;
        }
        return;
    }
}

}  // namespace hmisim

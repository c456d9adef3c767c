// The one serial port of the process: open, line settings, time-outs, raw reads and writes.
#pragma once
#include "owed.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rtuwire {

// Time-outs in milliseconds, the five values set_timeout takes:
// a read ends when all bytes came, when more than readInterval passes between two bytes
// (counted from the first byte on), or after readMultiplier x bytes + readConstant;
// a write is bounded by writeMultiplier x bytes + writeConstant. A total of 0 and 0 means
// no bound; readInterval 0 means no interval bound. readInterval = MAXDWORD with both read
// totals 0 returns at once with what is queued; readInterval = readMultiplier = MAXDWORD
// with 0 < readConstant < MAXDWORD returns as soon as one byte is there, waiting at most
// readConstant for it.
struct Timeouts {
    uint32_t readInterval = 0;
    uint32_t readMultiplier = 0;
    uint32_t readConstant = 0;
    uint32_t writeMultiplier = 0;
    uint32_t writeConstant = 0;
};

constexpr uint32_t kMaxDword = 0xFFFFFFFFu;

Nanos now();  // CLOCK_MONOTONIC

// How a read ended.
enum class ReadEnd {
    Complete,   // all the bytes asked for came
    Exception,  // the addressed slave's exception reply came (see read)
    TimeOut,    // the time-outs ended it before all came
    Gone,       // no port, or the line failed or hung up
};

enum class PortState { None, Held, OpenFailed };

// The rows of the table in rtuwire.h: what came, when, and what is done.
enum class Came {
    Reply,      // its header and length, good CRC, its own (echo, count)
    Exception,  // the addressed slave's exception frame for its function
    Spoilt,     // its header and length, bad CRC or not its own
    OneOff,     // (untimed line) its length at the read's start in one piece, one header byte wrong
    Other,      // a whole frame with a good CRC that is not its reply
    Garbled,    // (timed line) its length or more, no header, no frame, then a frame gap of quiet
};
enum class When {
    Alone,  // within the device's usual reply time of the attempt, nothing behind it
    Fresh,  // nothing was owed before the attempt
    Doubt,  // fresh, outside the usual time, and an attempt doubted can have it
    Owed,   // attempts before it are owed
};
enum class Act {
    Give,        // the attempt ends with these bytes (taken when they are its reply)
    GiveIfOnly,  // ends with them when every attempt they can answer is of its request
    GiveIfNone,  // ends with them when no attempt owed can have them
    Skip,        // dropped, the read goes on
    Wait,        // kept as noise, the read goes on
};
enum class Count {
    Answered,  // the attempt is answered; nothing before it is owed any more
    Oldest,    // counted against the oldest attempt owed that can have it (none: out of step)
    Doubt,     // the attempts doubted are owed again; then as Oldest
    None,      // counted against no attempt: the attempt stays owed
};
struct Rule {
    Act act;
    Count count;
    bool outOfStep = false;
};

struct WriteResult {
    bool ok = false;        // false: no port, or the system refused the write
    size_t written = 0;     // bytes handed to the driver (fewer when the time-out ended it)
};

class Port {
public:
    // open_comm: 1 refused, 2 line settings unreadable, 3 settings refused, 4 open.
    int open(int number);
    // close_comm: 1 when a port was closed, else 0. Always leaves no port held.
    int close();
    bool setBaud(uint32_t baud, uint32_t stop);
    void setTimeouts(const Timeouts& t);
    void purgeInput();
    // Reads up to `want` bytes under the time-outs. With `slave`/`function` of a request
    // (function >= 0) the read also ends once the first five bytes that came are that
    // slave's well-formed exception reply (slave, function + 0x80, code, good CRC).
    size_t read(uint8_t* dst, size_t want, int slave = -1, int function = -1,
                ReadEnd* end = nullptr);
    WriteResult write(const uint8_t* src, size_t length);

    // One transaction: `request` sent, then the reply read into `reply` (up to want bytes),
    // by the line's rules stated in rtuwire.h (what answers an attempt, noise, owed attempts,
    // out of step and the drain).
    struct Expect {
        size_t want = 0;                // bytes of the request's own reply
        int slave = -1, function = -1;  // whose exception reply ends the wait at once
        // The bytes the reply starts with (slave, function, byte count; a write's echo: slave,
        // function, start): only bytes that carry them answer or spoil the attempt.
        const uint8_t* head = nullptr;
        size_t headLength = 0;
        bool (*own)(const uint8_t* frame, size_t n, const void* context) = nullptr;
        const void* context = nullptr;
    };
    struct Exchange {
        // The write call did not fail (also true for a request held back on a line that
        // would not go quiet: that fails as a time-out).
        bool sent = false;
        size_t n = 0;       // bytes of the reply in `reply`
        ReadEnd end = ReadEnd::Gone;
    };
    Exchange transact(const uint8_t* request, size_t length, uint8_t* reply, const Expect& e,
                      bool readAfterFailedSend);

    PortState state() const { return state_; }

private:
    int setUp();
    bool applyLine(uint32_t baud, int stopBits, bool raw);
    void release();
    Nanos readWait(size_t want) const;  // the read's total time-out, kNever: none
    Nanos byteInterval() const;         // the longest gap between two bytes, kNever: none
    // The quiet that proves every reply owed has come: kQuietWaits read waits (the longest of
    // a read of `want` bytes and of the attempts owed).
    static constexpr int kQuietWaits = 6;
    Nanos quietBound(size_t want) const;
    // Before `request` with attempts owed: counts the frames already there (noise dropped)
    // and forgets the attempts once the line has been quiet for `quiet`.
    void settleOwed(Nanos quiet, const uint8_t* request, size_t length);
    // Before a request with nothing owed and the line in step, bytes there: true when they
    // are noise, dropped; false when they hold a frame (the line is then out of step).
    bool dropNoise();
    // The longest a request waits for bytes found before it to stop coming: five frame gaps,
    // at least 40 ms.
    Nanos settle() const;
    // After a read took bytes that are not its reply: whether more bytes come within two
    // frame gaps of its end (the rest of a reply behind a stray byte).
    bool tailComing();
    // Out of step: drains until the line has been quiet for `quiet` after the last request
    // and the last frame, at most kDrainBounds x `quiet` in all; then forgets what is owed.
    // False: the line did not go quiet (it stays out of step).
    static constexpr int kDrainBounds = 2;
    bool regainStep(Nanos quiet);
    // Counts the whole frames in rx_ against the attempts owed, before `request`; drops the
    // bytes in front of each and leaves in rx_ only what can be a frame still coming.
    void countFrames(const uint8_t* request, size_t length);
    // The reply of the attempt just sent, by the table in rtuwire.h: `sentFrom` before its
    // write, `readFrom` after it. `fresh`: nothing was owed before it.
    Exchange readReply(const uint8_t* request, size_t length, uint8_t* reply, const Expect& e,
                       Nanos sentFrom, Nanos readFrom, bool fresh);
    // One attempt's read (readReply) and what came in it, as the table tells them apart.
    struct Reading;
    struct Event;
    // Whether something whole came in rx_ (or bytes looked at after a frame gap): what, where.
    bool whatCame(Reading& r, Event& ev);
    When whenCame(const Reading& r, const Event& ev);
    // Counts what came by `rule`; true when the attempt ends with it.
    bool count(Reading& r, const Event& ev, When w, const Rule& rule);
    // A read that ended without its reply (time-out, or a line that failed); its bytes from
    // where its reply could start given as far as it wants.
    Exchange fail(const Reading& r, ReadEnd end, uint8_t* reply);
    // The slack of a usual reply time beyond its measured variation (a loaded machine's
    // scheduling), at least two frame gaps.
    static constexpr int kSlackMs = 30;
    // The longest turnaround that is usual for this device, when its reply times tell
    // anything within a read wait of `wait` (a usual time within half of it); else -1.
    Nanos usualTurnaround(Nanos wait) const;
    Nanos slack() const;
    // A thing that ended `turnaround` after its request came within the usual time (timed line).
    bool inUsualTime(const Reading& r, Nanos turnaround) const;
    // No byte comes until `until` (and none is queued).
    bool quietUntil(Nanos until);
    bool queued() const;  // bytes wait to be read
    Nanos frameGap() const;
    Nanos charTime() const;
    Nanos wireTime(size_t bytes) const { return Nanos(bytes) * charTime(); }

    PortState state_ = PortState::None;
    int fd_ = -1;           // meaningful only while state_ == Held
    Timeouts timeouts_{};
    uint32_t baud_ = 9600;  // the line's rate, for the gap that ends a frame

    // Kept across a close and an open of the same device (compared by what the opened file
    // is, not by its name): the device on the line is the same.
    Owed owed_;
    ReplyTimes times_;
    // The attempts that were still owed if a reply taken alone was an older attempt's late
    // reply, doubted until doubtUntil_ (see lateAfterAll).
    Owed doubt_;
    Nanos doubtUntil_ = 0;
    bool doubting(Nanos at) const { return at < doubtUntil_ && !doubt_.empty(); }
    // A frame an attempt doubted can have came: the device answers late after all. The
    // attempts doubted are owed again, before those owed now; the line is untimed. False
    // when none doubted can have it.
    bool lateAfterAll(const uint8_t* frame, size_t n);
    // A frame was counted for an attempt owed since nothing was last owed: the device answers
    // late, and no reply alone forgets what it owes until nothing is owed again.
    bool answeredWhileOwed_ = false;
    std::vector<uint8_t> rx_;  // bytes read, not yet a whole frame
    Nanos lastRx_ = 0;         // when a frame last came outside a reply taken
    Nanos lastTx_ = 0;         // when the last request was sent
    bool outOfStep_ = false;   // what is owed is not known: drain before the next request
    Nanos spoiltAt_ = 0;       // a read took bytes not its reply, ended then; 0: none since
    struct DeviceId {
        bool known = false;
        unsigned long long dev = 0, ino = 0, rdev = 0;
        bool operator==(const DeviceId&) const = default;
    } device_;
};

Port& port();

}  // namespace rtuwire

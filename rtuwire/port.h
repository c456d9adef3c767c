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

    // One transaction: `request` sent, then the reply read into `reply` (up to want bytes).
    // With no attempt owed a reply (none timed out since the last reply believed as its
    // request's own), this is a plain write and read. Otherwise the reply is read frame by
    // frame, each frame counted against the attempts owed (owed.h), and a frame for which
    // `own` holds is taken at once only when every attempt it can answer is of this request;
    // else only when the line then stays quiet for the longest time between those attempts
    // plus one time-out (a device answering in order would have sent this request's own
    // reply by then). Bytes in that time refute it; the attempt then fails. Owed attempts
    // are forgotten once the line has been quiet for four time-outs after the last of them.
    struct Expect {
        size_t want = 0;                // bytes of the request's own reply
        int slave = -1, function = -1;  // whose exception reply ends the wait at once
        bool (*own)(const uint8_t* frame, size_t n, const void* context) = nullptr;
        const void* context = nullptr;
    };
    struct Exchange {
        bool sent = false;  // the write call did not fail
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
    // Before a request with attempts owed: counts the frames already there, forgets the
    // attempts after four quiet time-outs, drops what cannot be counted. False: none owed.
    bool settleOwed();
    // The head of rx_: Partial while more bytes are needed, NotAFrame when no reply frame
    // starts there, else Frame: taken off rx_ into `frame` and counted against the owed
    // attempts (what it can answer, with `request` in progress, into `answer`).
    enum class Head { Partial, Frame, NotAFrame };
    Head takeFrame(const uint8_t* request, size_t length, std::vector<uint8_t>& frame,
                   Owed::Answer& answer);
    // Takes the complete frames at the head of rx_ off it, each counted; false at bytes that
    // are no reply frame.
    bool countFrames();
    Exchange readOwed(const uint8_t* request, size_t length, uint8_t* reply, const Expect& e,
                      Nanos readFrom);
    // Reads and drops bytes until the line is quiet for one frame gap, at most the time of
    // one long frame.
    void drainQuiet();
    Nanos frameGap() const;
    Nanos charTime() const;

    PortState state_ = PortState::None;
    int fd_ = -1;           // meaningful only while state_ == Held
    Timeouts timeouts_{};
    uint32_t baud_ = 9600;  // the line's rate, for the gap that ends a frame

    // Kept across a close and an open of the same device (compared by what the opened file
    // is, not by its name): the device on the line is the same.
    Owed owed_;
    std::vector<uint8_t> rx_;  // bytes read while attempts are owed, not yet a whole frame
    Nanos lastRx_ = 0;         // when bytes last came outside a reply taken
    struct DeviceId {
        bool known = false;
        unsigned long long dev = 0, ino = 0, rdev = 0;
        bool operator==(const DeviceId&) const = default;
    } device_;
};

Port& port();

}  // namespace rtuwire

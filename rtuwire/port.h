// The one serial port of the process: open, line settings, time-outs, raw reads and writes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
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

using Nanos = int64_t;  // CLOCK_MONOTONIC, nanoseconds
Nanos now();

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

    // Late replies. A reply that comes after its request timed out must not be taken for
    // the reply to another request. Before a request is sent, settle(request) drains the
    // line (reads and drops bytes) when an earlier attempt of a different request timed
    // out, until a reply to that attempt up to one time-out late is past, and then purges
    // the input. A retry of the same request is sent without draining: it may take a late
    // reply to an earlier attempt of itself. With no time-out since the last drain it costs
    // nothing. attempted() records each attempt once its read ended (readFrom: when its read
    // began); one time-out is as long as the attempt that timed out waited.
    void settle(const uint8_t* request, size_t length);
    void attempted(const uint8_t* request, size_t length, Nanos readFrom, ReadEnd end);

    PortState state() const { return state_; }

private:
    int setUp();
    bool applyLine(uint32_t baud, int stopBits, bool raw);
    void release();
    // Reads and drops bytes until `until`, and past it while a frame is still coming in.
    void drain(Nanos until);

    PortState state_ = PortState::None;
    int fd_ = -1;           // meaningful only while state_ == Held
    Timeouts timeouts_{};
    uint32_t baud_ = 9600;  // the line's rate, for the gap that ends a frame

    // The request whose late reply may still come, and until when (one time-out after the
    // end of its last attempt's wait). Kept across a close and an open of the same device:
    // the device on the line is the same.
    struct Pending {
        bool active = false;
        std::vector<uint8_t> request;
        Nanos wait = 0;   // how long its attempt that timed out waited
        Nanos until = 0;
    } pending_;
    std::string device_;    // the device the port was last opened on
};

Port& port();

}  // namespace rtuwire

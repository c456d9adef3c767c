// The one serial port of the process: open, line settings, time-outs, raw reads and writes.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rtuwire {

// Time-outs in milliseconds, with the meaning of the Windows COMMTIMEOUTS record:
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
    size_t read(uint8_t* dst, size_t want, int slave = -1, int function = -1);
    WriteResult write(const uint8_t* src, size_t length);

    PortState state() const { return state_; }

private:
    int setUp();
    bool applyLine(uint32_t baud, int stopBits, bool raw);
    void release();

    PortState state_ = PortState::None;
    int fd_ = -1;           // meaningful only while state_ == Held
    Timeouts timeouts_{};
};

Port& port();

}  // namespace rtuwire

// The simulated HMI: a Modbus RTU slave on a pseudo-terminal, served by its own thread.
#pragma once

#include <hmisim/Device.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hmisim {

using Clock = std::chrono::steady_clock;

enum class FaultKind {
    Silence,      // no reply at all
    BadCrc,       // normal reply with its last CRC byte altered
    Short,        // only the first `bytes` bytes of the normal reply
    Exception,    // exception reply: slave, function|0x80, `code`, CRC
    WrongSlave,   // normal reply from slave address `slave` (CRC made for it)
    ExtraBytes,   // normal reply followed by `bytes` extra bytes
    Delay,        // normal reply after `ms` milliseconds
    Stall,        // first `bytes` bytes of the normal reply, then nothing more
    Altered,      // normal reply with its byte at `bytes` XORed with `code`, CRC made anew
    Doubled,      // normal reply, then the same again `ms` milliseconds later
    LeadingBytes, // `bytes` stray bytes (0xEE), then the normal reply
    // `bytes` random bytes from the request on, in `pieces` pieces `gapMs` apart, and the
    // normal reply `ms` after the request (noise that fills a read before a late reply)
    NoiseBefore,
    // the normal reply, then `bytes` random bytes in `pieces` pieces `gapMs` apart, the
    // first `ms` after the reply (a burst, or a train of bursts, on the idle line after it)
    NoiseBehind,
    Flipped,      // normal reply with its byte at `bytes` XORed with `code`, CRC as it was
    // the normal reply as `edit` makes it (unchanged without one), `ms` after the request,
    // with the bytes `lead` (if any) at once in front of it
    Edited,
};
const char* faultName(FaultKind kind);  // "silence", "bad-crc", ...

struct Fault {
    FaultKind kind = FaultKind::Silence;
    int bytes = 0;      // Short, ExtraBytes, Stall, LeadingBytes; Altered, Flipped: the byte's position
    int code = 1;       // Exception; Altered, Flipped: the XOR mask
    int ms = 0;         // Delay, Doubled, NoiseBefore, NoiseBehind
    uint8_t slave = 0;  // WrongSlave
    // The request still takes effect (a write is stored) as if only the reply went wrong;
    // false: the device acts as if the request never reached it.
    bool process = true;
    // A fault that ends: from this time on it applies no more and is dropped (a device
    // that is busy for a while). The default never ends.
    Clock::time_point until = Clock::time_point::max();
    int jitterMs = 0;   // Delay: each reply `ms` plus or minus up to this much (kept in order)
    // Delay: no reply before this time (a device stopped until then answers the requests it
    // queued in a burst).
    Clock::time_point resume{};
    // Delay: a request that comes while a reply is still held is ignored, as if it never
    // reached the device (a device that takes one request at a time and drops the rest).
    bool busy = false;
    // Delay: the hold counts from the previous reply while one is still held (a device that
    // takes the requests it queued one at a time).
    bool oneAtATime = false;
    // Delay: the reply goes out as soon as the device receives its next request, at the
    // latest `ms` after its own (a reply late by one request, whatever the master's speed).
    bool untilNext = false;
    int pieces = 1;     // NoiseBefore, NoiseBehind: the noise in this many pieces,
    int gapMs = 0;      // this many milliseconds apart
    std::function<std::vector<uint8_t>(std::vector<uint8_t>)> edit{};  // Edited
    std::vector<uint8_t> lead{};                                        // Edited
};

struct Request {                    // one request as the simulated HMI received it
    Clock::time_point when;         // time its last byte came in
    uint8_t slave = 0;
    uint8_t function = 0;
    uint16_t start = 0;             // first register (function 03/06/16)
    uint16_t count = 0;             // registers (06: 1)
    std::vector<uint16_t> values;   // written values (06: one; 16: count)
    std::vector<uint8_t> raw;       // the bytes as received, CRC included
    bool answered = false;          // a reply (normal or exception, faulted or not) was sent
    // A complete frame with a good CRC. False for a frame with a bad CRC and for bytes
    // dropped at an idle gap (then raw holds them, slave/function their first two bytes).
    bool valid = false;
    uint8_t exception = 0;          // exception code of the reply the device gave, 0: none
    std::vector<uint8_t> reply;     // the bytes sent back (after faults), empty: none
    std::optional<Fault> fault;     // the fault applied to the reply, if any
};

struct Match {          // which requests a fault applies to
    int function = -1;  // -1: any function
    int first = 0;      // register range the request must touch (inclusive)
    int last = 0xFFFF;
    int slave = -1;     // -1: any address the simulator answers at (see addSlave)
};
struct LineSettings {   // as read on the sim's side of the pty (tcgetattr / TCGETS2)
    unsigned baud = 0;
    int stopBits = 0;   // 1 or 2
    int dataBits = 0;
    bool parity = false;
};

// CRC-16/MODBUS of n bytes (0xFFFF for none).
uint16_t crc16(const uint8_t* bytes, size_t n);
// The bytes with their CRC-16/MODBUS behind them, low byte first (a frame as it travels).
std::vector<uint8_t> withCrc(std::vector<uint8_t> bytes);

class HmiSim {
public:
    explicit HmiSim(uint8_t slave = 1);   // 65536 registers, all 0
    ~HmiSim();                            // stops
    HmiSim(const HmiSim&) = delete;
    HmiSim& operator=(const HmiSim&) = delete;

    bool start(std::string* error = nullptr);  // opens the pty pair, starts the slave thread
    void stop();
    bool running() const;
    std::string path() const;             // the pty device a master opens (/dev/pts/N)

    uint8_t slave() const;
    void setSlave(uint8_t address);

    // Registers as stored (thread-safe). These bypass the device's handlers: they seed and
    // inspect the storage; the master's view goes through Device::read/write.
    uint16_t reg(uint16_t r) const;
    void setReg(uint16_t r, uint16_t value);
    void setRegs(uint16_t start, const std::vector<uint16_t>& values);
    std::vector<uint16_t> regs(uint16_t start, uint16_t count) const;
    // Text file: lines "register value [value...]" (decimal or 0x hex), '#' comments.
    // All or nothing: a file with an error changes no register.
    bool loadRegisters(const std::string& file, std::string* error = nullptr);

    // Request log (thread-safe copies).
    std::vector<Request> requests() const;
    size_t requestCount() const;
    void clearLog();
    // Keeps only the newest `max` requests (0: all, the default); for long runs.
    void setLogLimit(size_t max);
    // Called on the sim thread with each request as it is logged (for a live trace);
    // must not call back into HmiSim. Null: none.
    void setTraceHook(std::function<void(const Request&)> hook);
    // Waits (bounded) until at least n requests were logged; true when they were.
    bool waitForRequests(size_t n, int timeoutMs = 2000) const;
    // When the last reply still held goes out at the latest (held replies go out in order);
    // none: none is held.
    std::optional<Clock::time_point> heldUntil() const;

    // Faults: a matcher-bound fault applies to `times` matching requests (-1: until cleared);
    // faultNext applies to the next k requests whatever they are. Matcher faults are checked
    // in the order they were added; faultNext wins over matchers. Only requests the device
    // would answer (its address, good CRC) are faulted or counted.
    void addFault(const Match& match, const Fault& fault, int times = -1);
    void faultNext(int k, const Fault& fault);
    void clearFaults();
    // Puts `bytes` on the line now, outside any reply (noise on an idle line).
    void noise(const std::vector<uint8_t>& bytes);
    // Wire-time emulation: each reply delayed by its transmission time at this rate
    // (11 bits a character); 0 switches it off.
    void setWireBaud(unsigned baud);
    unsigned wireBaud() const;
    // Idle gap that ends a partial frame: 3.5 characters at the line's speed, at least
    // this many milliseconds (default 5).
    void setMinIdleGapMs(int ms);

    LineSettings lineSettings() const;

    // Device behaviour: called on the sim thread after a write (06 or 16) was stored,
    // once per register written, before the reply is sent. Runs without the sim's lock,
    // so it may call setReg and the other members.
    // setWriteHook replaces every hook; addWriteHook adds one (each device area of the demo
    // adds its own), run in the order added.
    void setWriteHook(std::function<void(uint16_t reg, uint16_t value)> hook);
    void addWriteHook(std::function<void(uint16_t reg, uint16_t value)> hook);

    // The register model. withDevice runs f with the lock held (f must not call back into
    // HmiSim); setDevice replaces the model (its registers start as the new device has them).
    void withDevice(const std::function<void(Device&)>& f);
    void setDevice(std::unique_ptr<Device> device);

    // Further slaves on the same line, each its own device (a measurement module answering
    // at its own address). The HMI's address (setSlave) wins where the two are equal.
    // Requests to them are logged, faulted and timed like the HMI's; the write hook is the
    // HMI's only. withSlave runs f with the lock held; false when there is no such slave.
    void addSlave(uint8_t address, std::unique_ptr<Device> device);
    void removeSlave(uint8_t address);
    bool withSlave(uint8_t address, const std::function<void(Device&)>& f);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace hmisim

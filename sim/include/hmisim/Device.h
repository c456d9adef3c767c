// Register model of the simulated HMI.
//
// A Device is 65536 holding registers plus behaviour: ranges of registers can get a read
// handler (the value is computed, e.g. a module window that shows the selected module) and a
// write handler (the write is stored, refused, or starts a device action such as a reset).
// Registers without a handler are plain storage. The HMI model grows by adding ranges, by
// banked windows (a block whose contents depend on a selector register: module selection,
// log records, banks, memory pages), or by deriving from Device and overriding
// read()/write()/afterRequest() (HmiSim::setDevice). A module answering at its own address
// on the same line is a further Device (HmiSim::addSlave). Device actions that take time
// (a reset that leaves the HMI silent) can arm faults from HmiSim's write hook.
//
// Inside HmiSim every member runs with the simulator's lock held (on the slave thread while
// serving the master, on the caller's thread through HmiSim::withDevice), so handlers must
// not call back into HmiSim.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hmisim {

// Modbus exception codes a device gives.
enum : uint8_t {
    ExIllegalFunction = 1,
    ExIllegalAddress = 2,
    ExIllegalValue = 3,
    ExDeviceFailure = 4,
};

class Device;

struct RegisterRange {
    uint16_t first = 0;
    uint16_t last = 0;  // inclusive
    // Value the master reads; null: the stored value.
    std::function<uint16_t(Device&, uint16_t reg)> read;
    // A write from the master; returns 0 (accepted) or an exception code. Null: stored.
    // The handler stores what it wants itself (dev.store(reg, value)).
    std::function<uint8_t(Device&, uint16_t reg, uint16_t value)> write;
    std::string name;  // for diagnostics only
};

class Device {
public:
    static constexpr size_t kRegisters = 65536;

    Device();
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Plain storage, no handlers.
    uint16_t stored(uint16_t reg) const { return regs_[reg]; }
    void store(uint16_t reg, uint16_t value) { regs_[reg] = value; }

    // A range with handlers; a later range wins where two overlap.
    void addRange(RegisterRange range);
    void clearRanges();

    // A banked window: registers first..last hold the bank chosen by the value stored at
    // `selector` (the module selected at 118, a record number, a memory page); the master
    // reads and writes that bank's copy. Banks start as zeros.
    void addBankedWindow(uint16_t first, uint16_t last, uint16_t selector, std::string name = {});
    // A register of a banked window in a given bank (0 when reg is in no banked window).
    uint16_t bankValue(uint16_t reg, uint16_t bank) const;
    void setBankValue(uint16_t reg, uint16_t bank, uint16_t value);

    // Master access (function 03 / 06 / 16). Each returns 0 or a Modbus exception code.
    // checkRead/checkWrite run before anything is read or stored, so a refused request has
    // no effect; the defaults refuse what leaves the 65536 registers.
    virtual uint8_t checkRead(uint16_t start, uint16_t count);
    virtual uint8_t checkWrite(uint16_t start, uint16_t count);
    virtual uint16_t read(uint16_t reg);
    virtual uint8_t write(uint16_t reg, uint16_t value);

    // Called once per request after it was served (reads and writes); for devices whose
    // state moves with traffic (log pointers, counters).
    virtual void afterRequest(uint8_t function, uint16_t start, uint16_t count);

private:
    struct Window {
        uint16_t first, last, selector;
        std::map<uint16_t, std::vector<uint16_t>> banks;
        uint16_t& at(uint16_t bank, uint16_t reg);
    };
    const RegisterRange* rangeFor(uint16_t reg) const;
    Window* windowFor(uint16_t reg) const;

    std::vector<uint16_t> regs_;
    std::vector<RegisterRange> ranges_;
    std::vector<std::unique_ptr<Window>> windows_;
};

}  // namespace hmisim

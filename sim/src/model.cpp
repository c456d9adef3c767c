/*
 * Models a device as kRegisters plain words with register ranges laid over them. The ranges' read
 * and write callbacks take over, and the range added last wins where ranges overlap. A banked
 * window is such a range whose storage depends on the current value of a selector register. read
 * and write fall back to the plain words when no range covers the register or the range lacks that
 * callback.
 */
#include <hmisim/Device.h>

#include <utility>

namespace hmisim {

Device::Device() : regs_(kRegisters, 0) {}

Device::~Device() = default;

void Device::addRange(RegisterRange range)
{
    ranges_.push_back(std::move(range));
}

void Device::clearRanges()
{
    ranges_.clear();
    windows_.clear();
}

// A bank is allocated and zero-filled the first time it is touched, so reading an unused bank
// gives 0.
uint16_t& Device::Window::at(uint16_t bank, uint16_t reg)
{
    auto& b = banks[bank];
    if (b.empty())
        b.assign(size_t(last - first) + 1, 0);
    return b[reg - first];
}

void Device::addBankedWindow(uint16_t first, uint16_t last, uint16_t selector, std::string name)
{
    if (last < first)
        return;
    // Windows are held by unique_ptr, so the pointer captured by the callbacks stays valid as
    // windows_ grows. clearRanges drops the ranges with the windows, so no callback outlives its
    // window.
    windows_.push_back(std::make_unique<Window>(Window{first, last, selector, {}}));
    Window* w = windows_.back().get();
    RegisterRange r;
    r.first = first;
    r.last = last;
    r.name = std::move(name);
    r.read = [w](Device& d, uint16_t reg) { return w->at(d.stored(w->selector), reg); };
    r.write = [w](Device& d, uint16_t reg, uint16_t value) {
        w->at(d.stored(w->selector), reg) = value;
        return uint8_t(0);
    };
    addRange(std::move(r));
}

// Searched from the newest window, matching rangeFor, so a later window over the same registers
// hides an earlier one.
Device::Window* Device::windowFor(uint16_t reg) const
{
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if (reg >= (*it)->first && reg <= (*it)->last)
            return it->get();
    }
    return nullptr;
}

uint16_t Device::bankValue(uint16_t reg, uint16_t bank) const
{
    Window* w = windowFor(reg);
    return w ? w->at(bank, reg) : 0;
}

void Device::setBankValue(uint16_t reg, uint16_t bank, uint16_t value)
{
    if (Window* w = windowFor(reg))
        w->at(bank, reg) = value;
}

const RegisterRange* Device::rangeFor(uint16_t reg) const
{
    for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
        if (reg >= it->first && reg <= it->last)
            return &*it;
    }
    return nullptr;
}

uint8_t Device::checkRead(uint16_t start, uint16_t count)
{
    // The sum is taken in 32 bits, so a start near 65535 plus a count cannot wrap to a small
    // address.
    if (uint32_t(start) + count > kRegisters)
        return ExIllegalAddress;
    return 0;
}

uint8_t Device::checkWrite(uint16_t start, uint16_t count)
{
    if (uint32_t(start) + count > kRegisters)
        return ExIllegalAddress;
    return 0;
}

uint16_t Device::read(uint16_t reg)
{
    if (!ranges_.empty()) {
        if (const RegisterRange* r = rangeFor(reg); r && r->read)
            return r->read(*this, reg);
    }
    return regs_[reg];
}

uint8_t Device::write(uint16_t reg, uint16_t value)
{
    if (!ranges_.empty()) {
        if (const RegisterRange* r = rangeFor(reg); r && r->write)
            return r->write(*this, reg, value);
    }
    regs_[reg] = value;
    return 0;
}

// Does nothing here; it is a hook that runs after each request.
void Device::afterRequest(uint8_t, uint16_t, uint16_t) {}

}  // namespace hmisim

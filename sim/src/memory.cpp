// Internal memory of the measurement modules: control word, sample counter, ADC buffers
// and RAM bank, served through the HMI and by each module at its own address.
#include <hmisim/Memory.h>

#include <hmisim/Device.h>
#include <hmisim/HmiSim.h>

namespace hmisim {

// Gives the same word for the same module, channel, sample and phase. Sample 99 of every 250 reads
// 65535. Sample 17 of every 125 reads above 32767: module 1, channel 2, sample 17 gives
// 32768+100+20+0 = 32888. Any other sample is a 13-bit value, for example module 1, channel 0,
// sample 0, phase 0 gives 1531.
uint16_t MemoryModel::adcWord(int module, int channel, int sample, uint32_t phase)
{
    if (sample % 250 == 99)
        return 65535;
    if (sample % 125 == 17)   // above 32767
        return uint16_t(32768 + 100 * module + 10 * channel + sample / 125);
    // A 13-bit two's-complement sample: 4096..8191 are the negatives.
    return uint16_t((uint32_t(module) * 1531 + uint32_t(channel) * 977 + uint32_t(sample) * 13
                     + phase * 7) % 8192);
}

// Record 0 of page 1 is a fixed edge row, and the last record of the last page reads near 65535.
// Any other word is hashed from its position and phase, then rounded down to a multiple of 100
// where page+record+column is a multiple of 4. Example: module 1, page 0, record 0, column 0,
// phase 0 gives 20011, cut to 20000.
uint16_t MemoryModel::bankWord(int module, int page, int record, int column, uint32_t phase)
{
    if (page == 1 && record == 0) {
        static const uint16_t edge[kColumns] = {65535, 0, 1230, 5, 65535, 2400, 3599};
        return edge[column];
    }
    if (page == kPages - 1 && record == kRecords - 1)
        return uint16_t(65535 - 100 * module - column);
    uint32_t v = (uint32_t(module) * 20011 + uint32_t(page) * 811 + uint32_t(record) * 97
                  + uint32_t(column) * 1009 + phase * 31) % 65536;
    if ((page + record + column) % 4 == 0)
        v -= v % 100;   // trailing zeros in the scaled text
    return uint16_t(v);
}

uint16_t MemoryModel::control(int m) const
{
    std::lock_guard lk(mu_);
    return mod(m).control;
}

void MemoryModel::setControl(int m, uint16_t value)
{
    std::lock_guard lk(mu_);
    writeControl(mod(m), value);
}

uint16_t MemoryModel::counter(int m) const
{
    std::lock_guard lk(mu_);
    return mod(m).counter;
}

void MemoryModel::setCounter(int m, uint16_t value)
{
    std::lock_guard lk(mu_);
    mod(m).counter = value;
}

uint16_t MemoryModel::channel(int m) const
{
    std::lock_guard lk(mu_);
    return mod(m).channel;
}

uint16_t MemoryModel::page(int m) const
{
    std::lock_guard lk(mu_);
    return mod(m).page;
}

void MemoryModel::setFreezeDelay(int reads)
{
    std::lock_guard lk(mu_);
    freezeDelay_ = reads;
}

uint16_t MemoryModel::adc(int m, int channel, int sample) const
{
    std::lock_guard lk(mu_);
    return adcWord(m, channel, sample, mod(m).adcPhase);
}

uint16_t MemoryModel::bank(int m, int page, int record, int column) const
{
    std::lock_guard lk(mu_);
    return bankWord(m, page, record, column, mod(m).bankPhase);
}

// The caller holds mu_. A rising bank bit starts a countdown of freezeDelay_ steps, a cleared bit
// cancels it, and rewriting an already set bit leaves the countdown running.
void MemoryModel::writeControl(Module& md, uint16_t value)
{
    const bool bankWasFrozen = md.control & (1u << BitBank);
    md.control = value;
    const bool bankFrozen = value & (1u << BitBank);
    if (bankFrozen && !bankWasFrozen)
        md.pending = freezeDelay_;   // the averaging under way still ends once
    else if (!bankFrozen)
        md.pending = -1;
}

// While the ADC bit is clear, adcPhase advances, so the window shows new samples. While the bank
// bit is clear, bankPhase and counter advance. While it is set, pending counts down and moves the
// counter one last time when it reaches 0. With a delay of 2, pending goes 2, 1, 0, and the
// counter steps on the third tick.
void MemoryModel::tick()
{
    std::lock_guard lk(mu_);
    for (Module& md : mods_) {
        if (!(md.control & (1u << BitAdc)))
            ++md.adcPhase;
        if (!(md.control & (1u << BitBank))) {
            ++md.bankPhase;
            ++md.counter;
        } else if (md.pending == 0) {
            ++md.counter;
            md.pending = -1;
        } else if (md.pending > 0) {
            --md.pending;
        }
    }
}

// Clears control, channel, page and any pending count. Counter and phases are kept, so the memory
// resumes from where it stood.
void MemoryModel::restart(int m)
{
    std::lock_guard lk(mu_);
    Module& md = mod(m);
    md.control = 0;
    md.channel = 0;
    md.page = 0;
    md.pending = -1;
}

uint16_t MemoryModel::readReg(int m, uint16_t reg)
{
    std::lock_guard lk(mu_);
    Module& md = mod(m);
    switch (reg) {
    case MmControle: return md.control;
    case MmCanal: return md.channel;
    case MmPagina: return md.page;
    // Reading the counter counts as a step of the freeze countdown, just as tick does, so polling
    // makes the frozen counter move sooner.
    case MmContador:
        if (md.pending == 0) {
            ++md.counter;
            md.pending = -1;
        } else if (md.pending > 0) {
            --md.pending;
        }
        return md.counter;
    default: break;
    }
    // ADC window addresses are sample numbers of the module's current channel. Bank window address
    // k is record k / kColumns, column k % kColumns of the current page. Any other register reads
    // 0.
    if (reg >= MmJanelaAdc && reg < MmJanelaAdc + kSamples)
        return adcWord(m, md.channel, reg - MmJanelaAdc, md.adcPhase);
    if (reg >= MmJanelaBanco && reg < MmJanelaBanco + kRecords * kColumns) {
        const int k = reg - MmJanelaBanco;
        return bankWord(m, md.page, k / kColumns, k % kColumns, md.bankPhase);
    }
    return 0;
}

uint8_t MemoryModel::writeReg(int m, uint16_t reg, uint16_t value)
{
    std::lock_guard lk(mu_);
    Module& md = mod(m);
    switch (reg) {
    case MmControle:
        writeControl(md, value);
        return 0;
    case MmCanal:
        // Channel and page are checked against their counts before they are stored; an
        // out-of-range value changes nothing.
        if (value >= kChannels)
            return ExIllegalValue;
        md.channel = value;
        return 0;
    case MmPagina:
        if (value >= kPages)
            return ExIllegalValue;
        md.page = value;
        return 0;
    default:
        return ExIllegalAddress;   // counter and windows are read only
    }
}

namespace {

RegisterRange range(uint16_t first, uint16_t last, const char* name,
                    std::function<uint16_t(Device&, uint16_t)> read,
                    std::function<uint8_t(Device&, uint16_t, uint16_t)> write)
{
    RegisterRange r;
    r.first = first;
    r.last = last;
    r.name = name;
    r.read = std::move(read);
    r.write = std::move(write);
    return r;
}

// The module the HMI serves (register 118), 0 when it holds no module number.
int selected(const Device& dev)
{
    // Any value outside 1..kModules, 0 included, counts as no selection.
    const uint16_t s = dev.stored(MemoryModel::HmiSelModulo);
    return s >= 1 && s <= MemoryModel::kModules ? s : 0;
}

}  // namespace

// Adds the HMI-side registers. Channel, page and both windows go to whichever module register 118
// selects. Each module's control word and sample counter has a fixed address of its own.
void addHmiMemoryRanges(Device& dev, std::shared_ptr<MemoryModel> model)
{
    using M = MemoryModel;
    // Registers that follow the selected module; without a selection they read 0 and
    // writes are refused.
    auto viaSelection = [model](uint16_t moduleReg) {
        return std::make_pair(
            [model, moduleReg](Device& d, uint16_t) {
                const int m = selected(d);
                return m ? model->readReg(m, moduleReg) : uint16_t(0);
            },
            [model, moduleReg](Device& d, uint16_t, uint16_t v) {
                const int m = selected(d);
                return m ? model->writeReg(m, moduleReg, v) : uint8_t(ExIllegalValue);
            });
    };
    auto [rc, wc] = viaSelection(M::MmCanal);
    dev.addRange(range(M::HmiCanal, M::HmiCanal, "memory: ADC channel", rc, wc));
    auto [rp, wp] = viaSelection(M::MmPagina);
    dev.addRange(range(M::HmiPagina, M::HmiPagina, "memory: bank page", rp, wp));
    dev.addRange(range(M::HmiJanelaAdc, M::HmiJanelaAdc + M::kSamples - 1, "memory: ADC window",
                       [model](Device& d, uint16_t reg) {
                           const int m = selected(d);
                           return m ? model->readReg(m, uint16_t(M::MmJanelaAdc + reg - M::HmiJanelaAdc))
                                    : uint16_t(0);
                       },
                       [](Device&, uint16_t, uint16_t) { return uint8_t(ExIllegalAddress); }));
    dev.addRange(range(M::HmiJanelaBanco, M::HmiJanelaBanco + M::kRecords * M::kColumns - 1,
                       "memory: bank window",
                       [model](Device& d, uint16_t reg) {
                           const int m = selected(d);
                           return m ? model->readReg(m, uint16_t(M::MmJanelaBanco + reg - M::HmiJanelaBanco))
                                    : uint16_t(0);
                       },
                       [](Device&, uint16_t, uint16_t) { return uint8_t(ExIllegalAddress); }));
    // Control words and counters of every module, whatever is selected.
    for (int m = 1; m <= M::kModules; ++m) {
        // Module m's control word sits at HmiControle + m - 1, so module 1 is at HmiControle
        // itself.
        const uint16_t c = uint16_t(M::HmiControle + m - 1);
        dev.addRange(range(c, c, "memory: control word",
                           [model, m](Device&, uint16_t) { return model->readReg(m, M::MmControle); },
                           [model, m](Device&, uint16_t, uint16_t v) {
                               return model->writeReg(m, M::MmControle, v);
                           }));
        const uint16_t n = M::hmiCounter(m);
        dev.addRange(range(n, n, "memory: sample counter",
                           [model, m](Device&, uint16_t) { return model->readReg(m, M::MmContador); },
                           [](Device&, uint16_t, uint16_t) { return uint8_t(ExIllegalAddress); }));
    }
}

// The same model answers at the module's own addresses. Writes to the counter and the windows pass
// through writeReg, which refuses them with an illegal-address exception.
void addModuleMemoryRanges(Device& dev, std::shared_ptr<MemoryModel> model, int m)
{
    using M = MemoryModel;
    auto rd = [model, m](Device&, uint16_t reg) { return model->readReg(m, reg); };
    auto wr = [model, m](Device&, uint16_t reg, uint16_t v) { return model->writeReg(m, reg, v); };
    dev.addRange(range(M::MmControle, M::MmPagina, "memory: control, channel, page", rd, wr));
    dev.addRange(range(M::MmContador, M::MmContador, "memory: sample counter", rd, wr));
    dev.addRange(range(M::MmJanelaAdc, M::MmJanelaAdc + M::kSamples - 1, "memory: ADC window", rd, wr));
    dev.addRange(range(M::MmJanelaBanco, M::MmJanelaBanco + M::kRecords * M::kColumns - 1,
                       "memory: bank window", rd, wr));
}

// After every module is cleared, one tick lets the now unfrozen memories advance at once. Then the
// HMI selects the module given by serves.
void restartDevice(HmiSim& sim, MemoryModel& model, uint16_t serves)
{
    for (int m = 1; m <= MemoryModel::kModules; ++m)
        model.restart(m);
    model.tick();
    sim.setReg(MemoryModel::HmiSelModulo, serves);
}

// The HMI ranges go on the main device. Addresses outside 1..kModules are skipped. A slave that
// withSlave does not report gets a new Device carrying only the memory ranges.
std::shared_ptr<MemoryModel> addMemory(HmiSim& sim, const std::vector<uint8_t>& moduleSlaves)
{
    auto model = std::make_shared<MemoryModel>();
    sim.withDevice([&](Device& d) { addHmiMemoryRanges(d, model); });
    for (uint8_t a : moduleSlaves) {
        if (a < 1 || a > MemoryModel::kModules)
            continue;
        auto add = [&](Device& d) { addModuleMemoryRanges(d, model, a); };
        if (!sim.withSlave(a, add)) {
            auto dev = std::make_unique<Device>();
            add(*dev);
            sim.addSlave(a, std::move(dev));
        }
    }
    return model;
}

}  // namespace hmisim

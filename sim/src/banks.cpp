/*
 * Builds eight-word bank records, each holding seven data words and a CRC word, and writes one
 * record per sample into simulated registers. A sample's record starts at the register from
 * bankRegister and fills the next eight registers. fillHmiBank stores values per module in the HMI
 * device's banked windows. fillModuleBank stores them as plain registers on a slave device, which
 * it creates at that address if there is none. Both collect every record from the callback before
 * they touch the device.
 */
#include <hmisim/Banks.h>
#include <hmisim/HmiSim.h>
#include <hmisim/Log.h>

#include <memory>
#include <vector>

namespace hmisim {

BankRecord bankRecord(const BankWords& w, bool spoilCrc)
{
    BankRecord r{};
    for (size_t i = 0; i < 7; ++i)
        r[i] = w[i];
    // The CRC covers the words of w through logCrc; spoilCrc flips only its lowest bit, so the
    // record carries a deliberately wrong check value.
    r[7] = uint16_t(logCrc(std::vector<uint16_t>(w.begin(), w.end())) ^ (spoilCrc ? 1 : 0));
    return r;
}

uint16_t bankRegister(bool calc, int sample)
{
    // Samples are 1-based and eight registers apart: sample 1 starts at the bank's first register,
    // and sample 3 starts 16 registers after it.
    return uint16_t((calc ? kCalcBankFirst : kRefBankFirst) + 8 * (sample - 1));
}

void addBankWindows(HmiSim& sim)
{
    sim.withDevice([](Device& d) {
        d.addBankedWindow(kRefBankFirst, kRefBankLast, kRegSelModulo, "JanelaRefBank");
        d.addBankedWindow(kCalcBankFirst, kCalcBankLast, kRegSelModulo, "JanelaCalcBank");
    });
}

void fillHmiBank(HmiSim& sim, bool calc, int module, const std::function<BankRecord(int)>& f)
{
    std::vector<BankRecord> records;
    records.reserve(kBankSamples);
    // Every record comes from f before the device callback runs, so f runs outside withDevice.
    for (int s = 1; s <= kBankSamples; ++s)
        records.push_back(f(s));
    sim.withDevice([&](Device& d) {
        for (int s = 1; s <= kBankSamples; ++s)
            for (size_t i = 0; i < 8; ++i)
                d.setBankValue(uint16_t(bankRegister(calc, s) + i), uint16_t(module), records[size_t(s - 1)][i]);
    });
}

void ensureModule(HmiSim& sim, uint8_t address)
{
    // A no-op visit tests whether a slave exists; a new Device is added only when it returns
    // false, so an existing slave keeps its registers.
    if (!sim.withSlave(address, [](Device&) {}))
        sim.addSlave(address, std::make_unique<Device>());
}

void fillModuleBank(HmiSim& sim, uint8_t address, bool calc, const std::function<BankRecord(int)>& f)
{
    ensureModule(sim, address);
    std::vector<BankRecord> records;
    records.reserve(kBankSamples);
    for (int s = 1; s <= kBankSamples; ++s)
        records.push_back(f(s));
    sim.withSlave(address, [&](Device& d) {
        for (int s = 1; s <= kBankSamples; ++s)
            for (size_t i = 0; i < 8; ++i)
                d.store(uint16_t(bankRegister(calc, s) + i), records[size_t(s - 1)][i]);
    });
}

}  // namespace hmisim

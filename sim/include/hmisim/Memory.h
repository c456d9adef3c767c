// Internal memory of the measurement modules 1..3: RAM control word, sample counter, the raw
// ADC buffers (4 channels x 1000 samples) and the RAM bank of averages (73 pages x 8 records
// x 7 words). One model per module, seen two ways:
//   through the HMI (the module selected at 118): 205 ADC channel, 206 bank page,
//     208..210 control word of module 1..3, 1040/1083/1126 sample counter of module 1..3,
//     63000..63999 ADC window, 64000..64055 bank window;
//   from the module itself at its own slave address: 30 control word, 31 ADC channel,
//     32 bank page, 1030 sample counter, 62000..62999 ADC window, 63000..63055 bank window.
// Bit 6 of the control word freezes the ADC buffers, bit 5 the bank; while they run the data
// moves with tick(). After bit 5 is set the counter changes once more, on the
// (freezeDelay + 1)-th read of it (or at the next ticks, one tick per pending read).
#pragma once

#include "device/Registers.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace hmisim {

class HmiSim;
class Device;

class MemoryModel {
public:
    static constexpr int kModules = 3;
    static constexpr int kChannels = 4;
    static constexpr int kSamples = 1000;
    static constexpr int kPages = 73;
    static constexpr int kRecords = 8;
    static constexpr int kColumns = 7;

    static constexpr uint16_t BitBank = lq::BitBanco;
    static constexpr uint16_t BitAdc = lq::BitADC;

    // HMI registers.
    static constexpr uint16_t HmiSelModulo = lq::RegSelModulo;
    static constexpr uint16_t HmiCanal = lq::MemoriaIHM::Canal;
    static constexpr uint16_t HmiPagina = lq::MemoriaIHM::Pagina;
    static constexpr uint16_t HmiControle = lq::MemoriaIHM::Controle(1);   // + module - 1
    static constexpr uint16_t HmiJanelaAdc = lq::MemoriaIHM::JanelaADC;
    static constexpr uint16_t HmiJanelaBanco = lq::MemoriaIHM::JanelaBanco;
    static uint16_t hmiCounter(int module) { return lq::MemoriaIHM::Contador(module); }
    // Module registers.
    static constexpr uint16_t MmControle = lq::MemoriaMM::Controle;
    static constexpr uint16_t MmCanal = lq::MemoriaMM::Canal;
    static constexpr uint16_t MmPagina = lq::MemoriaMM::Pagina;
    static constexpr uint16_t MmContador = lq::MemoriaMM::Contador;
    static constexpr uint16_t MmJanelaAdc = lq::MemoriaMM::JanelaADC;
    static constexpr uint16_t MmJanelaBanco = lq::MemoriaMM::JanelaBanco;

    // The words the model serves (phase: how far the running data has moved).
    // Every module, channel, sample, page, record and column gives its own values; among
    // them 13-bit negatives (4096..8191), words above 32767, 65535, 0 and multiples of 10.
    static uint16_t adcWord(int module, int channel, int sample, uint32_t phase = 0);
    static uint16_t bankWord(int module, int page, int record, int column, uint32_t phase = 0);

    // State of module m (1..3); thread-safe.
    uint16_t control(int m) const;
    void setControl(int m, uint16_t value);   // as a write from the master
    uint16_t counter(int m) const;
    void setCounter(int m, uint16_t value);
    uint16_t channel(int m) const;
    uint16_t page(int m) const;
    // Reads of the counter after a freeze of the bank before it changes once (default 1);
    // negative: it never changes.
    void setFreezeDelay(int reads);
    // The words the master reads now (the running data at its current phase).
    uint16_t adc(int m, int channel, int sample) const;
    uint16_t bank(int m, int page, int record, int column) const;

    // Demo: running data moves, running counters count.
    void tick();
    // Module m restarts: its control word (both freezes), channel and page are back to 0 and
    // its data runs again.
    void restart(int m);

    // Master access, used by the devices.
    uint16_t readReg(int m, uint16_t moduleReg);
    uint8_t writeReg(int m, uint16_t moduleReg, uint16_t value);

private:
    struct Module {
        uint16_t control = 0;
        uint16_t counter = 0;
        uint16_t channel = 0;
        uint16_t page = 0;
        uint32_t adcPhase = 0;
        uint32_t bankPhase = 0;
        int pending = -1;   // counter reads left before the change after a freeze; -1: none
    };
    Module& mod(int m) { return mods_[(m - 1) % kModules]; }
    const Module& mod(int m) const { return mods_[(m - 1) % kModules]; }
    void writeControl(Module& md, uint16_t value);

    mutable std::mutex mu_;
    Module mods_[kModules];
    int freezeDelay_ = 1;
};

// Installs the memory model: the HMI's registers on the simulator's device and each module
// of `moduleSlaves` at its own slave address (its ranges are added to a slave device already
// there, which is created when missing). Returns the model, shared by all of them.
std::shared_ptr<MemoryModel> addMemory(HmiSim& sim, const std::vector<uint8_t>& moduleSlaves = {1, 2, 3});

// The HMI restarts with its modules between two requests, losing none: every module of the
// model restarts (restart) and its data moves on (tick), and the fresh HMI serves the module
// of its own choice `serves` at 118 (0: none). A restart that loses a request adds its fault.
void restartDevice(HmiSim& sim, MemoryModel& model, uint16_t serves);

// The HMI's view of the model on a device (118 selects the module).
void addHmiMemoryRanges(Device& dev, std::shared_ptr<MemoryModel> model);
// Module m's own view of the model on a device.
void addModuleMemoryRanges(Device& dev, std::shared_ptr<MemoryModel> model, int m);

}  // namespace hmisim

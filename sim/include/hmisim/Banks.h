// The reference and calculation banks of the modules: on the HMI as windows behind the
// module selection (register 118), on a module at its own address as the same registers.
#pragma once

#include "device/Registers.h"

#include <array>
#include <cstdint>
#include <functional>

namespace hmisim {

class HmiSim;

constexpr uint16_t kRegSelModulo = lq::RegSelModulo;
constexpr uint16_t kRefBankFirst = lq::RegJanelaRefBank;   // 520 pages of 40 registers, 5 records of 8
constexpr uint16_t kRefBankLast = 22800;
constexpr uint16_t kCalcBankFirst = lq::RegJanelaCalcBank;
constexpr uint16_t kCalcBankLast = 43800;
constexpr int kBankSamples = lq::AmostrasBanco;

using BankWords = std::array<uint16_t, 7>;   // w0..w6 of a record
using BankRecord = std::array<uint16_t, 8>;  // with its CRC word

// The record with its CRC (CRC-16/MODBUS over w0..w6, each low byte first).
BankRecord bankRecord(const BankWords& w, bool spoilCrc = false);
// First register of sample s (1..2600) of a bank.
uint16_t bankRegister(bool calc, int sample);

// The two windows on the HMI, one bank per module selected at 118.
void addBankWindows(HmiSim& sim);
// Every record of a bank from f(sample): on the HMI for module 1..3, or on the module
// answering at `address` (created when missing; the other registers of an existing one
// are left as they are).
void fillHmiBank(HmiSim& sim, bool calc, int module, const std::function<BankRecord(int sample)>& f);
void fillModuleBank(HmiSim& sim, uint8_t address, bool calc, const std::function<BankRecord(int sample)>& f);
// The module slave at address, created (plain registers) when missing.
void ensureModule(HmiSim& sim, uint8_t address);

}  // namespace hmisim

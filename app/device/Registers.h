// The HMI's holding registers that more than one window, or the program and the simulated
// HMI, use: each number lives here once. Plain C++ without Qt (the simulated device includes
// it). A register used by one window alone is named in that window.
#pragma once
#include <cstdint>

namespace lq {

// A register's word read as a signed 16-bit value (two's complement: 65535 is -1).
constexpr int ComSinal(uint16_t w) { return w > 32767 ? int(w) - 65536 : int(w); }

// ---- Configuration ---------------------------------------------------------------------------

// RTD selection: 0 none, 1 RTD A, 2 RTD B, 3 both (written by the advanced page, read by
// the other measurements page).
inline constexpr uint16_t RegRTD = 1;
// Display language: 0 Portuguese, 1 English, 2 Spanish (the index in the language list).
inline constexpr uint16_t RegIdioma = 2;
// Number of bushing sets (1..3), followed by the reference values (7..30).
inline constexpr uint16_t RegNumConj = 6;
// Relay contact modes: bit r - 1 set when relay r is normally closed.
inline constexpr uint16_t RegModoContato = 32;
// Relay assignment masks: relay r (1..7) at 108 + r (relay 8 has none).
inline constexpr uint16_t RegMascaraRele = 109;
// The module (1..3) whose data the HMI serves in its module windows.
inline constexpr uint16_t RegSelModulo = 118;
// Writing 1 clears the self-diagnostic memory words.
inline constexpr uint16_t RegResetMemAutoDiag = 178;
// Minimum and maximum tangent-delta alarms.
inline constexpr uint16_t RegMinTng = 226;
inline constexpr uint16_t RegMaxTng = 227;

// ---- Per-bushing blocks ------------------------------------------------------------------------

// A block of 12 groups of k registers from base: set 1 A, B, C, R, set 2 A..R, set 3 A..R.
struct RegBlock {
    int base;
    int k;
    // First register of set s (1..3), position p (0..3).
    constexpr int start(int s, int p) const { return base + 4 * k * (s - 1) + k * p; }
    constexpr int count() const { return 12 * k; }
};

// Reference capacitance x10 pF, reference tangent delta x1000 % (registers 7..30).
inline constexpr RegBlock RegValoresIniciais{7, 2};
// Capacitance High, Very High (x10 pF), tangent delta High, Very High (x1000 %),
// capacitance trend days, tangent-delta trend days (registers 33..104).
inline constexpr RegBlock RegAlarmesCapTg{33, 6};
// Leakage High (x100 mA), High time (s), Very High (x100 mA), Very High time (s) (130..177).
inline constexpr RegBlock RegAlarmesIFuga{130, 4};

// ---- Measurements and statuses ------------------------------------------------------------------

// The measurement block of set s (1..3): 43 registers from 1000 + 43 x (s - 1); three phase
// groups of 11 (the phase status word last), the set status word at 42.
inline constexpr uint16_t RegMedidasConj = 1000;
inline constexpr uint16_t TamConj = 43;
inline constexpr uint16_t TamFase = 11;
inline constexpr uint16_t OffStatusFase = 10;
inline constexpr uint16_t OffStatusConj = 42;
constexpr uint16_t RegConj(int s) { return static_cast<uint16_t>(RegMedidasConj + TamConj * (s - 1)); }

// The HMI's self-diagnostic word (on-line).
inline constexpr uint16_t RegAutoDiagIHM = 1130;
// RTD temperatures A, B (x10 degrees Celsius).
inline constexpr uint16_t RegTempRTD = 1131;
// The HMI's firmware version (x100), serial number high and low word.
inline constexpr uint16_t RegIdentIHM = 1141;
// The modules' self-diagnostic words: 22 registers (on-line, memory, detailed words).
inline constexpr uint16_t RegAutoDiagMM = 1145;
inline constexpr uint16_t CountAutoDiagMM = 22;
// Firmware versions (x100) of modules 1..3.
inline constexpr uint16_t RegFwMM = 1152;
// Serial numbers (high, low word) of modules 1..3.
inline constexpr uint16_t RegSNMM = 1182;

// ---- Downloads -----------------------------------------------------------------------------------

// The event log: records one after another from this register.
inline constexpr uint16_t RegJanelaLOG = 45002;
// The reference and calculation banks of the module selected (520 pages of 40 registers,
// 2600 records of 8 words).
inline constexpr uint16_t RegJanelaRefBank = 2001;
inline constexpr uint16_t RegJanelaCalcBank = 23001;
inline constexpr int AmostrasBanco = 2600;

// A module's internal memory, seen through the HMI (the module selected in RegSelModulo)...
namespace MemoriaIHM {
inline constexpr uint16_t Canal = 205;        // ADC channel shown in the ADC window
inline constexpr uint16_t Pagina = 206;       // bank page shown in the bank window
constexpr uint16_t Controle(int modulo) { return static_cast<uint16_t>(207 + modulo); }  // control word
constexpr uint16_t Contador(int modulo) { return static_cast<uint16_t>(RegConj(modulo) + 40); }  // sample counter
inline constexpr uint16_t JanelaADC = 63000;
inline constexpr uint16_t JanelaBanco = 64000;
}  // namespace MemoriaIHM
// ...and at the module's own slave address.
namespace MemoriaMM {
inline constexpr uint16_t Controle = 30;
inline constexpr uint16_t Canal = 31;
inline constexpr uint16_t Pagina = 32;
inline constexpr uint16_t Contador = 1030;
inline constexpr uint16_t JanelaADC = 62000;
inline constexpr uint16_t JanelaBanco = 63000;
}  // namespace MemoriaMM
// Bits of the control word: the averaged sample bank frozen, the ADC sample buffers frozen.
inline constexpr int BitBanco = 5;
inline constexpr int BitADC = 6;

}  // namespace lq

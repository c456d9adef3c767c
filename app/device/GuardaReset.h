// Reset commands of the HMI and its measurement modules, as the device speaks them. Plain
// C++ without Qt: the simulated device includes this header too, so the two cannot drift.
#pragma once
#include <cstdint>

namespace lq {

// The guard of a whole-unit reset (the HMI, or a module's "Device"): two words, each
// written by its own function-06 request, the first word to the lower register of the
// unit's pair, first. Neither is 0 or 1, so a stray small write resets nothing. These are
// the device's words and the defaults of the program's setting (the Config.mdb fields
// "Reset Guard 1" and "Reset Guard 2", which the factory page sends).
struct ParGuardaReset {
    static constexpr uint16_t Primeira = 0x5A17;
    static constexpr uint16_t Segunda = 0xC3E8;
};
static_assert(ParGuardaReset::Primeira != ParGuardaReset::Segunda);
static_assert(ParGuardaReset::Primeira > 1 && ParGuardaReset::Segunda > 1);

// Module k (1..3): the mask of what to reset (reads back 0 when done).
constexpr uint16_t RegResetModulo(int k) { return static_cast<uint16_t>(227 + k); }
// Module k (1..3): the guard pair of its device reset; the first register reads back 0 when done.
constexpr uint16_t RegResetMM(int k) { return static_cast<uint16_t>(229 + 2 * k); }
// The HMI's guard pair: 237, 238.
constexpr uint16_t RegResetIHM = 237;

// Bits of the mask.
enum MascaraResetModulo : uint16_t {
    ResetCapA = 1u << 0,
    ResetCapB = 1u << 1,
    ResetCapC = 1u << 2,
    ResetTgA = 1u << 3,
    ResetTgB = 1u << 4,
    ResetTgC = 1u << 5,
    ResetAverage = 1u << 7,
};

}  // namespace lq

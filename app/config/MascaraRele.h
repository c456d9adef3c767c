// The 16-bit relay assignment word: one bit per check box of the relay page. Bits 0..5
// (phases and bushing sets) mean the same in the analogue outputs' assignment words.
#pragma once
#include <cstdint>
#include <iterator>
#include <string_view>

namespace lq {

struct BitRele {
    int bit;
    const char* name;     // the check box's control name
    const char* caption;  // its caption
};

// Every bit that a check box shows, bit 6 excepted (never shown, always written 0).
inline constexpr BitRele MascaraRele[] = {
    {0, "chkFC", "C"},
    {1, "chkFB", "B"},
    {2, "chkFA", "A"},
    {3, "chkConj3", "3"},
    {4, "chkConj2", "2"},
    {5, "chkConj1", "1"},
    {7, "chkIFugaMAlta", "I Leakage Very High"},
    {8, "chkIFuga", "Low Leakage Current"},
    {9, "chkTendTgAlta", "Tangent Delta Trend High"},
    {10, "chkTgMAlta", "Tangent Delta Very High"},
    {11, "chkTgAlta", "Tangent Delta High"},
    {12, "chkTendCapAlta", "Capacitance Trend High"},
    {13, "chkCapMAlta", "Capacitance Very High"},
    {14, "chkCapAlta", "Capacitance High"},
    {15, "chkIFugaAlta", "I Leakage High"},
};

inline constexpr int BitOculto = 6;

// The place in MascaraRele of a box's name, and its bit; a name the table does not hold
// does not compile.
consteval int IndiceRele(std::string_view name) {
    for (int i = 0; i < int(std::size(MascaraRele)); ++i)
        if (name == MascaraRele[i].name)
            return i;
    throw "not a box of the relay word";
}
consteval int BitDaCaixa(std::string_view name) { return MascaraRele[IndiceRele(name)].bit; }

}  // namespace lq

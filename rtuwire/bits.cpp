// Bit and byte helpers for register words. The bit number is taken modulo 32.
#include "rtuwire.h"

extern "C" {

uint32_t bit_test(uint32_t value, uint32_t bit) { return (value >> (bit & 31)) & 1u; }

uint32_t bit_set(uint32_t value, uint32_t bit) { return value | (1u << (bit & 31)); }

uint32_t bit_clear(uint32_t value, uint32_t bit) { return value & ~(1u << (bit & 31)); }

uint32_t low(uint32_t value) { return value & 0xFFu; }

// Not masked: everything above bit 7.
uint32_t high(uint32_t value) { return value >> 8; }
}

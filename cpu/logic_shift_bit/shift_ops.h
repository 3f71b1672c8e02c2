// Shift and rotate results for every count 1-63, shared by the register and
// memory forms. Everything is done on 64-bit intermediates with shift amounts
// below 64, so no count needs a loop or a host shift by the operand's width.
#pragma once
#include <cstdint>

#include "cpu/logic_shift_bit/entries.h"
#include "cpu/operands.h"

struct ShiftOutcome {
    uint32_t result;    // masked to the size
    uint32_t carry;     // C, and X where the kind sets it
    uint32_t overflow;  // V
};

// v is the operand masked to its size, 1 <= n <= 63, x the X flag.
template <unsigned KIND, bool LEFT, int SZ>
inline ShiftOutcome shift_by(uint32_t v, unsigned n, uint32_t x) {
    constexpr unsigned S = size_bits<SZ>;
    constexpr uint64_t MASK = size_mask<SZ>;
    const uint64_t w = v;
    if constexpr (KIND == SHIFT_ARITHMETIC && !LEFT) {
        // Copies of the sign come in from the top: an arithmetic shift of the
        // sign-extended value, whose bit n-1 is the last bit out.
        const int64_t sv = static_cast<int32_t>(sign_extend<SZ>(v));
        return {static_cast<uint32_t>(static_cast<uint64_t>(sv >> n) & MASK),
                static_cast<uint32_t>(static_cast<uint64_t>(sv >> (n - 1)) & 1), 0};
    } else if constexpr (KIND == SHIFT_ARITHMETIC || KIND == SHIFT_LOGICAL) {
        if constexpr (LEFT) {
            // Bit S of the shifted value is the last bit out (0 once n > S).
            const uint64_t shifted = w << n;
            uint32_t overflow = 0;
            if constexpr (KIND == SHIFT_ARITHMETIC) {
                // V: the top bit changed at some step, i.e. the top n+1 bits differ.
                if (n < S) {
                    const uint64_t top = ((uint64_t{2} << n) - 1) << (S - 1 - n);
                    overflow = (w & top) != 0 && (w & top) != top;
                } else {
                    overflow = w != 0;
                }
            }
            return {static_cast<uint32_t>(shifted & MASK), static_cast<uint32_t>((shifted >> S) & 1), overflow};
        } else {
            return {static_cast<uint32_t>((w >> n) & MASK), static_cast<uint32_t>((w >> (n - 1)) & 1), 0};
        }
    } else if constexpr (KIND == ROTATE_EXTEND) {
        // Rotation of the S+1-bit value X:v.
        const unsigned k = n % (S + 1);
        if (k == 0) return {v, x, 0};
        constexpr uint64_t WIDE_MASK = (uint64_t{1} << (S + 1)) - 1;
        const uint64_t wide = uint64_t{x} << S | w;
        const uint64_t rotated = LEFT ? (wide << k | wide >> (S + 1 - k)) & WIDE_MASK
                                      : (wide >> k | wide << (S + 1 - k)) & WIDE_MASK;
        return {static_cast<uint32_t>(rotated & MASK), static_cast<uint32_t>((rotated >> S) & 1), 0};
    } else {
        const unsigned k = n & (S - 1);
        const uint64_t rotated = LEFT ? (w << k | w >> (S - k)) & MASK : (w >> k | w << (S - k)) & MASK;
        const uint32_t carry = LEFT ? static_cast<uint32_t>(rotated & 1) : static_cast<uint32_t>(rotated >> (S - 1));
        return {static_cast<uint32_t>(rotated), carry, 0};
    }
}

// Flags and X after a shift by n >= 1; ROL and ROR leave X alone.
template <unsigned KIND, int SZ>
inline void store_shift_flags(CpuState* c, const ShiftOutcome& o) {
    if constexpr (KIND != ROTATE) c->x = static_cast<uint8_t>(o.carry);
    set_nzvc(c, o.result == 0, msb_of<SZ>(o.result), o.overflow, o.carry);
}

// MULU.W, MULS.W <ea>,Dn: 16 x 16 -> 32 bits, charged the worst-case time.
#include "cpu/arithmetic/entries.h"
#include "cpu/arithmetic/forms.h"
#include "cpu/instantiate.h"

constexpr int mul_cycles(int am) { return round4(70 + ea_time(am, 2)); }

// Unsigned 32-bit products only: the signed product is formed from the
// sign-extended words modulo 2^32, which gives its two's complement exactly.
template <bool SIGNED>
constexpr uint32_t multiply_words(uint32_t dn, uint32_t src) {
    if constexpr (SIGNED)
        return sext16(dn) * sext16(src);
    else
        return (dn & 0xFFFFu) * (src & 0xFFFFu);
}

template <unsigned SLOT, bool SIGNED>
inline int multiply(CpuState* c) {
    static constexpr unsigned DN = slot_reg(SLOT);
    return dispatch_mode<slot_mode(SLOT), SUB_DATA>(c, mul_cycles(AM_IMM), [c]<int AM>(unsigned r) {
        const uint32_t src = read_source<AM, 2, true, true>(c, r);
        const uint32_t product = multiply_words<SIGNED>(c->d[DN], src);
        set_nzvc(c, product == 0, product >> 31, 0, 0);
        c->d[DN] = product;
        return mul_cycles(AM);
    });
}

template <unsigned SLOT>
int op_mulu(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return multiply<SLOT, false>(c);
}

template <unsigned SLOT>
int op_muls(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return multiply<SLOT, true>(c);
}

QM_EMIT_HANDLERS(mulu_handlers, op_mulu, is_mulu_slot, 0xC000 >> 3, 0xD000 >> 3);
QM_EMIT_HANDLERS(muls_handlers, op_muls, is_muls_slot, 0xC000 >> 3, 0xD000 >> 3);

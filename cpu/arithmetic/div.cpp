// DIVU.W, DIVS.W <ea>,Dn: 32 / 16 bits, charged the worst-case time.
#include "cpu/arithmetic/entries.h"
#include "cpu/arithmetic/forms.h"
#include "cpu/instantiate.h"

template <bool SIGNED>
constexpr int div_cycles(int am) {
    return round4((SIGNED ? 158 : 140) + ea_time(am, 2));
}

struct Quotient {
    bool fits;
    uint32_t quotient, remainder;  // the low 16 bits of each count
};

// Divisor nonzero. Done in 64 bits, so 0x80000000 / -1 is an ordinary
// overflow rather than a host fault.
template <bool SIGNED>
constexpr Quotient divide_long_by_word(uint32_t dividend, uint32_t divisor_word) {
    if constexpr (SIGNED) {
        const int64_t n = static_cast<int32_t>(dividend);
        const int64_t d = static_cast<int16_t>(divisor_word);
        const int64_t q = n / d;
        const int64_t r = n - q * d;
        return {q >= -32768 && q <= 32767, static_cast<uint32_t>(q), static_cast<uint32_t>(r)};
    } else {
        const uint32_t d = divisor_word & 0xFFFF;
        const uint32_t q = dividend / d;
        return {q <= 0xFFFF, q, dividend % d};
    }
}

template <unsigned SLOT, bool SIGNED>
inline int divide(CpuState* c) {
    static constexpr unsigned DN = slot_reg(SLOT);
    return dispatch_mode<slot_mode(SLOT), SUB_DATA>(c, div_cycles<SIGNED>(AM_IMM), [c]<int AM>(unsigned r) {
        const uint32_t divisor = read_source<AM, 2, true, true>(c, r);
        if (divisor == 0) {
            // pc is already past the instruction: the frame holds the next one.
            c->c = 0;
            cpu_trap(VECTOR_ZERO_DIVIDE);
            return div_cycles<SIGNED>(AM);
        }
        const Quotient q = divide_long_by_word<SIGNED>(c->d[DN], divisor);
        if (!q.fits) {
            // Dn, N and Z stay as they were.
            c->v = 1;
            c->c = 0;
            return div_cycles<SIGNED>(AM);
        }
        const uint32_t quotient = q.quotient & 0xFFFF;
        set_nzvc(c, quotient == 0, quotient >> 15, 0, 0);
        c->d[DN] = (q.remainder & 0xFFFF) << 16 | quotient;
        return div_cycles<SIGNED>(AM);
    });
}

template <unsigned SLOT>
int op_divu(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return divide<SLOT, false>(c);
}

template <unsigned SLOT>
int op_divs(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return divide<SLOT, true>(c);
}

QM_EMIT_HANDLERS(divu_handlers, op_divu, is_divu_slot, 0x8000 >> 3, 0x9000 >> 3);
QM_EMIT_HANDLERS(divs_handlers, op_divs, is_divs_slot, 0x8000 >> 3, 0x9000 >> 3);

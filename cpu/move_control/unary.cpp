// Single-operand instructions of line 4: NEGX, CLR, NEG, NOT, TST, TAS.
#include "cpu/instantiate.h"
#include "cpu/move_control/entries.h"
#include "cpu/operands.h"

namespace {

enum UnaryOp : unsigned { UNARY_NEGX = 0, UNARY_CLR = 2, UNARY_NEG = 4, UNARY_NOT = 6, UNARY_TST = 0xA };

// NEGX, NEG, NOT and CLR by size; the invalid sub-modes take the (xxx).W count.
template <int SZ>
constexpr int modify_cycles(int am) {
    constexpr int extra = SZ == 4 ? 8 : 0;
    switch (am) {
        case AM_DN: return SZ == 4 ? 8 : 4;
        case AM_IND: case AM_POSTINC: return 12 + extra;
        case AM_PREDEC: case AM_D16: case AM_ABSW: return 16 + extra;
        default: return 20 + extra;  // (d8,An,Xn), (xxx).L
    }
}

template <int SZ>
constexpr int tst_cycles(int am) {
    constexpr int extra = SZ == 4 ? 4 : 0;
    switch (am) {
        case AM_DN: return 4;
        case AM_IND: case AM_POSTINC: case AM_ABSW: return 8 + extra;
        case AM_PREDEC: case AM_D16: case AM_ABSL: return 12 + extra;
        default: return 16 + extra;  // (d8,An,Xn)
    }
}

constexpr int tas_cycles(int am) {
    switch (am) {
        case AM_DN: return 4;
        case AM_IND: case AM_POSTINC: case AM_PREDEC: return 16;
        case AM_ABSL: return 24;
        default: return 20;  // (d16,An), (d8,An,Xn), (xxx).W
    }
}

template <unsigned OP, int SZ>
constexpr int unary_cycles(int am) {
    if constexpr (OP == UNARY_TST)
        return tst_cycles<SZ>(am);
    else
        return modify_cycles<SZ>(am);
}

// NEGX writes only the flags it defines: Z is cleared by a non-zero result and
// otherwise kept, so a multi-precision negate leaves Z set only when all of it was 0.
template <int SZ>
inline uint32_t negx(CpuState* c, uint32_t d) {
    const ArithResult r = arith_sub<SZ>(0, d, c->x);
    c->x = static_cast<uint8_t>(r.c);
    c->c = static_cast<uint8_t>(r.c);
    c->v = static_cast<uint8_t>(r.v);
    c->n = static_cast<uint8_t>(r.n);
    if (!r.z) c->z = 0;
    return r.result;
}

template <int SZ>
inline uint32_t neg(CpuState* c, uint32_t d) {
    const ArithResult r = arith_sub<SZ>(0, d);
    c->x = static_cast<uint8_t>(r.c);
    set_nzvc(c, r.z, r.n, r.v, r.c);
    return r.result;
}

}  // namespace

// Memory operands are read first (CLR too), the flags stored, then the result written.
template <unsigned SLOT>
int op_unary(CpuState* c, uint32_t, uint32_t, uint32_t) {
    static constexpr unsigned OP = move_control::slot_bits_11_8(SLOT);
    static constexpr int SZ = size_from_field(slot_size_field(SLOT));
    constexpr int ILLEGAL_CYCLES = unary_cycles<OP, SZ>(AM_ABSW);
    return dispatch_mode<slot_mode(SLOT), SUB_ALTERABLE>(c, ILLEGAL_CYCLES, [c]<int AM>(unsigned r) {
        const auto operand = Location<AM, SZ>::resolve(c, r);
        const uint32_t d = operand.read(c);
        if constexpr (OP == UNARY_TST) {
            set_logic_flags<SZ>(c, d);
        } else if constexpr (OP == UNARY_CLR) {
            c->flags = 1;
            operand.write(c, 0);
        } else if constexpr (OP == UNARY_NOT) {
            const uint32_t result = ~d & size_mask<SZ>;
            set_logic_flags<SZ>(c, result);
            operand.write(c, result);
        } else if constexpr (OP == UNARY_NEG) {
            operand.write(c, neg<SZ>(c, d));
        } else {
            operand.write(c, negx<SZ>(c, d));
        }
        return unary_cycles<OP, SZ>(AM);
    });
}

// TAS: a byte read and a byte write, two ordinary bus calls.
template <unsigned SLOT>
int op_tas(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return dispatch_mode<slot_mode(SLOT), SUB_ALTERABLE>(c, tas_cycles(AM_ABSW), [c]<int AM>(unsigned r) {
        const auto operand = Location<AM, 1>::resolve(c, r);
        const uint32_t d = operand.read(c);
        set_logic_flags<1>(c, d);
        operand.write(c, d | 0x80);
        return tas_cycles(AM);
    });
}

QM_EMIT_HANDLERS(unary_handlers, op_unary, move_control::is_unary_slot, 0x4000 >> 3, 0x4B00 >> 3);
QM_EMIT_HANDLERS(tas_handlers, op_tas, move_control::is_tas_slot, 0x4AC0 >> 3, 0x4B00 >> 3);

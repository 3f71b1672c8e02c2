// BTST, BCHG, BCLR and BSET, with the bit number in Dn (dynamic form) or in
// the word after the opcode (static form). A data register holds bits 0-31,
// a memory operand is one byte with bits 0-7.
#include "cpu/instantiate.h"
#include "cpu/logic_shift_bit/entries.h"

namespace {

template <unsigned OP>
constexpr uint32_t apply_bit(uint32_t value, uint32_t bit) {
    if constexpr (OP == BIT_CHANGE)
        return value ^ bit;
    else if constexpr (OP == BIT_CLEAR)
        return value & ~bit;
    else
        return value | bit;
}

template <unsigned OP, bool DYNAMIC, int AM>
constexpr int bit_cycles() {
    if constexpr (AM == AM_DN) {
        // The register forms are timed for bit numbers 16-31 whatever the number.
        const int test = DYNAMIC ? 8 : 12;
        return OP == BIT_TEST ? test : OP == BIT_CLEAR ? test + 4 : test;
    } else if constexpr (AM == AM_IMM) {
        return 8;
    } else {
        const int base = (DYNAMIC ? 4 : 8) + (OP == BIT_TEST ? 0 : 4);
        // BTST on the mode-7 memory operands is one bus cycle quicker than the rule.
        const bool quick = OP == BIT_TEST && AM >= AM_ABSW;
        return round4(base + ea_time(AM, 1)) - (quick ? 4 : 0);
    }
}

template <unsigned SLOT>
inline int bit_operation(CpuState* c) {
    static constexpr unsigned OP = slot_size_field(SLOT);
    static constexpr bool DYNAMIC = slot_bit8(SLOT);
    constexpr unsigned VALID = OP != BIT_TEST ? SUB_ALTERABLE : DYNAMIC ? SUB_DATA : SUB_CONTROL;
    uint32_t number;
    if constexpr (DYNAMIC)
        number = c->d[slot_reg(SLOT)];
    else
        number = ext_word<true>(c) & 0xFF;  // pc passes the bit number before the sub-mode check
    return dispatch_mode<slot_mode(SLOT), VALID>(c, bit_cycles<OP, DYNAMIC, AM_ABSW>(), [c, number]<int AM>(unsigned r) {
        if constexpr (AM == AM_DN) {
            const uint32_t bit = uint32_t{1} << (number & 31);
            c->z = (c->d[r] & bit) == 0;
            if constexpr (OP != BIT_TEST) c->d[r] = apply_bit<OP>(c->d[r], bit);
        } else if constexpr (AM == AM_IMM) {
            const uint32_t value = read_immediate<1>(c);
            c->z = (value & (uint32_t{1} << (number & 7))) == 0;
        } else {
            // After a bit number, the operand's extension words are not in prefetch.
            const uint32_t address = ea_address<AM, 1, DYNAMIC>(c, r);
            const uint32_t value = bus_read<1>(address);
            const uint32_t bit = uint32_t{1} << (number & 7);
            c->z = (value & bit) == 0;
            // Written back even when unchanged: an I/O register sees the write.
            if constexpr (OP != BIT_TEST) bus_write<1>(address, apply_bit<OP>(value, bit));
        }
        return bit_cycles<OP, DYNAMIC, AM>();
    });
}

}  // namespace

template <unsigned SLOT>
int op_btst(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return bit_operation<SLOT>(c);
}
template <unsigned SLOT>
int op_bchg(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return bit_operation<SLOT>(c);
}
template <unsigned SLOT>
int op_bclr(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return bit_operation<SLOT>(c);
}
template <unsigned SLOT>
int op_bset(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return bit_operation<SLOT>(c);
}

QM_EMIT_HANDLERS(btst_handlers, op_btst, is_btst_slot, 0x0000 >> 3, 0x1000 >> 3);
QM_EMIT_HANDLERS(bchg_handlers, op_bchg, is_bchg_slot, 0x0000 >> 3, 0x1000 >> 3);
QM_EMIT_HANDLERS(bclr_handlers, op_bclr, is_bclr_slot, 0x0000 >> 3, 0x1000 >> 3);
QM_EMIT_HANDLERS(bset_handlers, op_bset, is_bset_slot, 0x0000 >> 3, 0x1000 >> 3);

// AND and OR: <ea>,Dn with any data source, Dn,<ea> to memory.
#include "cpu/instantiate.h"
#include "cpu/logic_shift_bit/entries.h"
#include "cpu/logic_shift_bit/logic_ops.h"

namespace {

template <int AM, int SZ>
constexpr int ea_to_register_cycles() {
    if constexpr (SZ == 4 && AM == AM_PCINDEX)
        return 24;  // the long (d8,PC,Xn) source costs one bus cycle more than the rule
    else
        return round4((SZ == 4 ? 6 : 4) + ea_time(AM, SZ));
}

// OP <ea>,Dn: a (d16,An) source is read before pc passes its displacement.
template <LogicOp OP, unsigned SLOT>
inline int logic_ea_to_register(CpuState* c) {
    static constexpr int SZ = size_from_field(slot_size_field(SLOT));
    static constexpr unsigned DN = slot_reg(SLOT);
    return dispatch_mode<slot_mode(SLOT), SUB_DATA>(c, ea_to_register_cycles<AM_IMM, SZ>(), [c]<int AM>(unsigned r) {
        const uint32_t source = read_source<AM, SZ, true, true>(c, r);
        const uint32_t result = apply_logic<OP>(c->d[DN], source) & size_mask<SZ>;
        set_logic_flags<SZ>(c, result);
        write_dreg<SZ>(c, DN, result);
        return ea_to_register_cycles<AM, SZ>();
    });
}

template <LogicOp OP, unsigned SLOT>
inline int logic_two_operand(CpuState* c) {
    if constexpr (slot_bit8(SLOT))
        return logic_register_to_ea<OP, SLOT>(c);
    else
        return logic_ea_to_register<OP, SLOT>(c);
}

}  // namespace

template <unsigned SLOT>
int op_and(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return logic_two_operand<LOGIC_AND, SLOT>(c);
}

template <unsigned SLOT>
int op_or(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return logic_two_operand<LOGIC_OR, SLOT>(c);
}

QM_EMIT_HANDLERS(and_handlers, op_and, is_and_slot, 0xC000 >> 3, 0xD000 >> 3);
QM_EMIT_HANDLERS(or_handlers, op_or, is_or_slot, 0x8000 >> 3, 0x9000 >> 3);

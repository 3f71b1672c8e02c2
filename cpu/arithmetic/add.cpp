// ADD, ADDA, ADDX: line D.
#include "cpu/arithmetic/entries.h"
#include "cpu/arithmetic/forms.h"
#include "cpu/instantiate.h"

// Binds AddOp to the shared operand forms and emits an instance for each accepted slot. The three
// emit ranges are identical, so the predicates alone decide ownership.
template <unsigned SLOT>
int op_add(CpuState* c, uint32_t, uint32_t, uint32_t) {
    // Bit 8 is the direction: 0xD041 adds D1 into D0, 0xD150 adds D0 into (A0).
    if constexpr (slot_bit8(SLOT) == 0)
        return ea_to_dreg<SLOT, AddOp>(c);
    else
        return dreg_to_ea<SLOT, AddOp>(c);
}

template <unsigned SLOT>
int op_adda(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return ea_to_areg<SLOT, AddOp>(c);
}

template <unsigned SLOT>
int op_addx(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return extend_form<SLOT, AddOp>(c);
}

QM_EMIT_HANDLERS(add_handlers, op_add, is_add_slot, 0xD000 >> 3, 0xE000 >> 3);
QM_EMIT_HANDLERS(adda_handlers, op_adda, is_adda_slot, 0xD000 >> 3, 0xE000 >> 3);
QM_EMIT_HANDLERS(addx_handlers, op_addx, is_addx_slot, 0xD000 >> 3, 0xE000 >> 3);

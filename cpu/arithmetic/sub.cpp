// SUB, SUBA, SUBX: line 9.
#include "cpu/arithmetic/entries.h"
#include "cpu/arithmetic/forms.h"
#include "cpu/instantiate.h"

template <unsigned SLOT>
int op_sub(CpuState* c, uint32_t, uint32_t, uint32_t) {
    // 0x9041 stores D0 - D1 in D0; with bit 8 set, 0x9150 stores (A0) - D0 in (A0).
    if constexpr (slot_bit8(SLOT) == 0)
        return ea_to_dreg<SLOT, SubOp>(c);
    else
        return dreg_to_ea<SLOT, SubOp>(c);
}

template <unsigned SLOT>
int op_suba(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return ea_to_areg<SLOT, SubOp>(c);
}

template <unsigned SLOT>
int op_subx(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return extend_form<SLOT, SubOp>(c);
}

QM_EMIT_HANDLERS(sub_handlers, op_sub, is_sub_slot, 0x9000 >> 3, 0xA000 >> 3);
QM_EMIT_HANDLERS(suba_handlers, op_suba, is_suba_slot, 0x9000 >> 3, 0xA000 >> 3);
QM_EMIT_HANDLERS(subx_handlers, op_subx, is_subx_slot, 0x9000 >> 3, 0xA000 >> 3);

// SUBI (0x0400-0x04BF) and SUBQ (line 5, bit 8 set).
#include "cpu/arithmetic/entries.h"
#include "cpu/arithmetic/forms.h"
#include "cpu/instantiate.h"

template <unsigned SLOT>
int op_subi(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return immediate_form<SLOT, SubOp>(c);
}

// Opcode 0x5148 has a zero count field and mode 1, so it takes 8 from all 32 bits of A0 and keeps
// the flags.
template <unsigned SLOT>
int op_subq(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return quick_form<SLOT, SubOp>(c);
}

// Entry i holds slot 0x80 + i.
QM_EMIT_HANDLERS(subi_handlers, op_subi, is_subi_slot, 0x0400 >> 3, 0x0500 >> 3);
QM_EMIT_HANDLERS(subq_handlers, op_subq, is_subq_slot, 0x5000 >> 3, 0x6000 >> 3);

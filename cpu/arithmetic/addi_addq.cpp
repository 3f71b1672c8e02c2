// ADDI (0x0600-0x06BF) and ADDQ (line 5, bit 8 clear).
#include "cpu/arithmetic/entries.h"
#include "cpu/arithmetic/forms.h"
#include "cpu/instantiate.h"

template <unsigned SLOT>
int op_addi(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return immediate_form<SLOT, AddOp>(c);
}

template <unsigned SLOT>
int op_addq(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return quick_form<SLOT, AddOp>(c);
}

// The range runs on to 0x06FF; slots that is_addi_slot rejects become null entries, with no
// op_addi instance.
QM_EMIT_HANDLERS(addi_handlers, op_addi, is_addi_slot, 0x0600 >> 3, 0x0700 >> 3);
QM_EMIT_HANDLERS(addq_handlers, op_addq, is_addq_slot, 0x5000 >> 3, 0x6000 >> 3);

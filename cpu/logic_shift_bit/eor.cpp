// EOR Dn,<ea> to a data register or a memory-alterable destination.
#include "cpu/instantiate.h"
#include "cpu/logic_shift_bit/entries.h"
#include "cpu/logic_shift_bit/logic_ops.h"

template <unsigned SLOT>
int op_eor(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return logic_register_to_ea<LOGIC_EOR, SLOT>(c);
}

QM_EMIT_HANDLERS(eor_handlers, op_eor, is_eor_slot, 0xB000 >> 3, 0xC000 >> 3);

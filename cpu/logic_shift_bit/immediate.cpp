// ORI, ANDI and EORI #imm,<ea>, with their forms on CCR (byte) and SR (word)
// in the mode-7 sub-mode that would be #imm.
#include "cpu/instantiate.h"
#include "cpu/logic_shift_bit/entries.h"
#include "cpu/logic_shift_bit/logic_ops.h"

namespace {

template <int AM, int SZ>
constexpr int immediate_cycles() {
    if constexpr (AM == AM_DN)
        return SZ == 4 ? 16 : 8;
    else if constexpr (AM == AM_ABSL && SZ != 4)
        return 20;  // byte and word to abs.l take the abs.w time
    else
        return round4((SZ == 4 ? 20 : 12) + ea_time(AM, SZ));
}
constexpr int STATUS_FORM_CYCLES = 20;

// The destination's extension words follow the immediate, so none comes from prefetch.
template <LogicOp OP, int AM, int SZ>
inline int immediate_to_ea(CpuState* c, unsigned r, uint32_t immediate) {
    const auto destination = Location<AM, SZ, false>::resolve(c, r);
    const uint32_t result = apply_logic<OP>(destination.read(c), immediate) & size_mask<SZ>;
    set_logic_flags<SZ>(c, result);
    destination.write(c, result);
    return immediate_cycles<AM, SZ>();
}

template <LogicOp OP>
inline int immediate_to_ccr(CpuState* c) {
    const uint32_t immediate = read_immediate<1>(c);
    cpu_set_ccr(apply_logic<OP>(static_cast<uint32_t>(cpu_get_ccr()), immediate));
    return STATUS_FORM_CYCLES;
}

// Privileged: in user mode nothing happens but the exception, with the opcode stacked.
template <LogicOp OP>
inline int immediate_to_sr(CpuState* c) {
    if (!c->s) {
        cpu_exception(VECTOR_PRIVILEGE);
        return STATUS_FORM_CYCLES;
    }
    const uint32_t immediate = read_immediate<2>(c);
    cpu_set_sr(apply_logic<OP>(static_cast<uint32_t>(cpu_get_sr()), immediate));
    return STATUS_FORM_CYCLES;
}

template <LogicOp OP, unsigned SLOT>
inline int logic_immediate(CpuState* c) {
    static constexpr int SZ = size_from_field(slot_size_field(SLOT));
    constexpr unsigned MODE = slot_mode(SLOT);
    if constexpr (SZ == 4) {
        // The long immediate is fetched before the sub-mode is checked.
        const uint32_t immediate = read_immediate<4>(c);
        return dispatch_mode<MODE, SUB_ALTERABLE>(c, immediate_cycles<AM_ABSW, 4>(), [c, immediate]<int AM>(unsigned r) {
            return immediate_to_ea<OP, AM, 4>(c, r, immediate);
        });
    } else {
        return dispatch_mode<MODE, SUB_ALTERABLE | 0x10>(c, immediate_cycles<AM_ABSW, SZ>(), [c]<int AM>(unsigned r) {
            if constexpr (AM == AM_IMM) {
                if constexpr (SZ == 1)
                    return immediate_to_ccr<OP>(c);
                else
                    return immediate_to_sr<OP>(c);
            } else {
                const uint32_t immediate = read_immediate<SZ>(c);
                return immediate_to_ea<OP, AM, SZ>(c, r, immediate);
            }
        });
    }
}

}  // namespace

template <unsigned SLOT>
int op_ori(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return logic_immediate<LOGIC_OR, SLOT>(c);
}

template <unsigned SLOT>
int op_andi(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return logic_immediate<LOGIC_AND, SLOT>(c);
}

template <unsigned SLOT>
int op_eori(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return logic_immediate<LOGIC_EOR, SLOT>(c);
}

QM_EMIT_HANDLERS(ori_handlers, op_ori, is_ori_slot, 0x0000 >> 3, 0x0100 >> 3);
QM_EMIT_HANDLERS(andi_handlers, op_andi, is_andi_slot, 0x0200 >> 3, 0x0300 >> 3);
QM_EMIT_HANDLERS(eori_handlers, op_eori, is_eori_slot, 0x0A00 >> 3, 0x0B00 >> 3);

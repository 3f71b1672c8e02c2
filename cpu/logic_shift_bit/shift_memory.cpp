// ASL, ASR, LSL, LSR, ROXL, ROXR, ROL and ROR <ea>: one word in memory, by one bit.
#include "cpu/instantiate.h"
#include "cpu/logic_shift_bit/entries.h"
#include "cpu/logic_shift_bit/shift_ops.h"

namespace {

// Shifts or rotates one word in memory by a single bit. The handler for a slot resolves the
// destination for its addressing mode, passes the word and X through shift_by with a count of 1,
// stores the flags and writes the result back. With count and size fixed, the cycles depend on the
// addressing mode alone.
template <int AM>
constexpr int shift_memory_cycles() {
    if constexpr (AM == AM_ABSW || AM == AM_ABSL)
        return round4(8 + ea_time(AM, 2)) + 4;  // the absolute forms take one bus cycle more
    else
        return round4(8 + ea_time(AM, 2));
}

template <unsigned SLOT>
inline int shift_memory(CpuState* c) {
    return dispatch_mode<slot_mode(SLOT), SUB_ALTERABLE>(c, shift_memory_cycles<AM_ABSW>(), [c]<int AM>(unsigned r) {
        constexpr unsigned KIND = slot_reg(SLOT) & 3;
        constexpr bool LEFT = slot_bit8(SLOT);
        // Resolved once, so the read and the write below use the same location.
        const auto operand = Location<AM, 2>::resolve(c, r);
        // X goes in before store_shift_flags replaces it. ROXR of 0x0001 with X set gives 0x8000,
        // and the bit shifted out sets X again.
        const ShiftOutcome o = shift_by<KIND, LEFT, 2>(operand.read(c), 1, c->x);
        store_shift_flags<KIND, 2>(c, o);
        operand.write(c, o.result);
        return shift_memory_cycles<AM>();
    });
}

}  // namespace

// The register forms share these names, so the requires clause selects the memory template. PRED
// accepts both forms; the narrowed predicate keeps the emitter to slots this definition allows.
#define QM_SHIFT_MEMORY_FAMILY(NAME, PRED)                                                         \
    template <unsigned SLOT>                                                                       \
        requires(is_shift_memory_slot(SLOT))                                                       \
    int NAME(CpuState* c, uint32_t, uint32_t, uint32_t) {                                          \
        return shift_memory<SLOT>(c);                                                              \
    }                                                                                              \
    static constexpr bool PRED##_memory(unsigned slot) { return PRED(slot) && is_shift_memory_slot(slot); } \
    QM_EMIT_HANDLERS(NAME##_memory_handlers, NAME, PRED##_memory, 0xE000 >> 3, 0xF000 >> 3)

QM_SHIFT_MEMORY_FAMILY(op_asr, is_asr_slot);
QM_SHIFT_MEMORY_FAMILY(op_asl, is_asl_slot);
QM_SHIFT_MEMORY_FAMILY(op_lsr, is_lsr_slot);
QM_SHIFT_MEMORY_FAMILY(op_lsl, is_lsl_slot);
QM_SHIFT_MEMORY_FAMILY(op_roxr, is_roxr_slot);
QM_SHIFT_MEMORY_FAMILY(op_roxl, is_roxl_slot);
QM_SHIFT_MEMORY_FAMILY(op_ror, is_ror_slot);
QM_SHIFT_MEMORY_FAMILY(op_rol, is_rol_slot);

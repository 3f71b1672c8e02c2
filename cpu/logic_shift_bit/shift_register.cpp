// ASL, ASR, LSL, LSR, ROXL, ROXR, ROL and ROR of a data register, by an
// immediate count 1-8 or by Dx & 63. The cycle count grows with the count.
#include "cpu/instantiate.h"
#include "cpu/logic_shift_bit/entries.h"
#include "cpu/logic_shift_bit/shift_ops.h"

namespace {

// Shifts or rotates a data register by a count taken from the opcode or from another register. The
// operand is cut to its size and goes with the count and X through shift_by; the flags are stored
// next and the register last. Kind, direction, size and count source are fixed per slot, while Dy
// comes from the opcode at run time.
template <unsigned SLOT>
inline int shift_register(CpuState* c) {
    constexpr unsigned KIND = slot_mode(SLOT) & 3;
    constexpr bool LEFT = slot_bit8(SLOT);
    // When this is clear, FIELD is the count itself rather than a register number.
    constexpr bool COUNT_IN_REGISTER = slot_mode(SLOT) & 4;
    constexpr int SZ = size_from_field(slot_size_field(SLOT));
    constexpr unsigned FIELD = slot_reg(SLOT);
    const unsigned dy = op_low3(c);
    const uint32_t v = c->d[dy] & size_mask<SZ>;
    unsigned n;
    if constexpr (COUNT_IN_REGISTER) {
        n = c->d[FIELD] & 63;
        // shift_by needs a count of at least 1, because it takes the last bit out with a shift by
        // n - 1.
        if (n == 0) {
            // Dy and X stay; C shows X for the rotates through X.
            set_nzvc(c, v == 0, msb_of<SZ>(v), 0, KIND == ROTATE_EXTEND ? c->x : 0);
            return 8;
        }
    } else {
        // Three bits cannot hold 8, so 0 stands for it.
        n = FIELD == 0 ? 8 : FIELD;
    }
    const ShiftOutcome o = shift_by<KIND, LEFT, SZ>(v, n, c->x);
    store_shift_flags<KIND, SZ>(c, o);
    // The count is already in n, so Dx and Dy may be the same register.
    write_dreg<SZ>(c, dy, o.result);
    // Uses the full count even where a rotate wraps: a long by 63 is 8 + 126 = 134 before
    // rounding.
    return round4((SZ == 4 ? 8 : 6) + 2 * static_cast<int>(n));
}

}  // namespace

#define QM_SHIFT_REGISTER_FAMILY(NAME, PRED)                                                       \
    template <unsigned SLOT>                                                                       \
        requires(is_shift_register_slot(SLOT))                                                     \
    int NAME(CpuState* c, uint32_t, uint32_t, uint32_t) {                                          \
        return shift_register<SLOT>(c);                                                            \
    }                                                                                              \
    static constexpr bool PRED##_register(unsigned slot) { return PRED(slot) && is_shift_register_slot(slot); } \
    QM_EMIT_HANDLERS(NAME##_register_handlers, NAME, PRED##_register, 0xE000 >> 3, 0xF000 >> 3)

QM_SHIFT_REGISTER_FAMILY(op_asr, is_asr_slot);
QM_SHIFT_REGISTER_FAMILY(op_asl, is_asl_slot);
QM_SHIFT_REGISTER_FAMILY(op_lsr, is_lsr_slot);
QM_SHIFT_REGISTER_FAMILY(op_lsl, is_lsl_slot);
QM_SHIFT_REGISTER_FAMILY(op_roxr, is_roxr_slot);
QM_SHIFT_REGISTER_FAMILY(op_roxl, is_roxl_slot);
QM_SHIFT_REGISTER_FAMILY(op_ror, is_ror_slot);
QM_SHIFT_REGISTER_FAMILY(op_rol, is_rol_slot);

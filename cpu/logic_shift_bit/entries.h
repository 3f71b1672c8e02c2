// Which slots of opcode_table this family's handlers fill: AND, OR, EOR, the
// immediate logic forms with their CCR and SR forms, the shifts and rotates
// of registers and memory, the single-bit operations and MOVEP.
#pragma once
#include <cstdint>

#include "core/cpu.h"
#include "cpu/operands.h"

// ---- Slot predicates ----

// Opcode bits 8-6 of AND, OR and EOR: 0-2 <ea>,Dn, 4-6 Dn,<ea>, by size.
constexpr unsigned logic_opmode(unsigned slot) { return slot_bit8(slot) << 2 | slot_size_field(slot); }

// AND (line C) and OR (line 8). An address-register source is no instruction;
// modes 0 and 1 of the Dn,<ea> op-modes are ABCD, SBCD, EXG or illegal, and
// op-modes 3 and 7 are the multiplies and divides.
constexpr bool is_and_or_layout(unsigned slot) {
    const unsigned opmode = logic_opmode(slot), mode = slot_mode(slot);
    if (opmode <= 2) return mode != 1;
    if (opmode >= 4 && opmode <= 6) return mode >= 2;
    return false;
}
constexpr bool is_and_slot(unsigned slot) { return slot_line_of(slot) == 0xC && is_and_or_layout(slot); }
constexpr bool is_or_slot(unsigned slot) { return slot_line_of(slot) == 0x8 && is_and_or_layout(slot); }

// EOR Dn,<ea>: line B, bit 8 set, size 0-2; mode 1 there is CMPM.
constexpr bool is_eor_slot(unsigned slot) {
    return slot_line_of(slot) == 0xB && slot_bit8(slot) && slot_size_field(slot) != 3 && slot_mode(slot) != 1;
}

// ORI, ANDI, EORI #imm,<ea>: bits 11-9 = 0, 1 or 5, bit 8 clear, size 0-2, any mode but An.
constexpr bool is_logic_immediate_slot(unsigned slot, unsigned reg_field) {
    return slot_line_of(slot) == 0 && slot_reg(slot) == reg_field && !slot_bit8(slot) &&
           slot_size_field(slot) != 3 && slot_mode(slot) != 1;
}
constexpr bool is_ori_slot(unsigned slot) { return is_logic_immediate_slot(slot, 0); }
constexpr bool is_andi_slot(unsigned slot) { return is_logic_immediate_slot(slot, 1); }
constexpr bool is_eori_slot(unsigned slot) { return is_logic_immediate_slot(slot, 5); }

// Shifts and rotates. Register forms: line E, size 0-2 (bits 4-3 the kind);
// memory forms: size 3, bit 11 clear (bits 10-9 the kind), memory-alterable
// modes. Size 3 with bit 11 set is left to op_illegal (later processors'
// bit-field instructions).
enum ShiftKind : unsigned { SHIFT_ARITHMETIC = 0, SHIFT_LOGICAL = 1, ROTATE_EXTEND = 2, ROTATE = 3 };

constexpr bool is_shift_register_slot(unsigned slot) {
    return slot_line_of(slot) == 0xE && slot_size_field(slot) != 3;
}
constexpr bool is_shift_memory_slot(unsigned slot) {
    return slot_line_of(slot) == 0xE && slot_size_field(slot) == 3 && (slot_reg(slot) & 4) == 0 &&
           slot_mode(slot) >= 2;
}
constexpr unsigned shift_kind_of(unsigned slot) {
    return is_shift_register_slot(slot) ? (slot_mode(slot) & 3) : (slot_reg(slot) & 3);
}
constexpr bool is_shift_slot(unsigned slot, unsigned kind, bool left) {
    return (is_shift_register_slot(slot) || is_shift_memory_slot(slot)) && shift_kind_of(slot) == kind &&
           static_cast<bool>(slot_bit8(slot)) == left;
}
constexpr bool is_asr_slot(unsigned slot) { return is_shift_slot(slot, SHIFT_ARITHMETIC, false); }
constexpr bool is_asl_slot(unsigned slot) { return is_shift_slot(slot, SHIFT_ARITHMETIC, true); }
constexpr bool is_lsr_slot(unsigned slot) { return is_shift_slot(slot, SHIFT_LOGICAL, false); }
constexpr bool is_lsl_slot(unsigned slot) { return is_shift_slot(slot, SHIFT_LOGICAL, true); }
constexpr bool is_roxr_slot(unsigned slot) { return is_shift_slot(slot, ROTATE_EXTEND, false); }
constexpr bool is_roxl_slot(unsigned slot) { return is_shift_slot(slot, ROTATE_EXTEND, true); }
constexpr bool is_ror_slot(unsigned slot) { return is_shift_slot(slot, ROTATE, false); }
constexpr bool is_rol_slot(unsigned slot) { return is_shift_slot(slot, ROTATE, true); }

// Bit operations: the dynamic form (bit number in Dn) fills line 0 with bit 8
// set, mode 1 there being MOVEP; the static form (bit-number word) is
// 0x0800-0x08FF without mode 1. Bits 7-6 name the operation.
enum BitOperation : unsigned { BIT_TEST = 0, BIT_CHANGE = 1, BIT_CLEAR = 2, BIT_SET = 3 };

constexpr bool is_bit_dynamic_slot(unsigned slot) {
    return slot_line_of(slot) == 0 && slot_bit8(slot) && slot_mode(slot) != 1;
}
constexpr bool is_bit_static_slot(unsigned slot) {
    return slot_line_of(slot) == 0 && slot_reg(slot) == 4 && !slot_bit8(slot) && slot_mode(slot) != 1;
}
constexpr bool is_bit_slot(unsigned slot, unsigned operation) {
    return (is_bit_dynamic_slot(slot) || is_bit_static_slot(slot)) && slot_size_field(slot) == operation;
}
constexpr bool is_btst_slot(unsigned slot) { return is_bit_slot(slot, BIT_TEST); }
constexpr bool is_bchg_slot(unsigned slot) { return is_bit_slot(slot, BIT_CHANGE); }
constexpr bool is_bclr_slot(unsigned slot) { return is_bit_slot(slot, BIT_CLEAR); }
constexpr bool is_bset_slot(unsigned slot) { return is_bit_slot(slot, BIT_SET); }

constexpr bool is_movep_slot(unsigned slot) {
    return slot_line_of(slot) == 0 && slot_bit8(slot) && slot_mode(slot) == 1;
}

constexpr bool is_logic_shift_bit_slot(unsigned slot) {
    return is_and_slot(slot) || is_or_slot(slot) || is_eor_slot(slot) || is_ori_slot(slot) ||
           is_andi_slot(slot) || is_eori_slot(slot) || is_shift_register_slot(slot) ||
           is_shift_memory_slot(slot) || is_bit_dynamic_slot(slot) || is_bit_static_slot(slot) ||
           is_movep_slot(slot);
}

// ---- Handlers, one instance per slot ----
#define QM_LOGIC_HANDLER(NAME) template <unsigned SLOT> int NAME(CpuState*, uint32_t, uint32_t, uint32_t)
QM_LOGIC_HANDLER(op_and);    // and_or.cpp
QM_LOGIC_HANDLER(op_or);     // and_or.cpp
QM_LOGIC_HANDLER(op_eor);    // eor.cpp
QM_LOGIC_HANDLER(op_ori);    // immediate.cpp
QM_LOGIC_HANDLER(op_andi);   // immediate.cpp
QM_LOGIC_HANDLER(op_eori);   // immediate.cpp
QM_LOGIC_HANDLER(op_btst);   // bit.cpp
QM_LOGIC_HANDLER(op_bchg);   // bit.cpp
QM_LOGIC_HANDLER(op_bclr);   // bit.cpp
QM_LOGIC_HANDLER(op_bset);   // bit.cpp
QM_LOGIC_HANDLER(op_movep);  // movep.cpp
#undef QM_LOGIC_HANDLER

// Each shift and rotate family has its register forms (shift_register.cpp)
// and its memory forms (shift_memory.cpp), told apart by their slots.
#define QM_SHIFT_HANDLER(NAME)                                                                    \
    template <unsigned SLOT>                                                                      \
        requires(is_shift_register_slot(SLOT))                                                    \
    int NAME(CpuState*, uint32_t, uint32_t, uint32_t);                                            \
    template <unsigned SLOT>                                                                      \
        requires(is_shift_memory_slot(SLOT))                                                      \
    int NAME(CpuState*, uint32_t, uint32_t, uint32_t)
QM_SHIFT_HANDLER(op_asr);
QM_SHIFT_HANDLER(op_asl);
QM_SHIFT_HANDLER(op_lsr);
QM_SHIFT_HANDLER(op_lsl);
QM_SHIFT_HANDLER(op_roxr);
QM_SHIFT_HANDLER(op_roxl);
QM_SHIFT_HANDLER(op_ror);
QM_SHIFT_HANDLER(op_rol);
#undef QM_SHIFT_HANDLER

template <unsigned SLOT>
constexpr OpcodeHandler logic_shift_bit_entry() {
    if constexpr (is_and_slot(SLOT)) return &op_and<SLOT>;
    else if constexpr (is_or_slot(SLOT)) return &op_or<SLOT>;
    else if constexpr (is_eor_slot(SLOT)) return &op_eor<SLOT>;
    else if constexpr (is_ori_slot(SLOT)) return &op_ori<SLOT>;
    else if constexpr (is_andi_slot(SLOT)) return &op_andi<SLOT>;
    else if constexpr (is_eori_slot(SLOT)) return &op_eori<SLOT>;
    else if constexpr (is_asr_slot(SLOT)) return &op_asr<SLOT>;
    else if constexpr (is_asl_slot(SLOT)) return &op_asl<SLOT>;
    else if constexpr (is_lsr_slot(SLOT)) return &op_lsr<SLOT>;
    else if constexpr (is_lsl_slot(SLOT)) return &op_lsl<SLOT>;
    else if constexpr (is_roxr_slot(SLOT)) return &op_roxr<SLOT>;
    else if constexpr (is_roxl_slot(SLOT)) return &op_roxl<SLOT>;
    else if constexpr (is_ror_slot(SLOT)) return &op_ror<SLOT>;
    else if constexpr (is_rol_slot(SLOT)) return &op_rol<SLOT>;
    else if constexpr (is_btst_slot(SLOT)) return &op_btst<SLOT>;
    else if constexpr (is_bchg_slot(SLOT)) return &op_bchg<SLOT>;
    else if constexpr (is_bclr_slot(SLOT)) return &op_bclr<SLOT>;
    else if constexpr (is_bset_slot(SLOT)) return &op_bset<SLOT>;
    else if constexpr (is_movep_slot(SLOT)) return &op_movep<SLOT>;
    else return nullptr;
}

// Which slots of opcode_table the data-movement and program-control handlers fill.
//
// Every predicate takes a slot (opcode >> 3). The handlers are templates over
// their slot, except MOVEQ (over its data register, 32 slots each), the
// branches (over their condition code) and TRAP (two slots); each .cpp of this
// folder defines one group of them and emits its instances.
#pragma once
#include <cstdint>

#include "core/cpu.h"
#include "cpu/operands.h"

// ---- Handler templates (defined in the .cpp files of this folder) ----
template <unsigned SLOT> int op_move(CpuState*, uint32_t, uint32_t, uint32_t);          // move_byte/word/long.cpp
template <unsigned SLOT> int op_movea(CpuState*, uint32_t, uint32_t, uint32_t);         // move_word/long.cpp
template <unsigned REG> int op_moveq(CpuState*, uint32_t, uint32_t, uint32_t);          // branch.cpp
template <unsigned SLOT> int op_scc(CpuState*, uint32_t, uint32_t, uint32_t);           // branch.cpp
template <unsigned SLOT> int op_dbcc(CpuState*, uint32_t, uint32_t, uint32_t);          // branch.cpp
template <unsigned CC> int op_branch(CpuState*, uint32_t, uint32_t, uint32_t);          // branch.cpp: displacement 0x00-0x07
template <unsigned CC> int op_branch_short(CpuState*, uint32_t, uint32_t, uint32_t);    // branch.cpp: displacement 0x08-0xFF
template <unsigned SLOT> int op_exg(CpuState*, uint32_t, uint32_t, uint32_t);           // system.cpp
template <unsigned SLOT> int op_ext(CpuState*, uint32_t, uint32_t, uint32_t);           // system.cpp
template <unsigned SLOT> int op_move_from_sr(CpuState*, uint32_t, uint32_t, uint32_t);  // system.cpp
template <unsigned SLOT> int op_move_to_ccr(CpuState*, uint32_t, uint32_t, uint32_t);   // system.cpp
template <unsigned SLOT> int op_move_to_sr(CpuState*, uint32_t, uint32_t, uint32_t);    // system.cpp
int op_swap(CpuState*, uint32_t, uint32_t, uint32_t);                                   // system.cpp
int op_trap(CpuState*, uint32_t, uint32_t, uint32_t);
int op_link(CpuState*, uint32_t, uint32_t, uint32_t);
int op_unlk(CpuState*, uint32_t, uint32_t, uint32_t);
int op_move_to_usp(CpuState*, uint32_t, uint32_t, uint32_t);
int op_move_from_usp(CpuState*, uint32_t, uint32_t, uint32_t);
int op_system_control(CpuState*, uint32_t, uint32_t, uint32_t);  // 0x4E70-0x4E77
template <unsigned SLOT> int op_movem(CpuState*, uint32_t, uint32_t, uint32_t);         // movem_lea.cpp
template <unsigned SLOT> int op_lea(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_pea(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_jmp(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_jsr(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_chk(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_unary(CpuState*, uint32_t, uint32_t, uint32_t);         // unary.cpp: NEGX, CLR, NEG, NOT, TST
template <unsigned SLOT> int op_tas(CpuState*, uint32_t, uint32_t, uint32_t);           // unary.cpp

// The family's slot predicates, kept in their own namespace since every
// family's entries.h meets the others in opcode_table.cpp.
namespace move_control {

// ---- Slot fields of this family ----
constexpr unsigned slot_bits_11_8(unsigned slot) { return (slot >> 5) & 15; }  // condition, line-4 group
constexpr unsigned slot_low6(unsigned slot) { return slot & 63; }             // opcode bits 8-3
constexpr bool mode_is_control(unsigned mode) { return mode == 2 || mode >= 5; }

// Lines 1-3: size 1 byte, 3 word, 2 long; opcode bits 8-6 the destination mode.
constexpr bool is_move_line(unsigned slot) { return slot_line_of(slot) >= 1 && slot_line_of(slot) <= 3; }
constexpr int move_size(unsigned slot) {
    return slot_line_of(slot) == 1 ? 1 : slot_line_of(slot) == 3 ? 2 : 4;
}
constexpr unsigned move_dest_mode(unsigned slot) { return (slot >> 3) & 7; }
// Destination addressing mode: mode 7 register 0 is (xxx).W, register 1 (xxx).L.
constexpr int move_dest_am(unsigned slot) {
    return move_dest_mode(slot) < 7 ? static_cast<int>(move_dest_mode(slot))
                                    : AM_ABSW + static_cast<int>(slot_reg(slot));
}
constexpr bool is_move_slot(unsigned slot) {
    if (!is_move_line(slot)) return false;
    const unsigned dm = move_dest_mode(slot);
    if (dm == 1 || (dm == 7 && slot_reg(slot) > 1)) return false;
    return !(move_size(slot) == 1 && slot_mode(slot) == 1);
}
constexpr bool is_movea_slot(unsigned slot) {
    return is_move_line(slot) && move_size(slot) != 1 && move_dest_mode(slot) == 1;
}
constexpr bool is_moveq_slot(unsigned slot) { return slot_line_of(slot) == 7 && slot_bit8(slot) == 0; }

// Line 5 with size field 3: Scc, and DBcc in the address-register mode.
constexpr bool is_scc_dbcc_slot(unsigned slot) { return slot_line_of(slot) == 5 && slot_size_field(slot) == 3; }
constexpr bool is_scc_slot(unsigned slot) { return is_scc_dbcc_slot(slot) && slot_mode(slot) != 1; }
constexpr bool is_dbcc_slot(unsigned slot) { return is_scc_dbcc_slot(slot) && slot_mode(slot) == 1; }

// Line 6: bits 7-3 of the displacement byte 0 select the word-form handler.
constexpr bool is_branch_slot(unsigned slot) { return slot_line_of(slot) == 6 && (slot & 31) == 0; }
constexpr bool is_branch_short_slot(unsigned slot) { return slot_line_of(slot) == 6 && (slot & 31) != 0; }

// Line C: EXG Dx,Dy (bits 8-3 = 101000), Ax,Ay (101001), Dx,Ay (110001).
constexpr bool is_exg_slot(unsigned slot) {
    return slot_line_of(slot) == 0xC && (slot_low6(slot) == 0x28 || slot_low6(slot) == 0x29 || slot_low6(slot) == 0x31);
}

// ---- Line 4 ----
constexpr bool line4_group(unsigned slot, unsigned bits_11_8) {
    return slot_line_of(slot) == 4 && slot_bits_11_8(slot) == bits_11_8;
}
// NEGX (0), CLR (2), NEG (4), NOT (6), TST (A): sizes 0-2, every mode but An.
constexpr bool is_unary_slot(unsigned slot) {
    const unsigned g = slot_bits_11_8(slot);
    return slot_line_of(slot) == 4 && (g == 0 || g == 2 || g == 4 || g == 6 || g == 0xA) &&
           slot_size_field(slot) != 3 && slot_mode(slot) != 1;
}
constexpr bool is_tas_slot(unsigned slot) {
    return line4_group(slot, 0xA) && slot_size_field(slot) == 3 && slot_mode(slot) != 1;
}
// Size field 3 of groups 0, 4 and 6: MOVE from SR, MOVE to CCR, MOVE to SR.
constexpr bool is_sr_move_slot(unsigned slot, unsigned group) {
    return line4_group(slot, group) && slot_size_field(slot) == 3 && slot_mode(slot) != 1;
}
constexpr bool is_move_from_sr_slot(unsigned slot) { return is_sr_move_slot(slot, 0); }
constexpr bool is_move_to_ccr_slot(unsigned slot) { return is_sr_move_slot(slot, 4); }
constexpr bool is_move_to_sr_slot(unsigned slot) { return is_sr_move_slot(slot, 6); }

constexpr unsigned slot_of(unsigned opcode) { return opcode >> 3; }
constexpr bool is_swap_slot(unsigned slot) { return slot == slot_of(0x4840); }
constexpr bool is_ext_slot(unsigned slot) { return slot == slot_of(0x4880) || slot == slot_of(0x48C0); }
constexpr bool is_pea_slot(unsigned slot) {
    return line4_group(slot, 8) && slot_size_field(slot) == 1 && mode_is_control(slot_mode(slot));
}
// MOVEM: opcode bit 10 (slot bit 7) the direction, bit 6 (slot bit 3) the size.
constexpr bool movem_to_registers(unsigned slot) { return (slot >> 7) & 1; }
constexpr int movem_size(unsigned slot) { return (slot >> 3) & 1 ? 4 : 2; }
constexpr bool is_movem_slot(unsigned slot) {
    const unsigned m = slot_mode(slot);
    if (slot_size_field(slot) < 2) return false;
    if (line4_group(slot, 8)) return mode_is_control(m) || m == 4;
    if (line4_group(slot, 0xC)) return mode_is_control(m) || m == 3;
    return false;
}
constexpr bool is_trap_slot(unsigned slot) { return slot == slot_of(0x4E40) || slot == slot_of(0x4E48); }
constexpr bool is_jsr_slot(unsigned slot) {
    return line4_group(slot, 0xE) && slot_size_field(slot) == 2 && mode_is_control(slot_mode(slot));
}
constexpr bool is_jmp_slot(unsigned slot) {
    return line4_group(slot, 0xE) && slot_size_field(slot) == 3 && mode_is_control(slot_mode(slot));
}
// Bit 8 set: CHK.W with size field 2, LEA with size field 3.
constexpr bool is_chk_slot(unsigned slot) {
    return slot_line_of(slot) == 4 && slot_bit8(slot) && slot_size_field(slot) == 2 && slot_mode(slot) != 1;
}
constexpr bool is_lea_slot(unsigned slot) {
    return slot_line_of(slot) == 4 && slot_bit8(slot) && slot_size_field(slot) == 3 &&
           mode_is_control(slot_mode(slot));
}

}  // namespace move_control

template <unsigned SLOT>
constexpr OpcodeHandler move_control_entry() {
    using namespace move_control;
    if constexpr (is_move_slot(SLOT)) return &op_move<SLOT>;
    else if constexpr (is_movea_slot(SLOT)) return &op_movea<SLOT>;
    else if constexpr (is_moveq_slot(SLOT)) return &op_moveq<slot_reg(SLOT)>;
    else if constexpr (is_scc_slot(SLOT)) return &op_scc<SLOT>;
    else if constexpr (is_dbcc_slot(SLOT)) return &op_dbcc<SLOT>;
    else if constexpr (is_branch_slot(SLOT)) return &op_branch<slot_bits_11_8(SLOT)>;
    else if constexpr (is_branch_short_slot(SLOT)) return &op_branch_short<slot_bits_11_8(SLOT)>;
    else if constexpr (is_exg_slot(SLOT)) return &op_exg<SLOT>;
    else if constexpr (is_unary_slot(SLOT)) return &op_unary<SLOT>;
    else if constexpr (is_tas_slot(SLOT)) return &op_tas<SLOT>;
    else if constexpr (is_move_from_sr_slot(SLOT)) return &op_move_from_sr<SLOT>;
    else if constexpr (is_move_to_ccr_slot(SLOT)) return &op_move_to_ccr<SLOT>;
    else if constexpr (is_move_to_sr_slot(SLOT)) return &op_move_to_sr<SLOT>;
    else if constexpr (is_swap_slot(SLOT)) return &op_swap;
    else if constexpr (is_ext_slot(SLOT)) return &op_ext<SLOT>;
    else if constexpr (is_pea_slot(SLOT)) return &op_pea<SLOT>;
    else if constexpr (is_movem_slot(SLOT)) return &op_movem<SLOT>;
    else if constexpr (is_trap_slot(SLOT)) return &op_trap;
    else if constexpr (SLOT == slot_of(0x4E50)) return &op_link;
    else if constexpr (SLOT == slot_of(0x4E58)) return &op_unlk;
    else if constexpr (SLOT == slot_of(0x4E60)) return &op_move_to_usp;
    else if constexpr (SLOT == slot_of(0x4E68)) return &op_move_from_usp;
    else if constexpr (SLOT == slot_of(0x4E70)) return &op_system_control;
    else if constexpr (is_jsr_slot(SLOT)) return &op_jsr<SLOT>;
    else if constexpr (is_jmp_slot(SLOT)) return &op_jmp<SLOT>;
    else if constexpr (is_chk_slot(SLOT)) return &op_chk<SLOT>;
    else if constexpr (is_lea_slot(SLOT)) return &op_lea<SLOT>;
    else return nullptr;
}

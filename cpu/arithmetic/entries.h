// Which slots of opcode_table the integer-arithmetic handlers fill.
//
// One handler per slot: ADD, ADDA, ADDX, ADDI, ADDQ, SUB, SUBA, SUBX, SUBI,
// SUBQ, CMP, CMPA, CMPM, CMPI, MULU, MULS, DIVU, DIVS, ABCD, SBCD, NBCD.
#pragma once
#include <cstdint>

#include "core/cpu.h"
#include "cpu/operands.h"

// ---- Slot predicates ----
constexpr unsigned arith_opmode(unsigned slot) { return (slot >> 3) & 7; }  // opcode bits 8-6
// A slot is the opcode without its low three bits, so opcode bit 8 sits at slot bit 5: 0x0C00 >> 3
// is 0x180, and 0x180 >> 5 gives 0x0C back.
constexpr unsigned arith_high_byte(unsigned slot) { return slot >> 5; }     // opcode bits 15-8

// Line-D and line-9 layout: ADD/SUB <ea>,Dn (opmode 0-2, no byte An source),
// Dn,<ea> (opmode 4-6, memory modes), ADDA/SUBA (3, 7), ADDX/SUBX (4-6, mode 0 or 1).
constexpr bool is_line_ea_to_dreg(unsigned slot) {
    // The sub-mode of mode 7 lies in the three opcode bits a slot lacks, so mode 7 is accepted
    // whole here and dispatch_mode sorts out the sub-modes at run time.
    return arith_opmode(slot) <= 2 && !(arith_opmode(slot) == 0 && slot_mode(slot) == AM_AN);
}
// Shares opmodes 4-6 with is_line_extend and must stay its exact complement by mode, or a slot
// would match two handlers or none.
constexpr bool is_line_dreg_to_ea(unsigned slot) {
    return arith_opmode(slot) >= 4 && arith_opmode(slot) <= 6 && slot_mode(slot) >= AM_IND;
}
// No mode is excluded, since An is a valid word or long source. Opmodes 3 (011) and 7 (111) differ
// in bit 8, from which slot_areg_size takes 2 or 4 bytes.
constexpr bool is_line_to_areg(unsigned slot) { return arith_opmode(slot) == 3 || arith_opmode(slot) == 7; }
// Register modes cannot be ADD or SUB destinations in this direction, which frees their encodings:
// 0xD180 has opmode 6 and mode 0, so it is ADDX.L D0,D0.
constexpr bool is_line_extend(unsigned slot) {
    return arith_opmode(slot) >= 4 && arith_opmode(slot) <= 6 && slot_mode(slot) <= AM_AN;
}

// With the ADDA and ADDX predicates this divides line D without overlap. Only opmode 0 with mode
// 1, such as 0xD008, matches none of the three.
constexpr bool is_add_slot(unsigned slot) {
    return slot_line_of(slot) == 0xD && (is_line_ea_to_dreg(slot) || is_line_dreg_to_ea(slot));
}
constexpr bool is_adda_slot(unsigned slot) { return slot_line_of(slot) == 0xD && is_line_to_areg(slot); }
constexpr bool is_addx_slot(unsigned slot) { return slot_line_of(slot) == 0xD && is_line_extend(slot); }
constexpr bool is_sub_slot(unsigned slot) {
    return slot_line_of(slot) == 0x9 && (is_line_ea_to_dreg(slot) || is_line_dreg_to_ea(slot));
}
constexpr bool is_suba_slot(unsigned slot) { return slot_line_of(slot) == 0x9 && is_line_to_areg(slot); }
constexpr bool is_subx_slot(unsigned slot) { return slot_line_of(slot) == 0x9 && is_line_extend(slot); }

// ADDI, SUBI, CMPI: opcode bits 15-8 fixed, size field 0-2, data-alterable modes.
constexpr bool is_immediate_slot(unsigned slot, unsigned high_byte) {
    // Size field 3 has no operand size: 0x0640 is ADDI.W to D0 and accepted, while 0x06C0 is
    // refused. PC-relative and immediate destinations still pass as mode 7; the handlers refuse
    // them through SUB_ALTERABLE.
    return arith_high_byte(slot) == high_byte && slot_size_field(slot) != 3 && slot_mode(slot) != AM_AN;
}
constexpr bool is_addi_slot(unsigned slot) { return is_immediate_slot(slot, 0x06); }
constexpr bool is_subi_slot(unsigned slot) { return is_immediate_slot(slot, 0x04); }
constexpr bool is_cmpi_slot(unsigned slot) { return is_immediate_slot(slot, 0x0C); }

// ADDQ (bit 8 clear) and SUBQ (bit 8 set): line 5, size field 0-2, no byte An destination.
constexpr bool is_quick_slot(unsigned slot, unsigned bit8) {
    return slot_line_of(slot) == 0x5 && slot_bit8(slot) == bit8 && slot_size_field(slot) != 3 &&
           !(slot_size_field(slot) == 0 && slot_mode(slot) == AM_AN);
}
constexpr bool is_addq_slot(unsigned slot) { return is_quick_slot(slot, 0); }
constexpr bool is_subq_slot(unsigned slot) { return is_quick_slot(slot, 1); }

// Line B: CMP (opmode 0-2, no byte An source), CMPA (3, 7), CMPM (4-6 with mode 1).
constexpr bool is_cmp_slot(unsigned slot) { return slot_line_of(slot) == 0xB && is_line_ea_to_dreg(slot); }
constexpr bool is_cmpa_slot(unsigned slot) { return slot_line_of(slot) == 0xB && is_line_to_areg(slot); }
// is_line_extend would be too wide here, because it also accepts mode 0. In opmodes 4-6 of line B
// the modes other than 1 encode EOR.
constexpr bool is_cmpm_slot(unsigned slot) {
    return slot_line_of(slot) == 0xB && arith_opmode(slot) >= 4 && arith_opmode(slot) <= 6 &&
           slot_mode(slot) == AM_AN;
}

// MULU/MULS in line C and DIVU/DIVS in line 8: opmode 3 (unsigned) or 7 (signed), no An source.
constexpr bool is_word_source_slot(unsigned slot, unsigned line, unsigned opmode) {
    // Opmodes 3 and 7 both have size bits 11, yet the operand is a word in either case; bit 8
    // selects signedness, not size. 0x80C1 has opmode 3, so it is DIVU.W D1,D0.
    return slot_line_of(slot) == line && arith_opmode(slot) == opmode && slot_mode(slot) != AM_AN;
}
constexpr bool is_mulu_slot(unsigned slot) { return is_word_source_slot(slot, 0xC, 3); }
constexpr bool is_muls_slot(unsigned slot) { return is_word_source_slot(slot, 0xC, 7); }
constexpr bool is_divu_slot(unsigned slot) { return is_word_source_slot(slot, 0x8, 3); }
constexpr bool is_divs_slot(unsigned slot) { return is_word_source_slot(slot, 0x8, 7); }

// ABCD (line C) and SBCD (line 8): opcode bits 8-4 = 10000, Dy,Dx or -(Ay),-(Ax).
constexpr bool is_decimal_pair_slot(unsigned slot, unsigned line) {
    // Modes 2 and up with this opmode are the byte AND and OR to memory, so the mode limit keeps
    // them out. Mode 0 or 1 then picks registers or memory in decimal_pair: 0xC101 is ABCD D1,D0
    // and 0xC109 is ABCD -(A1),-(A0).
    return slot_line_of(slot) == line && arith_opmode(slot) == 4 && slot_mode(slot) <= AM_AN;
}
constexpr bool is_abcd_slot(unsigned slot) { return is_decimal_pair_slot(slot, 0xC); }
constexpr bool is_sbcd_slot(unsigned slot) { return is_decimal_pair_slot(slot, 0x8); }

// NBCD: 0x4800-0x483F, data-alterable modes.
constexpr bool is_nbcd_slot(unsigned slot) { return (slot >> 3) == (0x4800u >> 6) && slot_mode(slot) != AM_AN; }

// ---- Handlers (defined in this folder's .cpp files) ----
template <unsigned SLOT> int op_add(CpuState*, uint32_t, uint32_t, uint32_t);
// The definitions leave the three uint32_t parameters unnamed; they are present so that the
// address fits OpcodeHandler.
template <unsigned SLOT> int op_adda(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_addx(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_addi(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_addq(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_sub(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_suba(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_subx(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_subi(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_subq(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_cmp(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_cmpa(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_cmpm(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_cmpi(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_mulu(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_muls(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_divu(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_divs(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_abcd(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_sbcd(CpuState*, uint32_t, uint32_t, uint32_t);
template <unsigned SLOT> int op_nbcd(CpuState*, uint32_t, uint32_t, uint32_t);

// Resolves a slot to its handler at compile time. Handlers are only declared here, so each address
// needs an instance emitted by QM_EMIT_HANDLERS with the same predicate and a range covering the
// slot; otherwise linking fails.
template <unsigned SLOT>
constexpr OpcodeHandler arithmetic_entry() {
    // The predicates are mutually exclusive, so the order of the tests does not affect the result;
    // a new one that overlapped would make it matter. The untaken branches are discarded, so a
    // slot names at most one handler, and nullptr means this family does not claim it.
    if constexpr (is_add_slot(SLOT)) return &op_add<SLOT>;
    else if constexpr (is_adda_slot(SLOT)) return &op_adda<SLOT>;
    else if constexpr (is_addx_slot(SLOT)) return &op_addx<SLOT>;
    else if constexpr (is_addi_slot(SLOT)) return &op_addi<SLOT>;
    else if constexpr (is_addq_slot(SLOT)) return &op_addq<SLOT>;
    else if constexpr (is_sub_slot(SLOT)) return &op_sub<SLOT>;
    else if constexpr (is_suba_slot(SLOT)) return &op_suba<SLOT>;
    else if constexpr (is_subx_slot(SLOT)) return &op_subx<SLOT>;
    else if constexpr (is_subi_slot(SLOT)) return &op_subi<SLOT>;
    else if constexpr (is_subq_slot(SLOT)) return &op_subq<SLOT>;
    else if constexpr (is_cmp_slot(SLOT)) return &op_cmp<SLOT>;
    else if constexpr (is_cmpa_slot(SLOT)) return &op_cmpa<SLOT>;
    else if constexpr (is_cmpm_slot(SLOT)) return &op_cmpm<SLOT>;
    else if constexpr (is_cmpi_slot(SLOT)) return &op_cmpi<SLOT>;
    else if constexpr (is_mulu_slot(SLOT)) return &op_mulu<SLOT>;
    else if constexpr (is_muls_slot(SLOT)) return &op_muls<SLOT>;
    else if constexpr (is_divu_slot(SLOT)) return &op_divu<SLOT>;
    else if constexpr (is_divs_slot(SLOT)) return &op_divs<SLOT>;
    else if constexpr (is_abcd_slot(SLOT)) return &op_abcd<SLOT>;
    else if constexpr (is_sbcd_slot(SLOT)) return &op_sbcd<SLOT>;
    else if constexpr (is_nbcd_slot(SLOT)) return &op_nbcd<SLOT>;
    else return nullptr;
}

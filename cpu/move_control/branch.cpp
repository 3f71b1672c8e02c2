// MOVEQ and the condition instructions: Scc, DBcc, Bcc, BRA, BSR.
#include "cpu/instantiate.h"
#include "cpu/move_control/entries.h"
#include "cpu/operands.h"

namespace {

// Loads sign-extended byte constants and runs the instructions that set a byte, loop, branch or
// call on a condition. The handlers find the opcode in the low half of prefetch and a displacement
// word in the high half. On entry pc is just past the opcode, which is the base that displacements
// are added to. A path that does not branch must therefore step pc over a displacement word
// itself.
constexpr bool always(unsigned) { return true; }

constexpr unsigned slot_condition(unsigned slot) { return move_control::slot_bits_11_8(slot); }

constexpr int scc_cycles(int am) {
    switch (am) {
        case AM_DN: return 4;
        case AM_IND: case AM_POSTINC: return 12;
        case AM_PREDEC: case AM_D16: case AM_ABSW: return 16;
        default: return 20;  // (d8,An,Xn), (xxx).L
    }
}
constexpr int SCC_ILLEGAL_CYCLES = 16;

// The displacement word of DBcc and of the word-form branches.
inline uint32_t displacement_word(const CpuState* c) { return sext16(c->prefetch >> 16); }

// The stack pointer moves down first, so the value lies at the new a[7].
inline void push_long(CpuState* c, uint32_t value) {
    c->a[7] -= 4;
    mem_write_long(c->a[7], value);
}

}  // namespace

template <unsigned REG>
int op_moveq(CpuState* c, uint32_t, uint32_t, uint32_t) {
    // The constant is the opcode's own low byte: 0x80 loads 0xFFFFFF80.
    const uint32_t v = sext8(c->prefetch & 0xFF);
    c->d[REG] = v;
    set_logic_flags<4>(c, v);
    return 4;
}

template <unsigned SLOT>
int op_scc(CpuState* c, uint32_t, uint32_t, uint32_t) {
    static constexpr unsigned CC = slot_condition(SLOT);
    return dispatch_mode<slot_mode(SLOT), SUB_ALTERABLE>(c, SCC_ILLEGAL_CYCLES, [c]<int AM>(unsigned r) {
        if constexpr (AM == AM_DN) {
            write_dreg<1>(c, r, test_condition(c, CC) ? 0xFF : 0x00);
        } else {
            const uint32_t address = ea_address<AM, 1>(c, r);
            mem_write_byte(address, test_condition(c, CC) ? 0xFF : 0x00);
        }
        return scc_cycles(AM);
    });
}

template <unsigned SLOT>
int op_dbcc(CpuState* c, uint32_t, uint32_t, uint32_t) {
    constexpr unsigned CC = slot_condition(SLOT);
    // A true condition ends the loop with the counter untouched.
    if (test_condition(c, CC)) {
        c->pc += 2;
        return 12;
    }
    const unsigned r = op_low3(c);
    // The count is 16 bits wide and ends on the wrap from 0 to 0xFFFF, so a start value of 2
    // branches back twice and then falls through.
    const uint32_t counter = (c->d[r] - 1) & 0xFFFF;
    write_dreg<2>(c, r, counter);
    if (counter == 0xFFFF)
        c->pc += 2;
    else
        c->pc += displacement_word(c);
    return 12;
}

// Displacement bytes 0x00-0x07: 0 selects the word form.
template <unsigned CC>
int op_branch(CpuState* c, uint32_t, uint32_t, uint32_t) {
    const uint32_t d8 = c->prefetch & 0xFF;
    const bool word_form = d8 == 0;
    const uint32_t displacement = word_form ? displacement_word(c) : sext8(d8);
    if constexpr (CC == 0) {
        c->pc += displacement;
        return 12;
    } else if constexpr (CC == 1) {
        // The return address is the next instruction, which in the word form lies after the
        // displacement word. It must be pushed before pc moves.
        push_long(c, word_form ? c->pc + 2 : c->pc);
        c->pc += displacement;
        return 20;
    } else {
        // An untaken byte form needs no step, as pc is already at the next instruction.
        if (test_condition(c, CC))
            c->pc += displacement;
        else if (word_form)
            c->pc += 2;
        return 12;
    }
}

// Displacement bytes 0x08-0xFF, always a signed byte. The count follows the
// code's lowest bit alone.
template <unsigned CC>
int op_branch_short(CpuState* c, uint32_t, uint32_t, uint32_t) {
    // 0xFE is -2, a branch back to its own opcode.
    const uint32_t displacement = sext8(c->prefetch & 0xFF);
    if constexpr (CC == 0) {
        c->pc += displacement;
    } else if constexpr (CC == 1) {
        // No displacement word follows here, so pc is already the return address.
        push_long(c, c->pc);
        c->pc += displacement;
    } else {
        if (test_condition(c, CC)) c->pc += displacement;
    }
    return CC & 1 ? 12 : 4;
}

// These instances are numbered by register, and the branches below by condition code, not by slot.
// Every index in range is valid, so the predicate accepts them all.
QM_EMIT_HANDLERS(moveq_handlers, op_moveq, always, 0, 8);
// Scc and DBcc scan the same opcode range; their predicates choose the slots for each.
QM_EMIT_HANDLERS(scc_handlers, op_scc, move_control::is_scc_slot, 0x5000 >> 3, 0x6000 >> 3);
QM_EMIT_HANDLERS(dbcc_handlers, op_dbcc, move_control::is_dbcc_slot, 0x5000 >> 3, 0x6000 >> 3);
QM_EMIT_HANDLERS(branch_handlers, op_branch, always, 0, 16);
QM_EMIT_HANDLERS(branch_short_handlers, op_branch_short, always, 0, 16);

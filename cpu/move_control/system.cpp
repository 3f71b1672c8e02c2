// Register, stack-frame and system instructions: EXG, SWAP, EXT, TRAP, LINK,
// UNLK, MOVE USP, 0x4E70-0x4E77, and the moves from SR and to CCR and SR.
#include "cpu/instantiate.h"
#include "cpu/move_control/entries.h"
#include "cpu/operands.h"

namespace {

constexpr int MOVE_SR_ILLEGAL_CYCLES = 16;

constexpr int move_from_sr_cycles(int am) {
    switch (am) {
        case AM_DN: return 8;
        case AM_IND: case AM_POSTINC: return 12;
        case AM_PREDEC: case AM_D16: case AM_ABSW: return 16;
        default: return 20;  // (d8,An,Xn), (xxx).L
    }
}

// MOVE to CCR; MOVE to SR takes 18 and 22 (not rounded) for -(An) and (d8,An,Xn).
template <bool TO_SR>
constexpr int move_to_ccr_sr_cycles(int am) {
    switch (am) {
        case AM_DN: return 12;
        case AM_IND: case AM_POSTINC: case AM_IMM: return 16;
        case AM_PREDEC: return TO_SR ? 18 : 20;
        case AM_D16: case AM_ABSW: case AM_PCD16: return 20;
        case AM_INDEX: return TO_SR ? 22 : 24;
        default: return 24;  // (xxx).L, (d8,PC,Xn)
    }
}

// The count of MOVE to SR's form, for the privilege violation that comes
// before the addressing mode is looked at: mode 7 takes its sub-mode's count.
template <unsigned MODE>
int move_to_sr_form_cycles(const CpuState* c) {
    if constexpr (MODE < 7) {
        return move_to_ccr_sr_cycles<true>(static_cast<int>(MODE));
    } else {
        constexpr int by_sub_mode[8] = {
            move_to_ccr_sr_cycles<true>(AM_ABSW),   move_to_ccr_sr_cycles<true>(AM_ABSL),
            move_to_ccr_sr_cycles<true>(AM_PCD16),  move_to_ccr_sr_cycles<true>(AM_PCINDEX),
            move_to_ccr_sr_cycles<true>(AM_IMM),    MOVE_SR_ILLEGAL_CYCLES,
            MOVE_SR_ILLEGAL_CYCLES,                 MOVE_SR_ILLEGAL_CYCLES,
        };
        return by_sub_mode[op_low3(c)];
    }
}

// Privileged instructions in user mode: the violation, and nothing else.
inline bool privilege_violation(const CpuState* c) {
    if (c->s) return false;
    cpu_exception(VECTOR_PRIVILEGE);
    return true;
}

}  // namespace

// EXG: the handler's register (Dx, or Ax for Ax,Ay) with the one opcode bits 3-0 name in regs.
template <unsigned SLOT>
int op_exg(CpuState* c, uint32_t, uint32_t, uint32_t) {
    constexpr unsigned OWN = slot_reg(SLOT) + (move_control::slot_low6(SLOT) == 0x29 ? 8 : 0);
    const unsigned other = c->prefetch & 15;
    const uint32_t v = c->regs[OWN];
    c->regs[OWN] = c->regs[other];
    c->regs[other] = v;
    return 6;
}

int op_swap(CpuState* c, uint32_t, uint32_t, uint32_t) {
    const unsigned r = op_low3(c);
    const uint32_t v = c->d[r] << 16 | c->d[r] >> 16;
    c->d[r] = v;
    set_logic_flags<4>(c, v);
    return 4;
}

// EXT.W (opcode bit 6 clear) and EXT.L.
template <unsigned SLOT>
int op_ext(CpuState* c, uint32_t, uint32_t, uint32_t) {
    const unsigned r = op_low3(c);
    if constexpr (slot_size_field(SLOT) == 2) {
        const uint32_t v = sext8(c->d[r]) & 0xFFFF;
        write_dreg<2>(c, r, v);
        set_logic_flags<2>(c, v);
    } else {
        const uint32_t v = sext16(c->d[r]);
        c->d[r] = v;
        set_logic_flags<4>(c, v);
    }
    return 4;
}

int op_trap(CpuState* c, uint32_t, uint32_t, uint32_t) {
    cpu_trap(VECTOR_TRAP_BASE + static_cast<int>(c->prefetch & 15));
    return 0;
}

// The displacement is fetched after the push, and every stack-pointer step
// applies to a[7] as it stands after the access before it.
int op_link(CpuState* c, uint32_t, uint32_t, uint32_t) {
    const unsigned r = op_low3(c);
    const uint32_t v = c->a[r];
    c->a[7] -= 4;
    mem_write_long(c->a[7], v);
    c->a[r] = c->a[7];
    const uint32_t displacement = mem_fetch_word(c->pc);
    c->a[7] += displacement;
    c->pc += 2;
    return 0;
}

int op_unlk(CpuState* c, uint32_t, uint32_t, uint32_t) {
    const unsigned r = op_low3(c);
    c->a[7] = c->a[r];
    const uint32_t v = mem_read_long(c->a[7]);
    c->a[7] += 4;
    c->a[r] = v;
    return 0;
}

int op_move_to_usp(CpuState* c, uint32_t, uint32_t, uint32_t) {
    if (privilege_violation(c)) return 0;
    c->saved_usp = c->a[op_low3(c)];
    return 0;
}

int op_move_from_usp(CpuState* c, uint32_t, uint32_t, uint32_t) {
    if (privilege_violation(c)) return 0;
    c->a[op_low3(c)] = c->saved_usp;
    return 0;
}

// RESET, NOP, STOP, RTE, 0x4E74, RTS, TRAPV, RTR: all return 0.
int op_system_control(CpuState* c, uint32_t, uint32_t, uint32_t) {
    switch (op_low3(c)) {
        case 0:  // RESET: privileged, resets nothing
            privilege_violation(c);
            break;
        case 1:  // NOP
            break;
        case 2:  // STOP
            return cpu_stop();
        case 3: {  // RTE: the frame is off the stack before S can drop
            if (privilege_violation(c)) break;
            const uint32_t sr = mem_read_word(c->a[7]);
            c->a[7] += 2;
            c->pc = mem_read_long(c->a[7]);
            c->a[7] += 4;
            cpu_set_sr(sr & 0xFFFF);
            break;
        }
        case 4:  // RTD on a 68010
            cpu_exception(VECTOR_ILLEGAL);
            break;
        case 5:  // RTS
            c->pc = mem_read_long(c->a[7]);
            c->a[7] += 4;
            break;
        case 6:  // TRAPV
            if (c->v) cpu_exception(VECTOR_TRAPV);
            break;
        default: {  // RTR
            cpu_set_ccr(mem_read_word(c->a[7]));
            c->a[7] += 2;
            c->pc = mem_read_long(c->a[7]);
            c->a[7] += 4;
            break;
        }
    }
    return 0;
}

// Not privileged on the 68000; the destination is written without being read.
template <unsigned SLOT>
int op_move_from_sr(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return dispatch_mode<slot_mode(SLOT), SUB_ALTERABLE>(c, MOVE_SR_ILLEGAL_CYCLES, [c]<int AM>(unsigned r) {
        if constexpr (AM == AM_DN) {
            write_dreg<2>(c, r, static_cast<uint32_t>(cpu_get_sr()));
        } else {
            const uint32_t address = ea_address<AM, 2>(c, r);
            mem_write_word(address, static_cast<uint32_t>(cpu_get_sr()));
        }
        return move_from_sr_cycles(AM);
    });
}

template <unsigned SLOT>
int op_move_to_ccr(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return dispatch_mode<slot_mode(SLOT), SUB_DATA>(c, MOVE_SR_ILLEGAL_CYCLES, [c]<int AM>(unsigned r) {
        cpu_set_ccr(read_source<AM, 2, true, true>(c, r));
        return move_to_ccr_sr_cycles<false>(AM);
    });
}

template <unsigned SLOT>
int op_move_to_sr(CpuState* c, uint32_t, uint32_t, uint32_t) {
    constexpr unsigned MODE = slot_mode(SLOT);
    if (privilege_violation(c)) return move_to_sr_form_cycles<MODE>(c);
    return dispatch_mode<MODE, SUB_DATA>(c, MOVE_SR_ILLEGAL_CYCLES, [c]<int AM>(unsigned r) {
        cpu_set_sr(read_source<AM, 2, true, true>(c, r));
        return move_to_ccr_sr_cycles<true>(AM);
    });
}

QM_EMIT_HANDLERS(exg_handlers, op_exg, move_control::is_exg_slot, 0xC000 >> 3, 0xD000 >> 3);
QM_EMIT_HANDLERS(ext_handlers, op_ext, move_control::is_ext_slot, 0x4880 >> 3, 0x4900 >> 3);
QM_EMIT_HANDLERS(move_from_sr_handlers, op_move_from_sr, move_control::is_move_from_sr_slot, 0x40C0 >> 3, 0x4100 >> 3);
QM_EMIT_HANDLERS(move_to_ccr_handlers, op_move_to_ccr, move_control::is_move_to_ccr_slot, 0x44C0 >> 3, 0x4500 >> 3);
QM_EMIT_HANDLERS(move_to_sr_handlers, op_move_to_sr, move_control::is_move_to_sr_slot, 0x46C0 >> 3, 0x4700 >> 3);

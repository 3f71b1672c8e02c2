// MOVEM, LEA, PEA, JMP, JSR and CHK.
#include <bit>

#include "cpu/instantiate.h"
#include "cpu/move_control/entries.h"
#include "cpu/operands.h"

namespace {

// Per control mode (the invalid sub-modes return the (xxx).W count): (An), (d16,An), (d8,An,Xn), (xxx).W, (xxx).L, (d16,PC), (d8,PC,Xn).
struct ControlCycles {
    // The initialisers below are positional, so the order of these members must match the columns
    // of the four tables.
    int ind, d16, index, absw, absl, pcd16, pcindex;
    constexpr int of(int am) const {
        switch (am) {
            case AM_IND: return ind;
            case AM_D16: return d16;
            case AM_INDEX: return index;
            case AM_ABSW: return absw;
            case AM_ABSL: return absl;
            case AM_PCD16: return pcd16;
            default: return pcindex;
        }
    }
};
// Each PEA entry is the LEA entry plus 8 for pushing the long, and JSR exceeds JMP by 8 in the
// same way.
constexpr ControlCycles LEA_CYCLES{4, 8, 12, 8, 12, 8, 12};
constexpr ControlCycles PEA_CYCLES{12, 16, 20, 16, 20, 16, 20};
constexpr ControlCycles JMP_CYCLES{8, 12, 16, 12, 16, 12, 12};
constexpr ControlCycles JSR_CYCLES{16, 20, 24, 20, 24, 20, 20};

// The default covers (An), (An)+, -(An), (xxx).W, both PC-relative modes and immediate.
constexpr int chk_cycles(int am) {
    switch (am) {
        case AM_DN: return 12;
        case AM_D16: case AM_INDEX: case AM_ABSL: return 20;
        default: return 16;
    }
}
// Equals chk_cycles(AM_ABSW), in line with the other handlers' count for invalid sub-modes.
constexpr int CHK_ILLEGAL_CYCLES = 16;

// MOVEM's count: base by mode plus 4 or 8 per register (4 for .L (An) to registers).
template <bool TO_REGS, int SZ>
constexpr int movem_cycles(int am, unsigned count) {
    int base;
    switch (am) {
        case AM_IND: case AM_POSTINC: case AM_PREDEC: base = 8; break;
        case AM_D16: case AM_ABSW: case AM_PCD16: base = 12; break;
        default: base = 16; break;  // (d8,An,Xn), (xxx).L, (d8,PC,Xn)
    }
    // Loading four longs from (d16,An) gives 12 + 4 + 4 * 8 = 48; storing four words to -(An)
    // gives 8 + 4 * 4 = 24.
    if constexpr (TO_REGS) base += 4;
    const int per_register = SZ == 4 && !(TO_REGS && am == AM_IND) ? 8 : 4;
    return base + per_register * static_cast<int>(count);
}

// The start address of a MOVEM: every extension word follows the mask, so none
// comes from prefetch.
template <int AM, int SZ>
inline uint32_t movem_start(CpuState* c, unsigned r) {
    // These modes take An as it stands: op_movem steps a local copy through the transfers and
    // writes the register back once at the end.
    if constexpr (AM == AM_IND || AM == AM_POSTINC || AM == AM_PREDEC)
        return c->a[r];
    else
        return ea_address<AM, SZ, false>(c, r);
}

// IN_RAM: the whole block lies in RAM, where every access of it would take
// the bus's inline path; the accesses then go straight to the host buffer.
template <int SZ, bool IN_RAM>
inline void movem_store(uint32_t address, uint32_t v) {
    if constexpr (IN_RAM) {
        uint8_t* const p = ram_base + (address & ADDRESS_MASK);
        if constexpr (SZ == 2)
            host_store16(p, static_cast<uint16_t>(v));
        else
            host_store32(p, v);
    } else if constexpr (SZ == 2) {
        mem_write_word(address, v);
    } else {
        mem_write_long(address, v);
    }
}
template <int SZ, bool IN_RAM>
inline uint32_t movem_load(uint32_t address) {
    if constexpr (IN_RAM) {
        const uint8_t* const p = ram_base + (address & ADDRESS_MASK);
        return SZ == 2 ? sext16(host_load16(p)) : host_load32(p);
    } else if constexpr (SZ == 2) {
        return sext16(mem_read_word(address));
    } else {
        return mem_read_long(address);
    }
}
// An even block of RAM, not wrapping, that reads (or, for STORE, writes above
// the protected area) take inline from end to end.
template <bool STORE>
inline bool block_in_ram(uint32_t start, uint32_t bytes) {
    const uint32_t a = start & ADDRESS_MASK;
    return (a & 1) == 0 && a >= (STORE ? UNPROTECTED_START : 0) && a + bytes <= RAM_SIZE;
}

// Bits set in a 16-bit mask, without the library call std::popcount becomes
// where the host's population-count instruction is not assumed.
constexpr unsigned register_count(uint32_t mask) {
    mask = mask - ((mask >> 1) & 0x5555);
    mask = (mask & 0x3333) + ((mask >> 2) & 0x3333);
    mask = (mask + (mask >> 4)) & 0x0F0F;
    return (mask + (mask >> 8)) & 0x1F;
}
static_assert(register_count(0) == 0 && register_count(0xFFFF) == 16 && register_count(0x8001) == 2 &&
              register_count(0x7FFE) == 14);

}  // namespace

template <unsigned SLOT>
int op_movem(CpuState* c, uint32_t, uint32_t, uint32_t) {
    using namespace move_control;
    static constexpr bool TO_REGS = movem_to_registers(SLOT);
    static constexpr int SZ = movem_size(SLOT);
    const uint32_t mask = mem_fetch_word(c->pc) & 0xFFFF;
    c->pc += 2;
    const unsigned count = register_count(mask);
    constexpr unsigned VALID = TO_REGS ? SUB_CONTROL : SUB_ALTERABLE;
    const int illegal_cycles = movem_cycles<TO_REGS, SZ>(AM_ABSW, count);
    return dispatch_mode<slot_mode(SLOT), VALID>(c, illegal_cycles, [c, mask, count]<int AM>(unsigned r) {
        const uint32_t start = movem_start<AM, SZ>(c, r);
        // Only the mask's set bits are visited, lowest first.
        const auto transfer = [=]<bool IN_RAM>() {
            uint32_t address = start;
            if constexpr (TO_REGS) {
                for (uint32_t m = mask; m != 0; m &= m - 1) {
                    c->regs[std::countr_zero(m)] = movem_load<SZ, IN_RAM>(address);
                    address += SZ;
                }
                if constexpr (AM == AM_POSTINC) c->a[r] = address;
            } else if constexpr (AM == AM_PREDEC) {
                // Bit 0 is A7, bit 15 D0: memory ends up in ascending register order.
                for (uint32_t m = mask; m != 0; m &= m - 1) {
                    address -= SZ;
                    movem_store<SZ, IN_RAM>(address, c->regs[15 - std::countr_zero(m)]);
                }
                c->a[r] = address;
            } else {
                for (uint32_t m = mask; m != 0; m &= m - 1) {
                    movem_store<SZ, IN_RAM>(address, c->regs[std::countr_zero(m)]);
                    address += SZ;
                }
            }
        };
        const uint32_t bytes = SZ * count;
        if (block_in_ram<!TO_REGS>(AM == AM_PREDEC ? start - bytes : start, bytes))
            transfer.template operator()<true>();
        else
            transfer.template operator()<false>();
        return movem_cycles<TO_REGS, SZ>(AM, count);
    });
}

template <unsigned SLOT>
int op_lea(CpuState* c, uint32_t, uint32_t, uint32_t) {
    static constexpr unsigned AR = slot_reg(SLOT);
    return dispatch_mode<slot_mode(SLOT), SUB_CONTROL>(c, LEA_CYCLES.absw, [c]<int AM>(unsigned r) {
        // The old An feeds the calculation before being replaced: with A0 = 0x1000, LEA 4(A0),A0
        // leaves 0x1004. No flags change.
        c->a[AR] = ea_address<AM, 4>(c, r);
        return LEA_CYCLES.of(AM);
    });
}

// The address is formed before the push, so PEA (A7) pushes A7's old value.
template <unsigned SLOT>
int op_pea(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return dispatch_mode<slot_mode(SLOT), SUB_CONTROL>(c, PEA_CYCLES.absw, [c]<int AM>(unsigned r) {
        const uint32_t address = ea_address<AM, 4>(c, r);
        c->a[7] -= 4;
        mem_write_long(c->a[7], address);
        return PEA_CYCLES.of(AM);
    });
}

template <unsigned SLOT>
int op_jmp(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return dispatch_mode<slot_mode(SLOT), SUB_CONTROL>(c, JMP_CYCLES.absw, [c]<int AM>(unsigned r) {
        // This assignment comes after the extension words have been read through pc, and overrides
        // that advance.
        c->pc = ea_address<AM, 4>(c, r);
        return JMP_CYCLES.of(AM);
    });
}

// The return address is pc past the extension words; the jump happens even
// when the push faulted.
template <unsigned SLOT>
int op_jsr(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return dispatch_mode<slot_mode(SLOT), SUB_CONTROL>(c, JSR_CYCLES.absw, [c]<int AM>(unsigned r) {
        // Must precede the push: it moves pc on to the return address, and JSR (A7) needs A7
        // before the decrement.
        const uint32_t target = ea_address<AM, 4>(c, r);
        c->a[7] -= 4;
        mem_write_long(c->a[7], c->pc);
        c->pc = target;
        return JSR_CYCLES.of(AM);
    });
}

// CHK.W: N from Dr whether or not it traps; the other flags keep their values.
template <unsigned SLOT>
int op_chk(CpuState* c, uint32_t, uint32_t, uint32_t) {
    static constexpr unsigned DR = slot_reg(SLOT);
    return dispatch_mode<slot_mode(SLOT), SUB_DATA>(c, CHK_ILLEGAL_CYCLES, [c]<int AM>(unsigned r) {
        // Both operands are compared as signed words. With bound 10, the value 10 passes while 11
        // and 0xFFFF (-1) trap; a negative bound makes every value trap.
        const auto bound = static_cast<int16_t>(read_source<AM, 2>(c, r));
        const auto value = static_cast<int16_t>(c->d[DR] & 0xFFFF);
        // Stored ahead of the trap call, so N is already current when cpu_trap runs.
        c->n = value < 0;
        if (value < 0 || value > bound) cpu_trap(VECTOR_CHK);
        return chk_cycles(AM);
    });
}

// The bounds are slots, opcode >> 3. This range spans groups 8 to 0xC, from which the predicate
// picks just 8 and 0xC.
QM_EMIT_HANDLERS(movem_handlers, op_movem, move_control::is_movem_slot, 0x4800 >> 3, 0x4D00 >> 3);
QM_EMIT_HANDLERS(lea_handlers, op_lea, move_control::is_lea_slot, 0x4000 >> 3, 0x5000 >> 3);
QM_EMIT_HANDLERS(pea_handlers, op_pea, move_control::is_pea_slot, 0x4840 >> 3, 0x4880 >> 3);
QM_EMIT_HANDLERS(jmp_handlers, op_jmp, move_control::is_jmp_slot, 0x4EC0 >> 3, 0x4F00 >> 3);
QM_EMIT_HANDLERS(jsr_handlers, op_jsr, move_control::is_jsr_slot, 0x4E80 >> 3, 0x4EC0 >> 3);
QM_EMIT_HANDLERS(chk_handlers, op_chk, move_control::is_chk_slot, 0x4000 >> 3, 0x5000 >> 3);

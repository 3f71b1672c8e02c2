// The bitwise operations of AND, OR, EOR and their immediate forms, and the
// Dn,<ea> read-modify-write form that AND, OR and EOR share.
#pragma once
#include <cstdint>

#include "cpu/operands.h"

enum LogicOp { LOGIC_AND, LOGIC_OR, LOGIC_EOR };

template <LogicOp OP>
constexpr uint32_t apply_logic(uint32_t a, uint32_t b) {
    if constexpr (OP == LOGIC_AND)
        return a & b;
    else if constexpr (OP == LOGIC_OR)
        return a | b;
    else
        return a ^ b;
}

// Dn,<ea> cycles; a data-register destination (EOR only) costs the plain register time.
template <int AM, int SZ>
constexpr int register_to_ea_cycles() {
    if constexpr (AM == AM_DN)
        return SZ == 4 ? 8 : 4;
    else
        return round4((SZ == 4 ? 12 : 8) + ea_time(AM, SZ));
}

// OP Dn,<ea> for the slot's size and mode: Dn from bits 11-9, the destination
// read, flags stored, then written back. The first extension word is fetched
// from memory rather than taken from prefetch (the same word).
template <LogicOp OP, unsigned SLOT>
inline int logic_register_to_ea(CpuState* c) {
    static constexpr int SZ = size_from_field(slot_size_field(SLOT));
    static constexpr unsigned DN = slot_reg(SLOT);
    return dispatch_mode<slot_mode(SLOT), SUB_ALTERABLE>(
        c, register_to_ea_cycles<AM_ABSW, SZ>(), [c]<int AM>(unsigned r) {
            const auto destination = Location<AM, SZ, false>::resolve(c, r);
            const uint32_t operand = destination.read(c);
            const uint32_t result = apply_logic<OP>(operand, c->d[DN]) & size_mask<SZ>;
            set_logic_flags<SZ>(c, result);
            destination.write(c, result);
            return register_to_ea_cycles<AM, SZ>();
        });
}

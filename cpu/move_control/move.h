// MOVE and MOVEA handler templates, instantiated per size by move_byte.cpp,
// move_word.cpp and move_long.cpp.
#pragma once
#include "cpu/instantiate.h"
#include "cpu/move_control/entries.h"
#include "cpu/operands.h"

namespace move_control {

// The MC68000's MOVE time without the source's effective-address time, by destination.
constexpr int move_dest_time(int dest_am, int sz) {
    const bool l = sz == 4;
    switch (dest_am) {
        case AM_DN: case AM_AN: return 4;
        case AM_IND: case AM_POSTINC: case AM_PREDEC: return l ? 12 : 8;
        case AM_D16: case AM_ABSW: return l ? 16 : 12;
        case AM_INDEX: return l ? 18 : 14;
        default: return l ? 20 : 16;  // (xxx).L
    }
}
// The published count rounded up to 4, except that a -(An) destination costs 2
// more before rounding and a mode-7 source into (xxx).L costs 4 more after it.
constexpr int move_cycles(int src_am, int dest_am, int sz) {
    const int published = move_dest_time(dest_am, sz) + ea_time(src_am, sz);
    const int t = round4(published + (dest_am == AM_PREDEC ? 2 : 0));
    return t + (dest_am == AM_ABSL && src_am >= AM_ABSW ? 4 : 0);
}

// The source as MOVE reads it: a (d16,An) source is read before pc passes its word.
template <int AM, int SZ>
inline uint32_t move_source(CpuState* c, unsigned r) {
    return read_source<AM, SZ, true, true>(c, r);
}

}  // namespace move_control

template <unsigned SLOT>
int op_move(CpuState* c, uint32_t, uint32_t, uint32_t) {
    using namespace move_control;
    static constexpr int SZ = move_size(SLOT);
    static constexpr int DAM = move_dest_am(SLOT);
    static constexpr unsigned DR = slot_reg(SLOT);
    return dispatch_mode<slot_mode(SLOT), SUB_DATA>(c, move_cycles(AM_IMM, DAM, SZ), [c]<int SAM>(unsigned r) {
        const uint32_t v = move_source<SAM, SZ>(c, r);
        if constexpr (DAM == AM_DN) {
            set_logic_flags<SZ>(c, v);
            write_dreg<SZ>(c, DR, v);
        } else {
            // The destination's first word is the instruction's first extension
            // word only when the source took none.
            constexpr bool FIRST = am_ext_words(SAM, SZ) == 0;
            const uint32_t address = ea_address<DAM, SZ, FIRST>(c, DR);
            set_logic_flags<SZ>(c, v);
            bus_write<SZ>(address, v);
        }
        return move_cycles(SAM, DAM, SZ);
    });
}

template <unsigned SLOT>
int op_movea(CpuState* c, uint32_t, uint32_t, uint32_t) {
    using namespace move_control;
    static constexpr int SZ = move_size(SLOT);
    static constexpr unsigned DR = slot_reg(SLOT);
    return dispatch_mode<slot_mode(SLOT), SUB_DATA>(c, move_cycles(AM_IMM, AM_AN, SZ), [c]<int SAM>(unsigned r) {
        c->a[DR] = sign_extend<SZ>(move_source<SAM, SZ>(c, r));
        return move_cycles(SAM, AM_AN, SZ);
    });
}

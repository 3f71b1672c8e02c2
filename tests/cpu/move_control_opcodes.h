// Which opcodes the data-movement and program-control family serves, written
// from the opcode ranges of the instruction tables, independently of the
// slot predicates the table is built from.
#pragma once
#include <cstdint>

namespace move_control_opcodes {

struct Range {
    uint16_t first, last;
    bool no_an;  // the address-register mode (bits 5-3 = 1) is excluded
};

// Line 4, per instruction.
inline constexpr Range LINE4[] = {
    {0x4000, 0x40BF, true},  // NEGX
    {0x40C0, 0x40FF, true},  // MOVE from SR
    {0x4200, 0x42BF, true},  // CLR
    {0x4400, 0x44BF, true},  // NEG
    {0x44C0, 0x44FF, true},  // MOVE to CCR
    {0x4600, 0x46BF, true},  // NOT
    {0x46C0, 0x46FF, true},  // MOVE to SR
    {0x4840, 0x4847, false}, // SWAP
    {0x4850, 0x4857, false}, {0x4868, 0x487F, false},  // PEA
    {0x4880, 0x4887, false}, // EXT.W
    {0x4890, 0x4897, false}, {0x48A0, 0x48BF, false},  // MOVEM.W to memory
    {0x48C0, 0x48C7, false}, // EXT.L
    {0x48D0, 0x48D7, false}, {0x48E0, 0x48FF, false},  // MOVEM.L to memory
    {0x4A00, 0x4AFF, true},  // TST, TAS
    {0x4C90, 0x4C9F, false}, {0x4CA8, 0x4CBF, false},  // MOVEM.W to registers
    {0x4CD0, 0x4CDF, false}, {0x4CE8, 0x4CFF, false},  // MOVEM.L to registers
    {0x4E40, 0x4E77, false}, // TRAP, LINK, UNLK, MOVE USP, RESET ... RTR
    {0x4E90, 0x4E97, false}, {0x4EA8, 0x4EBF, false},  // JSR
    {0x4ED0, 0x4ED7, false}, {0x4EE8, 0x4EFF, false},  // JMP
};

inline bool in_ranges(unsigned op, const Range* r, const Range* end) {
    for (; r != end; ++r)
        if (op >= r->first && op <= r->last && !(r->no_an && ((op >> 3) & 7) == 1)) return true;
    return false;
}

inline bool is_family_opcode(unsigned op) {
    const unsigned line = op >> 12, mode = (op >> 3) & 7;
    switch (line) {
        case 1: case 2: case 3: {
            const bool byte = line == 1;
            const unsigned dst_mode = (op >> 6) & 7, dst_reg = (op >> 9) & 7;
            if (dst_mode == 7 && dst_reg > 1) return false;
            if (byte && (dst_mode == 1 || mode == 1)) return false;
            return true;
        }
        case 4: {
            for (unsigned r = 0; r < 8; ++r) {
                const unsigned chk = 0x4180 + 0x200 * r, lea = 0x41C0 + 0x200 * r;
                if (op >= chk && op <= chk + 0x3F) return mode != 1;
                if (op >= lea && op <= lea + 0x3F) return mode == 2 || mode >= 5;
            }
            return in_ranges(op, std::begin(LINE4), std::end(LINE4));
        }
        case 5: return ((op >> 6) & 3) == 3;
        case 6: return true;
        case 7: return !(op & 0x100);
        case 0xC: {
            const unsigned bits8_3 = (op >> 3) & 0x3F;
            return bits8_3 == 0x28 || bits8_3 == 0x29 || bits8_3 == 0x31;
        }
        default: return false;
    }
}

// Slots whose whole assignment belongs to this family (others fill NBCD in
// line 4, ADDQ/SUBQ in line 5, and line C but EXG).
inline bool family_decides(unsigned slot) {
    const unsigned op = slot << 3, line = op >> 12;
    if (line >= 1 && line <= 3) return true;
    if (line == 4) return !(op >= 0x4800 && op <= 0x483F);
    if (line == 5) return ((op >> 6) & 3) == 3;
    if (line == 6 || line == 7) return true;
    if (line == 0xC) return is_family_opcode(op);
    return false;
}

}  // namespace move_control_opcodes

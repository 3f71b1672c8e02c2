// The slots the arithmetic handlers fill, checked against the encodings as
// published: every slot of these instructions has its handler in the table,
// and the encodings that are no instruction hold op_illegal.
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "core/cpu.h"
#include "cpu/arithmetic/entries.h"

namespace {

template <unsigned... S>
constexpr std::array<OpcodeHandler, 8192> arithmetic_entries(std::integer_sequence<unsigned, S...>) {
    return {arithmetic_entry<S>()...};
}
constexpr std::array<OpcodeHandler, 8192> ENTRIES = arithmetic_entries(std::make_integer_sequence<unsigned, 8192>{});

struct Range {
    unsigned first, last;  // opcodes, inclusive
    unsigned repeat;       // copies at first + k * 0x200 for k < repeat
};

// The arithmetic instructions' opcodes.
const std::vector<Range> ARITHMETIC = {
    // ADD, ADDA, ADDX and SUB, SUBA, SUBX: the whole line but the byte An source.
    {0xD000, 0xD007, 8}, {0xD010, 0xD1FF, 8}, {0x9000, 0x9007, 8}, {0x9010, 0x91FF, 8},
    // CMP (.B without An), CMPA.W, CMPM, CMPA.L.
    {0xB000, 0xB007, 8}, {0xB010, 0xB0FF, 8}, {0xB108, 0xB10F, 8}, {0xB148, 0xB14F, 8},
    {0xB188, 0xB18F, 8}, {0xB1C0, 0xB1FF, 8},
    // ADDI, SUBI, CMPI: sizes 0-2, no An destination.
    {0x0600, 0x0607, 1}, {0x0610, 0x0647, 1}, {0x0650, 0x0687, 1}, {0x0690, 0x06BF, 1},
    {0x0400, 0x0407, 1}, {0x0410, 0x0447, 1}, {0x0450, 0x0487, 1}, {0x0490, 0x04BF, 1},
    {0x0C00, 0x0C07, 1}, {0x0C10, 0x0C47, 1}, {0x0C50, 0x0C87, 1}, {0x0C90, 0x0CBF, 1},
    // ADDQ and SUBQ for each quick field: no byte An destination.
    {0x5000, 0x5007, 8}, {0x5010, 0x50BF, 8}, {0x5100, 0x5107, 8}, {0x5110, 0x51BF, 8},
    // DIVU, SBCD, DIVS; MULU, ABCD, MULS.
    {0x80C0, 0x80C7, 8}, {0x80D0, 0x80FF, 8}, {0x8100, 0x810F, 8}, {0x81C0, 0x81C7, 8}, {0x81D0, 0x81FF, 8},
    {0xC0C0, 0xC0C7, 8}, {0xC0D0, 0xC0FF, 8}, {0xC100, 0xC10F, 8}, {0xC1C0, 0xC1C7, 8}, {0xC1D0, 0xC1FF, 8},
    // NBCD.
    {0x4800, 0x4807, 1}, {0x4810, 0x483F, 1},
};

// Encodings in these families' space that are no 68000 instruction.
const std::vector<Range> ILLEGAL = {
    {0xD008, 0xD00F, 8}, {0x9008, 0x900F, 8}, {0xB008, 0xB00F, 8},            // byte An source
    {0x0608, 0x060F, 1}, {0x0648, 0x064F, 1}, {0x0688, 0x068F, 1}, {0x06C0, 0x06FF, 1},  // ADDI
    {0x0408, 0x040F, 1}, {0x0448, 0x044F, 1}, {0x0488, 0x048F, 1}, {0x04C0, 0x04FF, 1},  // SUBI
    {0x0C08, 0x0C0F, 1}, {0x0C48, 0x0C4F, 1}, {0x0C88, 0x0C8F, 1}, {0x0CC0, 0x0CFF, 1},  // CMPI
    {0x5008, 0x500F, 8}, {0x5108, 0x510F, 8},                                  // ADDQ.B, SUBQ.B to An
    {0x80C8, 0x80CF, 8}, {0x81C8, 0x81CF, 8}, {0xC0C8, 0xC0CF, 8}, {0xC1C8, 0xC1CF, 8},  // An divisor, factor
    {0x4808, 0x480F, 1},                                                       // NBCD An
};

std::array<bool, 8192> slots_of(const std::vector<Range>& ranges) {
    std::array<bool, 8192> in{};
    for (const Range& r : ranges)
        for (unsigned k = 0; k < r.repeat; ++k)
            for (unsigned op = r.first; op <= r.last; ++op) in[(op + k * 0x200) >> 3] = true;
    return in;
}

}  // namespace

TEST(ArithmeticCensus, HandlersFillExactlyTheInstructionsSlots) {
    const auto expected = slots_of(ARITHMETIC);
    int handlers = 0;
    for (unsigned slot = 0; slot < 8192; ++slot) {
        EXPECT_EQ(ENTRIES[slot] != nullptr, expected[slot]) << std::hex << "opcode " << (slot << 3);
        if (ENTRIES[slot]) {
            ++handlers;
            EXPECT_EQ(opcode_table[slot], ENTRIES[slot]) << std::hex << "opcode " << (slot << 3);
            EXPECT_NE(opcode_table[slot], op_illegal);
        }
    }
    // 504 + 504 (lines D, 9), 336 (B), 63 (immediates), 368 (quick), 128 + 128 (lines 8, C), 7 (NBCD).
    EXPECT_EQ(handlers, 2038);
}

TEST(ArithmeticCensus, NonInstructionsHoldOpIllegal) {
    const auto illegal = slots_of(ILLEGAL);
    int count = 0;
    for (unsigned slot = 0; slot < 8192; ++slot) {
        if (!illegal[slot]) continue;
        ++count;
        EXPECT_EQ(opcode_table[slot], op_illegal) << std::hex << "opcode " << (slot << 3);
    }
    EXPECT_EQ(count, 24 + 33 + 16 + 32 + 1);
}

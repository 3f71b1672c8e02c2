// Which slots the logic, shift and bit-operation family claims, and that the
// opcode table holds its handlers there.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>

#include "cpu/logic_shift_bit/entries.h"
#include "cpu/opcode_table.h"
#include "logic_fixture.h"

namespace {

template <unsigned... S>
std::array<OpcodeHandler, sizeof...(S)> family_entries(std::integer_sequence<unsigned, S...>) {
    return {logic_shift_bit_entry<S>()...};
}
const std::array<OpcodeHandler, SLOT_COUNT>& family_table() {
    static const auto table = family_entries(std::make_integer_sequence<unsigned, SLOT_COUNT>{});
    return table;
}

TEST(LogicShiftBitCensus, SlotsPerLine) {
    int claimed[16] = {};
    std::set<OpcodeHandler> distinct;
    for (unsigned slot = 0; slot < SLOT_COUNT; ++slot) {
        const OpcodeHandler h = family_table()[slot];
        EXPECT_EQ(h != nullptr, is_logic_shift_bit_slot(slot)) << "slot " << slot;
        if (!h) continue;
        claimed[slot >> 9]++;
        distinct.insert(h);
        EXPECT_EQ(opcode_table[slot], h) << "slot " << slot;
    }
    // Line 0: ORI, ANDI, EORI 21 each, 256 dynamic bit operations and MOVEP,
    // 28 static bit operations. Lines 8 and C: 39 per register. Line B: 21
    // per register. Line E: 384 register and 48 memory shifts.
    const int expected[16] = {347, 0, 0, 0, 0, 0, 0, 0, 312, 0, 0, 168, 312, 0, 432, 0};
    for (int line = 0; line < 16; ++line) EXPECT_EQ(claimed[line], expected[line]) << "line " << line;
    EXPECT_EQ(distinct.size(), 347u + 312 + 168 + 312 + 432);  // one handler per slot
}

TEST(LogicShiftBitCensus, LineEIllegalSlotsAreTheBitFieldEncodingsAndDnAnMemoryShifts) {
    int illegal = 0;
    for (unsigned opcode = 0xE000; opcode < 0xF000; opcode += 8) {
        const bool size3 = ((opcode >> 6) & 3) == 3;
        const bool want_illegal = size3 && ((opcode & 0x0800) || ((opcode >> 3) & 7) < 2);
        EXPECT_EQ(opcode_table[opcode >> 3] == op_illegal, want_illegal) << std::hex << opcode;
        illegal += want_illegal;
    }
    EXPECT_EQ(illegal, 80);
}

TEST(LogicShiftBitCensus, SpotChecks) {
    // Handlers by mnemonic.
    EXPECT_EQ(opcode_table[0xE001 >> 3], &op_asr<(0xE001 >> 3)>);
    EXPECT_EQ(opcode_table[0xE76A >> 3], &op_lsl<(0xE76A >> 3)>);
    EXPECT_EQ(opcode_table[0xE290 >> 3], &op_roxr<(0xE290 >> 3)>);
    EXPECT_EQ(opcode_table[0xE0D0 >> 3], &op_asr<(0xE0D0 >> 3)>);
    EXPECT_EQ(opcode_table[0xE7F8 >> 3], &op_rol<(0xE7F8 >> 3)>);
    EXPECT_EQ(opcode_table[0xE5E0 >> 3], &op_roxl<(0xE5E0 >> 3)>);
    EXPECT_EQ(opcode_table[0x0300 >> 3], &op_btst<(0x0300 >> 3)>);
    EXPECT_EQ(opcode_table[0x03D0 >> 3], &op_bset<(0x03D0 >> 3)>);
    EXPECT_EQ(opcode_table[0x0882 >> 3], &op_bclr<(0x0882 >> 3)>);
    EXPECT_EQ(opcode_table[0x0F78 >> 3], &op_bchg<(0x0F78 >> 3)>);
    EXPECT_EQ(opcode_table[0x0108 >> 3], &op_movep<(0x0108 >> 3)>);
    EXPECT_EQ(opcode_table[0x0FC8 >> 3], &op_movep<(0x0FC8 >> 3)>);
    EXPECT_EQ(opcode_table[0x003C >> 3], &op_ori<(0x003C >> 3)>);
    EXPECT_EQ(opcode_table[0x027C >> 3], &op_andi<(0x027C >> 3)>);
    EXPECT_EQ(opcode_table[0x0A80 >> 3], &op_eori<(0x0A80 >> 3)>);
    EXPECT_EQ(opcode_table[0xC001 >> 3], &op_and<(0xC001 >> 3)>);
    EXPECT_EQ(opcode_table[0xCF90 >> 3], &op_and<(0xCF90 >> 3)>);
    EXPECT_EQ(opcode_table[0x8041 >> 3], &op_or<(0x8041 >> 3)>);
    EXPECT_EQ(opcode_table[0xB300 >> 3], &op_eor<(0xB300 >> 3)>);
    // Encodings this family leaves to op_illegal.
    for (unsigned opcode : {0xC048u, 0x8088u, 0x0008u, 0x0248u, 0x0A88u, 0x00C0u, 0x00F8u, 0x02C0u, 0x0AF8u, 0x0808u,
                            0x0848u, 0x0888u, 0x08C8u, 0xE0C0u, 0xE1C8u, 0xE8D0u, 0xEFF8u})
        EXPECT_EQ(opcode_table[opcode >> 3], op_illegal) << std::hex << opcode;
    // Other families' slots: ABCD, EXG, SBCD, CMPM, CMP, CMPA, MULU, MULS, DIVU, DIVS, SUBI, CMPI, ADDI.
    for (unsigned opcode : {0xC100u, 0xC108u, 0xC140u, 0xC148u, 0xC188u, 0x8100u, 0x8108u, 0xB108u, 0xB148u, 0xB188u,
                            0xB000u, 0xB0C0u, 0xB1C0u, 0xC0C0u, 0xC1C0u, 0x80C0u, 0x81C0u, 0x0400u, 0x0C00u, 0x0600u})
        EXPECT_FALSE(is_logic_shift_bit_slot(opcode >> 3)) << std::hex << opcode;
}

}  // namespace

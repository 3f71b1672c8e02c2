/*
 * Checks the opcode dispatch table, which holds one handler for every eight opcodes and is indexed
 * by opcode >> 3. One test counts shared and distinct handlers over the 8192 slots. The other runs
 * one line A and one line F opcode and reads the exception frame back from RAM.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/cpu.h"
#include "core/memory.h"
#include "support/test_support.h"

// op_illegal slots per opcode line (bits 15-12): 1,098 in all.
static const int expected_illegal_per_line[16] = {
    102, 162, 48, 48, 242, 16, 0, 256, 72, 8, 0, 8, 48, 8, 80, 0,
};

TEST(OpcodeTable, CensusOfSlots) {
    int illegal[16] = {}, line_a = 0, line_f = 0;
    for (unsigned slot = 0; slot < 8192; ++slot) {
        ASSERT_NE(opcode_table[slot], nullptr) << "slot " << slot;
        // A slot is the opcode without its low three bits, so slot >> 9 is bits 15-12 and each
        // line owns 512 slots.
        if (opcode_table[slot] == op_illegal) illegal[slot >> 9]++;
        if (opcode_table[slot] == op_line_a) line_a++;
        if (opcode_table[slot] == op_line_f) line_f++;
    }
    EXPECT_EQ(line_a, 512);
    EXPECT_EQ(line_f, 512);
    std::set<OpcodeHandler> distinct(opcode_table.begin(), opcode_table.end());
    EXPECT_EQ(distinct.size(), 5344u);
    for (int line = 0; line < 16; ++line) EXPECT_EQ(illegal[line], expected_illegal_per_line[line]) << "line " << line;
}

TEST(OpcodeTable, LineAAndLineFStackTheOpcodeAddress) {
    for (auto [opcode, vector] : {std::pair{0xA123u, 10u}, std::pair{0xF00Fu, 11u}}) {
        test_machine_reset();
        cpu.a[7] = 0x8000;
        put_ram_long(4 * vector, 0x4000 + vector);
        cpu.pc = 0x1000;
        put_ram_words(0x1000, {static_cast<uint16_t>(opcode)});
        EXPECT_EQ(step_instruction(), 0);
        EXPECT_EQ(cpu.pc, 0x4000 + vector);
        EXPECT_EQ(cpu.a[7], 0x8000u - 6);
        EXPECT_EQ(ram_long(0x8000 - 4), 0x1000u);
        EXPECT_EQ(ram_word(0x8000 - 6), 0x2700u);
    }
}

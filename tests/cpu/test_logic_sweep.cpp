// Every opcode of the logic, shift and bit-operation slots on random register
// and memory state. Run under the sanitizers this shows that no handler reads
// or writes outside the emulated buffers or shifts out of range; here it
// checks that the flags stay 0 or 1 and that the handlers keep to their part
// of the CPU record.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "cpu/logic_shift_bit/entries.h"
#include "cpu/opcode_table.h"
#include "logic_fixture.h"

using namespace logic_test;

namespace {

bool is_status_register_form(uint32_t opcode) { return opcode == 0x007C || opcode == 0x027C || opcode == 0x0A7C; }

TEST(LogicShiftBitSweep, EveryOpcodeOnRandomState) {
    std::mt19937 random(20240611);
    reset_machine();
    for (uint32_t a = 0; a < RAM_SIZE + RAM_SPILL; a += 2) host_store16(ram_buffer + a, static_cast<uint16_t>(random()));
    for (uint32_t a = 0; a < HIGH_SIZE; a += 2) host_store16(rom_buffer + a, static_cast<uint16_t>(random()));
    const std::vector<uint8_t> rom_before(rom_buffer, rom_buffer + HIGH_SIZE + HIGH_PAD);
    int opcodes = 0;
    for (unsigned slot = 0; slot < SLOT_COUNT; ++slot) {
        if (!is_logic_shift_bit_slot(slot)) continue;
        for (uint32_t low = 0; low < 8; ++low) {
            const uint32_t opcode = slot << 3 | low;
            ++opcodes;
            for (int round = 0; round < 4; ++round) {
                randomize_cpu_for_sweep(random, opcode);

                const int mask_before = int_mask;
                const uint32_t prefetch = opcode | uint32_t{ram_word(cpu.pc + 2)} << 16;
                const int cycles = step_instruction();

                SCOPED_TRACE(::testing::Message() << std::hex << "opcode " << opcode << " round " << round);
                ASSERT_LE(cpu.z | cpu.n | cpu.v | cpu.c | cpu.x | cpu.s | cpu.t, 1);
                ASSERT_EQ(cpu.pad, 0);
                ASSERT_EQ(cpu.prefetch, prefetch);
                ASSERT_TRUE(cycles >= 0 && cycles <= 136 && cycles % 4 == 0) << cycles;
                if (!is_status_register_form(opcode)) {
                    ASSERT_EQ(int_mask, mask_before);
                }
                ASSERT_TRUE(int_mask >= 0 && int_mask <= 7);
            }
        }
    }
    EXPECT_EQ(opcodes, 8 * (347 + 312 + 168 + 312 + 432));
    EXPECT_EQ(std::memcmp(rom_before.data(), rom_buffer, HIGH_SIZE + HIGH_PAD), 0);
}

}  // namespace

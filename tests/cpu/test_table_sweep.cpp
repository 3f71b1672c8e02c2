// Every one of the 65,536 opcodes through opcode_table on random register and
// memory state. Under the sanitizers this shows that no handler reads or
// writes outside the emulated buffers or computes out of range; here it checks
// that the flags stay 0 or 1 and the record's fixed parts stay intact.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/io.h"
#include "core/memory.h"
#include "core/rom.h"
#include "support/test_support.h"

namespace {

TEST(OpcodeTableSweep, EveryOpcodeOnRandomState) {
    std::mt19937 random(6800);
    test_machine_reset();
    reset_io_chips();
    for (uint32_t a = 0; a < RAM_SIZE + RAM_SPILL; a += 2) host_store16(ram_buffer + a, static_cast<uint16_t>(random()));
    for (uint32_t a = 0; a < HIGH_SIZE; a += 2) host_store16(rom_buffer + a, static_cast<uint16_t>(random()));
    const std::vector<uint8_t> rom_before(rom_buffer, rom_buffer + HIGH_SIZE + HIGH_PAD);
    for (uint32_t opcode = 0; opcode < 0x10000; ++opcode) {
        for (int round = 0; round < 2; ++round) {
            randomize_cpu_for_sweep(random, opcode);

            const int cycles = step_instruction();

            SCOPED_TRACE(::testing::Message() << std::hex << "opcode " << opcode << " round " << round);
            ASSERT_LE(cpu.z | cpu.n | cpu.v | cpu.c | cpu.x | cpu.s | cpu.t, 1);
            ASSERT_EQ(cpu.pad, 0);
            ASSERT_LE(cpu.attention, 1u);
            ASSERT_TRUE(int_mask >= 0 && int_mask <= 7);
            ASSERT_TRUE(cycles >= 0 && cycles <= 200) << cycles;
        }
    }
    EXPECT_EQ(std::memcmp(rom_before.data(), rom_buffer, HIGH_SIZE + HIGH_PAD), 0);
}

}  // namespace

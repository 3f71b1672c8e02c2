// An assembled program of move and control instructions, run from RAM
// through opcode_table one instruction at a time.
#include <gtest/gtest.h>

#include "core/cpu.h"
#include "core/memory.h"
#include "support/test_support.h"

namespace {

constexpr uint32_t LOAD = 0x2000;
constexpr uint32_t SSP = 0x8000;
constexpr uint32_t UNEXPECTED = 0x7F00;  // every vector the program does not set: a STOP there

TEST(MoveControlProgram, RunsToItsStopWithTheExpectedResults) {
    test_machine_reset();
    const auto program = load_program("movectl_program");
    put_ram_bytes(LOAD, program);
    for (uint32_t v = 2; v < 64; ++v) put_ram_long(4 * v, UNEXPECTED);
    put_ram_words(UNEXPECTED, {0x4E72, 0x2700});
    cpu.a[7] = SSP;
    cpu.a[6] = 0xA6A6A6A6;
    cpu.pc = LOAD;

    int steps = 0;
    while (run_state != RUN_STATE_STOPPED && steps < 10000) {
        step_instruction();
        ++steps;
    }
    ASSERT_EQ(run_state, RUN_STATE_STOPPED);
    const uint32_t end = LOAD + static_cast<uint32_t>(program.size());
    ASSERT_EQ(cpu.pc, end) << "stopped elsewhere than at the program's end";

    const uint32_t fib[] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ram_long(0x3000 + 4 * i), fib[i]) << i;
    EXPECT_EQ(ram_long(0x3028), 0xFF00FF00u);  // SMI, SEQ after TST; SCS after NEG; SPL after NOT
    EXPECT_EQ(ram_long(0x302C), 0x000000FAu);
    EXPECT_EQ(ram_long(0x3030), 0xFFFA0000u);  // EXT.W, SWAP
    EXPECT_EQ(ram_long(0x3034), 55u);          // EXG with the last fib(n)
    EXPECT_EQ(ram_long(0x3038), 0xFFFA0000u);
    EXPECT_EQ(ram_long(0x303C), 0x1234u);      // PEA, popped
    EXPECT_EQ(ram_long(0x3040), 0xFFFF0000u);  // after RTR with X Z C
    const uint32_t after_trap = ram_long(0x304E);
    EXPECT_GT(after_trap, LOAD);
    EXPECT_LT(after_trap, end);
    EXPECT_EQ(ram_long(0x3044), after_trap);   // TRAP stacks the next instruction
    EXPECT_EQ(ram_word(0x3048), 0x2710u);
    EXPECT_EQ(ram_long(0x304A), 0x5678EDCBu);  // SWAP and NOT.W in the handler, back through RTE
    EXPECT_EQ(ram_word(0x3052), 0xC4C4u);      // the failing CHK's handler
    EXPECT_EQ(ram_word(0x3054), 0x4321u);
    EXPECT_EQ(ram_word(0x3056), 0x0000u);      // MOVE from SR in user mode
    EXPECT_EQ(ram_long(0x3058), 0x5FFCu);      // user stack inside BSR
    EXPECT_EQ(ram_word(0x305C), 0x0000u);      // TRAP #1 from user mode stacks S = 0
    EXPECT_EQ(ram_long(0x305E), 0x6000u);

    // Registers saved by MOVEM and the frame pointer survive the calls; stacks balance.
    EXPECT_EQ(cpu.d[1], 0x11u);
    EXPECT_EQ(cpu.d[2], 0x22u);
    EXPECT_EQ(cpu.a[6], 0xA6A6A6A6u);
    EXPECT_EQ(cpu.d[7], 0xFFFFu);
    EXPECT_EQ(cpu.a[7], SSP - 6);
    EXPECT_EQ(cpu.saved_usp, 0x6000u);
    EXPECT_EQ(cpu_get_sr(), 0x2700);
}

}  // namespace

// Every opcode of the move and control family on random state: run under the
// sanitizers, the handlers must stay inside the emulated buffers, and every
// flag byte must stay 0 or 1.
#include <gtest/gtest.h>

#include <random>

#include "core/cpu.h"
#include "core/memory.h"
#include "core/rom.h"
#include "move_control_opcodes.h"
#include "support/test_support.h"

namespace {

// Values near the edges of the buffers and of 32-bit arithmetic.
constexpr uint32_t EDGES[] = {0,          1,          2,          0x7FF,      0x800,      0x000FFFF0, 0x000FFFFC,
                              0x000FFFFD, 0x000FFFFE, 0x000FFFFF, 0x00100000, 0x00DFFFFE, 0x00E00000, 0x00FF7FFE,
                              0x00FF8000, 0x00FFFFF0, 0x00FFFFFE, 0x00FFFFFF, 0x01000000, 0x7FFFFFFF, 0x80000000,
                              0xFFFFFFFE, 0xFFFFFFFF, 0xFFFF8000};

// Draws registers, flags and memory from one generator with a fixed seed, so a rerun of the same
// build meets the same states in the same order. Adding or removing a draw shifts the states that
// follow it.
class Sweep {
public:
    uint32_t value() {
        switch (rng() % 4) {
            // Lands within 2 of an edge on either side and wraps in 32 bits: edge 0 with offset 0
            // gives 0xFFFFFFFE.
            case 0: return EDGES[rng() % std::size(EDGES)] + (rng() % 5) - 2;
            case 1: return rng() % RAM_SIZE;
            default: return static_cast<uint32_t>(rng());
        }
    }
    uint8_t bit() { return static_cast<uint8_t>(rng() & 1); }

    void randomise_memory() {
        for (uint32_t i = 0; i < RAM_SIZE + RAM_SPILL; ++i) ram_buffer[i] = static_cast<uint8_t>(rng());
        // Touches one byte in 97, which keeps the refill cheap; the odd stride reaches even and
        // odd offsets alike.
        for (uint32_t i = 0; i < HIGH_SIZE + HIGH_PAD; i += 97) rom_buffer[i] = static_cast<uint8_t>(rng());
    }

    void randomise_cpu(uint16_t opcode) {
        for (auto& r : cpu.regs) r = value();
        cpu.z = bit();
        cpu.n = bit();
        cpu.v = bit();
        cpu.c = bit();
        cpu.x = bit();
        cpu.t = bit();
        cpu.s = bit();
        cpu.pad = 0;
        // The opcode sits in the low half and a random next word in the high half, so extension
        // words taken from prefetch are arbitrary too.
        cpu.prefetch = opcode | (static_cast<uint32_t>(rng()) & 0xFFFF) << 16;
        cpu.pc = value();
        cpu.saved_usp = value();
        cpu.saved_ssp = value();
        cpu.attention = 0;
        int_mask = static_cast<int>(rng() % 8);
        run_state = RUN_STATE_RUNNING;
        exception_taken = 0;
        last_fault_address = value();
        vbr = 0;
    }

    std::mt19937 rng{0x68000};
};

// An ASSERT here leaves only this helper, so the caller has to test HasFatalFailure() to stop the
// sweep.
void expect_sane_state(uint16_t opcode, int cycles) {
    const uint8_t bytes[] = {cpu.z, cpu.n, cpu.v, cpu.c, cpu.x, cpu.t, cpu.s};
    for (uint8_t b : bytes) ASSERT_LE(b, 1) << std::hex << "opcode " << opcode;
    ASSERT_EQ(cpu.pad, 0) << std::hex << "opcode " << opcode;
    ASSERT_GE(int_mask, 0);
    ASSERT_LE(int_mask, 7);
    ASSERT_GE(cycles, 0) << std::hex << "opcode " << opcode;
    ASSERT_LE(cycles, 200) << std::hex << "opcode " << opcode;
}

TEST(MoveControlSweep, EveryOpcodeOnRandomState) {
    test_machine_reset();
    Sweep sweep;
    sweep.randomise_memory();
    long runs = 0;
    // A slot is the opcode without its low three bits, hence 65536 / 8 = 8192 of them. The filters
    // look at the slot alone, so its eight opcodes are run or skipped together.
    for (unsigned slot = 0; slot < 8192; ++slot) {
        if (!move_control_opcodes::family_decides(slot) || !move_control_opcodes::is_family_opcode(slot << 3))
            continue;
        for (unsigned low = 0; low < 8; ++low) {
            const auto opcode = static_cast<uint16_t>(slot << 3 | low);
            for (int k = 0; k < 24; ++k) {
                sweep.randomise_cpu(opcode);
                // The loop's arguments are garbage here too: handlers must not use them.
                const int cycles = opcode_table[slot](&cpu, static_cast<uint32_t>(sweep.rng()),
                                                      static_cast<uint32_t>(sweep.rng()), cpu.pc ^ 0x5555);
                expect_sane_state(opcode, cycles);
                if (HasFatalFailure()) return;
                ++runs;
            }
        }
        // Handlers write anywhere in RAM; keep some randomness in it.
        if (slot % 512 == 0) sweep.randomise_memory();
    }
    // Guards against filters that skip too much: a slot adds 8 * 24 = 192 runs, so at least 2084
    // slots must pass.
    EXPECT_GT(runs, 400000);
}

}  // namespace

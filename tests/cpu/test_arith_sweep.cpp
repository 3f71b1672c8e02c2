// Every opcode of the arithmetic slots, all eight values of bits 2-0, on
// random registers and memory. Under the sanitizer build any access outside
// the emulated buffers fails the run; here the flag bytes must stay 0 or 1
// and nothing but the CPU record and memory may change.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <utility>

#include "arith_harness.h"
#include "cpu/arithmetic/entries.h"

using namespace arith_test;

namespace {

template <unsigned... S>
constexpr std::array<OpcodeHandler, 8192> arithmetic_entries(std::integer_sequence<unsigned, S...>) {
    return {arithmetic_entry<S>()...};
}
constexpr std::array<OpcodeHandler, 8192> ENTRIES = arithmetic_entries(std::make_integer_sequence<unsigned, 8192>{});

// An address register value: mostly inside RAM (so that operands hit
// memory), sometimes anywhere in the 32-bit space.
uint32_t random_address(std::mt19937_64& rng) {
    switch (rng() % 4) {
        case 0: return static_cast<uint32_t>(rng());
        case 1: return 0xFFFFFFFF - static_cast<uint32_t>(rng() % 64);  // wraps through zero
        case 2: return RAM_SIZE - static_cast<uint32_t>(rng() % 64);     // the end of RAM
        default: return static_cast<uint32_t>(rng() % RAM_SIZE);
    }
}

void randomise_cpu(std::mt19937_64& rng) {
    for (auto& d : cpu.d) d = static_cast<uint32_t>(rng());
    for (auto& a : cpu.a) a = random_address(rng);
    cpu.s = static_cast<uint8_t>(rng() & 1);
    cpu.saved_usp = random_address(rng);
    cpu.saved_ssp = random_address(rng);
    cpu_set_ccr(static_cast<uint32_t>(rng()));
    run_state = RUN_STATE_RUNNING;
}

}  // namespace

TEST(ArithmeticSweep, EveryOpcodeOnRandomStateKeepsFlagsAndStaysInItsBuffers) {
    std::mt19937_64 rng(0x5EED);
    test_machine_reset();
    for (uint32_t i = 0; i < RAM_SIZE; i += 8) {
        const uint64_t r = rng();
        for (int k = 0; k < 8; ++k) ram_buffer[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
    for (uint32_t i = 0; i < HIGH_SIZE; i += 4096) rom_buffer[i] = static_cast<uint8_t>(rng());
    const int mask_before = int_mask;
    const uint32_t vbr_before = vbr;
    int runs = 0;
    for (unsigned slot = 0; slot < 8192; ++slot) {
        if (!ENTRIES[slot]) continue;
        for (unsigned low = 0; low < 8; ++low) {
            for (int round = 0; round < 4; ++round) {
                const uint16_t opcode = static_cast<uint16_t>(slot << 3 | low);
                randomise_cpu(rng);
                // Code in RAM or, now and then, in the high area where writes are ignored.
                const uint32_t pc = (round == 3) ? HIGH_START + 2 * static_cast<uint32_t>(rng() % (HIGH_SIZE / 2 - 8))
                                                 : 2 * static_cast<uint32_t>(rng() % (RAM_SIZE / 2 - 8));
                if (pc < RAM_SIZE) {
                    std::vector<uint16_t> words{opcode};
                    for (int w = 0; w < 4; ++w) words.push_back(static_cast<uint16_t>(rng()));
                    put_ram_words(pc, words);
                } else {
                    host_store16(rom_buffer + (pc - HIGH_START), opcode);
                }
                cpu.pc = pc;
                const int cycles = step_instruction();
                ++runs;
                ASSERT_GE(cycles, 0) << std::hex << opcode;
                ASSERT_TRUE(flag_bytes_are_bits()) << std::hex << "opcode " << opcode;
                ASSERT_LE(cpu.s, 1) << std::hex << opcode;
                ASSERT_LE(cpu.t, 1) << std::hex << opcode;
                ASSERT_EQ(int_mask, mask_before) << std::hex << opcode;
                ASSERT_EQ(vbr, vbr_before) << std::hex << opcode;
            }
        }
    }
    EXPECT_EQ(runs, 2038 * 8 * 4);
}

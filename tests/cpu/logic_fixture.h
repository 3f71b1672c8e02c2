// Shared set-up for the logic, shift, bit-operation and MOVEP tests: an
// instruction placed at CODE, vectors pointing at known addresses and a
// supervisor stack, so that exceptions can be checked by what they stacked.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/cpu.h"
#include "core/memory.h"
#include "core/rom.h"
#include "support/test_support.h"

namespace logic_test {

constexpr uint32_t CODE = 0x1000;
constexpr uint32_t SUPERVISOR_STACK = 0x8000;
constexpr uint32_t USER_STACK = 0x9000;
constexpr uint32_t DATA = 0x3000;  // where address registers point by default
constexpr uint32_t BUS_ERROR_HANDLER = 0x5000;
constexpr uint32_t ADDRESS_ERROR_HANDLER = 0x5100;
constexpr uint32_t ILLEGAL_HANDLER = 0x5200;
constexpr uint32_t PRIVILEGE_HANDLER = 0x5300;

// The CPU as after a reset, supervisor stack and vectors in place; memory kept.
inline void reset_registers() {
    cpu = CpuState{};
    cpu.s = 1;
    int_mask = 7;
    run_state = RUN_STATE_RUNNING;
    exception_taken = 0;
    vbr = 0;
    last_fault_address = 0x12345678;
    put_ram_long(4 * VECTOR_BUS_ERROR, BUS_ERROR_HANDLER);
    put_ram_long(4 * VECTOR_ADDRESS_ERROR, ADDRESS_ERROR_HANDLER);
    put_ram_long(4 * VECTOR_ILLEGAL, ILLEGAL_HANDLER);
    put_ram_long(4 * VECTOR_PRIVILEGE, PRIVILEGE_HANDLER);
    cpu.a[7] = SUPERVISOR_STACK;
    cpu.saved_ssp = SUPERVISOR_STACK;
    cpu.saved_usp = USER_STACK;
    cpu.pc = CODE;
}

// Zeroed memory and the CPU as above.
inline void reset_machine() {
    test_machine_reset();
    reset_registers();
}

// Switches to user mode the way the status register would.
inline void enter_user_mode() {
    cpu.saved_ssp = SUPERVISOR_STACK;
    cpu.a[7] = USER_STACK;
    cpu.s = 0;
}

// Places the instruction at CODE and runs it; returns its cycles.
inline int run(const std::vector<uint16_t>& words) {
    put_ram_words(CODE, words);
    cpu.pc = CODE;
    return step_instruction();
}

inline uint32_t stacked_pc() { return ram_long(cpu.a[7] + 2); }
inline uint16_t stacked_sr() { return ram_word(cpu.a[7]); }
inline uint8_t ram_byte(uint32_t address) { return ram_buffer[address ^ 1]; }
inline void put_ram_byte(uint32_t address, uint8_t value) { ram_buffer[address ^ 1] = value; }

struct Flags {
    int x, n, z, v, c;
};
inline void set_flags(Flags f) {
    cpu.x = static_cast<uint8_t>(f.x);
    cpu.n = static_cast<uint8_t>(f.n);
    cpu.z = static_cast<uint8_t>(f.z);
    cpu.v = static_cast<uint8_t>(f.v);
    cpu.c = static_cast<uint8_t>(f.c);
}
inline Flags flags() { return {cpu.x, cpu.n, cpu.z, cpu.v, cpu.c}; }
inline bool operator==(Flags a, Flags b) {
    return a.x == b.x && a.n == b.n && a.z == b.z && a.v == b.v && a.c == b.c;
}
inline std::ostream& operator<<(std::ostream& os, Flags f) {
    return os << "X" << f.x << " N" << f.n << " Z" << f.z << " V" << f.v << " C" << f.c;
}

// Expects an illegal-instruction exception that stacked `stacked`.
inline void expect_illegal(uint32_t stacked) {
    EXPECT_EQ(cpu.pc, ILLEGAL_HANDLER);
    EXPECT_EQ(cpu.a[7], SUPERVISOR_STACK - 6);
    EXPECT_EQ(stacked_pc(), stacked);
}

// Effective addresses used by the mode tables: register 2 as the EA register,
// A2 = DATA, D3 = 0 as the index; PC-relative forms reach CODE + 0x100 or so.
struct Ea {
    const char* name;
    unsigned bits;  // opcode bits 5-0
    std::vector<uint16_t> ext;
};
inline const std::vector<Ea>& memory_modes() {
    static const std::vector<Ea> modes = {
        {"(A2)", 0x12, {}},
        {"(A2)+", 0x1A, {}},
        {"-(A2)", 0x22, {}},
        {"d16(A2)", 0x2A, {0x0010}},
        {"d8(A2,D3)", 0x32, {0x3010}},
        {"abs.w", 0x38, {static_cast<uint16_t>(DATA)}},
        {"abs.l", 0x39, {0x0000, static_cast<uint16_t>(DATA)}},
    };
    return modes;
}
inline const std::vector<Ea>& pc_relative_modes() {
    static const std::vector<Ea> modes = {
        {"d16(PC)", 0x3A, {0x0100}},
        {"d8(PC,D3)", 0x3B, {0x3040}},
    };
    return modes;
}

inline std::vector<uint16_t> concat(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs the opcode at CODE with a prefetch word that disagrees with the word in
// memory, to show which of the two a handler takes.
inline int run_with_prefetch(uint16_t opcode, uint16_t in_memory, uint16_t in_prefetch) {
    put_ram_words(CODE, {opcode, in_memory});
    cpu.pc = CODE + 2;
    cpu.prefetch = opcode | uint32_t{in_prefetch} << 16;
    return opcode_table[opcode >> 3](&cpu, 0, 0, 0);
}

}  // namespace logic_test

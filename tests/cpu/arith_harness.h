// Fixtures shared by the integer-arithmetic handler tests: a prepared machine,
// addressing-mode setups that place an operand at a known spot, and an
// independent 64-bit model of the add/subtract flags.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/cpu.h"
#include "core/memory.h"
#include "core/rom.h"
#include "support/test_support.h"

namespace arith_test {

constexpr uint32_t CODE = 0x1000;      // opcode address of the instruction under test
constexpr uint32_t STACK = 0x8000;     // supervisor stack
constexpr uint32_t OPERAND = 0x3000;   // where memory operands are placed
constexpr uint32_t ILLEGAL_TARGET = 0x5000;
constexpr uint32_t ADDRESS_ERROR_TARGET = 0x5100;
constexpr uint32_t ZERO_DIVIDE_TARGET = 0x5200;

inline void arith_reset() {
    test_machine_reset();
    cpu.a[7] = STACK;
    put_ram_long(4 * VECTOR_ILLEGAL, ILLEGAL_TARGET);
    put_ram_long(4 * VECTOR_ADDRESS_ERROR, ADDRESS_ERROR_TARGET);
    put_ram_long(4 * VECTOR_ZERO_DIVIDE, ZERO_DIVIDE_TARGET);
    cpu.pc = CODE;
}

// Places the words at CODE and runs the one instruction there.
inline int run_at_code(const std::vector<uint16_t>& words) {
    put_ram_words(CODE, words);
    cpu.pc = CODE;
    return step_instruction();
}

inline uint8_t ram_byte(uint32_t a) { return ram_buffer[a ^ 1]; }
inline void put_ram_byte(uint32_t a, uint8_t v) { ram_buffer[a ^ 1] = v; }

inline uint32_t size_mask(int size) { return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu; }
inline uint32_t size_code(int size) { return size == 1 ? 0 : size == 2 ? 1 : 2; }

inline void put_operand(uint32_t a, int size, uint32_t v) {
    if (size == 1)
        put_ram_byte(a, static_cast<uint8_t>(v));
    else if (size == 2)
        put_ram_words(a, {static_cast<uint16_t>(v)});
    else
        put_ram_long(a, v);
}
inline uint32_t get_operand(uint32_t a, int size) {
    return size == 1 ? ram_byte(a) : size == 2 ? ram_word(a) : ram_long(a);
}

// Immediate extension words of an operand of the size.
inline std::vector<uint16_t> immediate_words(int size, uint32_t v) {
    if (size == 4) return {static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v)};
    return {static_cast<uint16_t>(v & size_mask(size))};
}

inline bool flag_bytes_are_bits() {
    return cpu.z <= 1 && cpu.n <= 1 && cpu.v <= 1 && cpu.c <= 1 && cpu.x <= 1;
}

// ---- Addressing modes ----
enum Ea { EA_DN, EA_AN, EA_IND, EA_POSTINC, EA_PREDEC, EA_D16, EA_INDEX, EA_ABSW, EA_ABSL, EA_PCD16, EA_PCINDEX, EA_IMM, EA_COUNT };
inline const char* ea_name(int ea) {
    static const char* names[] = {"Dn", "An", "(An)", "(An)+", "-(An)", "d16(An)", "d8(An,Xn)",
                                  "abs.w", "abs.l", "d16(PC)", "d8(PC,Xn)", "#imm"};
    return names[ea];
}
inline bool ea_is_memory(int ea) { return ea != EA_DN && ea != EA_AN && ea != EA_IMM; }

// Opcode bits 5-0 for the mode; register 2 (D2, A2) in modes 0-6.
inline unsigned ea_bits(int ea) {
    static const unsigned bits[] = {0x02, 0x0A, 0x12, 0x1A, 0x22, 0x2A, 0x32, 0x38, 0x39, 0x3A, 0x3B, 0x3C};
    return bits[ea];
}

struct EaPlan {
    unsigned bits;               // opcode bits 5-0
    std::vector<uint16_t> ext;   // the operand's extension words
    uint32_t address;            // of a memory operand: OPERAND
    uint32_t a2_after;           // A2 once the instruction has run
};

// Prepares the registers (A2 base, D3 word index, A3 long index) so that the
// operand, of `size` bytes and holding `value`, lies at OPERAND for the memory
// modes, in D2 or A2 for the register modes, or in the extension words for
// #imm. ext_at is the address of the operand's first extension word.
inline EaPlan plan_ea(int ea, int size, uint32_t ext_at, uint32_t value) {
    EaPlan p{ea_bits(ea), {}, OPERAND, 0};
    const uint32_t step = size;
    switch (ea) {
        case EA_DN: cpu.d[2] = value; break;
        case EA_AN: cpu.a[2] = value; break;
        case EA_IND: cpu.a[2] = OPERAND; break;
        case EA_POSTINC: cpu.a[2] = OPERAND; break;
        case EA_PREDEC: cpu.a[2] = OPERAND + step; break;
        case EA_D16: cpu.a[2] = OPERAND + 0x100; p.ext = {0xFF00}; break;  // -256
        case EA_INDEX:
            // D3.W = 0x0110 (upper half ignored), displacement -16; bits 10-8 set and ignored.
            cpu.a[2] = OPERAND - 0x100;
            cpu.d[3] = 0xABCD0110;
            p.ext = {0x37F0};
            break;
        case EA_ABSW: p.ext = {static_cast<uint16_t>(OPERAND)}; break;
        case EA_ABSL: p.ext = {static_cast<uint16_t>(OPERAND >> 16), static_cast<uint16_t>(OPERAND)}; break;
        case EA_PCD16: p.ext = {static_cast<uint16_t>(OPERAND - ext_at)}; break;
        case EA_PCINDEX:
            // A3.L index, displacement +0x10.
            cpu.a[3] = OPERAND - ext_at - 0x10;
            p.ext = {0xB810};
            break;
        case EA_IMM: p.ext = immediate_words(size, value); break;
    }
    if (ea_is_memory(ea)) put_operand(OPERAND, size, value);
    p.a2_after = cpu.a[2];
    if (ea == EA_POSTINC) p.a2_after = OPERAND + step;
    if (ea == EA_PREDEC) p.a2_after = OPERAND;
    return p;
}

inline std::vector<uint16_t> words_of(uint16_t opcode, const std::vector<uint16_t>& a,
                                      const std::vector<uint16_t>& b = {}) {
    std::vector<uint16_t> w{opcode};
    w.insert(w.end(), a.begin(), a.end());
    w.insert(w.end(), b.begin(), b.end());
    return w;
}

// ---- Independent flag model: 64-bit signed and unsigned sums, range tests ----
struct Model {
    uint32_t result;
    int x, n, z, v, c;
    int ccr() const { return x << 4 | n << 3 | z << 2 | v << 1 | c; }
};

inline int64_t as_signed(uint64_t u, int bits) {
    return static_cast<int64_t>(u) - (((u >> (bits - 1)) & 1) ? (int64_t{1} << bits) : 0);
}

inline Model finish_model(int64_t unsigned_value, int64_t signed_value, int bits) {
    const int64_t modulus = int64_t{1} << bits;
    const int64_t lo = -(modulus / 2), hi = modulus / 2 - 1;
    Model m{};
    m.result = static_cast<uint32_t>(((unsigned_value % modulus) + modulus) % modulus);
    m.c = unsigned_value < 0 || unsigned_value >= modulus;
    m.x = m.c;
    m.v = signed_value < lo || signed_value > hi;
    m.z = m.result == 0;
    m.n = static_cast<int>((m.result >> (bits - 1)) & 1);
    return m;
}

// dst + src + extend
inline Model model_add(int size, uint32_t dst, uint32_t src, int extend = 0) {
    const int bits = 8 * size;
    const uint64_t d = dst & size_mask(size), s = src & size_mask(size);
    return finish_model(static_cast<int64_t>(d + s) + extend, as_signed(d, bits) + as_signed(s, bits) + extend, bits);
}
// dst - src - extend
inline Model model_sub(int size, uint32_t dst, uint32_t src, int extend = 0) {
    const int bits = 8 * size;
    const uint64_t d = dst & size_mask(size), s = src & size_mask(size);
    return finish_model(static_cast<int64_t>(d) - static_cast<int64_t>(s) - extend,
                        as_signed(d, bits) - as_signed(s, bits) - extend, bits);
}

// Random operands, half of them from the values where flags change.
struct OperandSource {
    std::mt19937_64 rng;
    explicit OperandSource(uint64_t seed) : rng(seed) {}
    uint32_t any() { return static_cast<uint32_t>(rng()); }
    uint32_t bit() { return static_cast<uint32_t>(rng() & 1); }
    uint32_t operand(int size) {
        static const uint32_t edges[] = {0, 1, 2, 0x7E, 0x7F, 0x80, 0x81, 0xFE, 0xFF, 0x100,
                                         0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF, 0x10000,
                                         0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF};
        const uint32_t noise = any();
        if (rng() & 1) return noise;
        const uint32_t edge = edges[rng() % (sizeof edges / sizeof edges[0])];
        // Keep the random upper bits above the operand size: they must not matter.
        return (noise & ~size_mask(size)) | (edge & size_mask(size));
    }
};

// Access-error frame (14 bytes below the supervisor stack).
inline uint32_t fault_frame_pc() { return ram_long(STACK - 4); }
inline uint32_t fault_frame_address() { return ram_long(STACK - 14 + 2); }
// Group-1/2 frame (6 bytes below the supervisor stack).
inline uint32_t stacked_pc() { return ram_long(STACK - 4); }
inline uint16_t stacked_sr() { return ram_word(STACK - 6); }

}  // namespace arith_test

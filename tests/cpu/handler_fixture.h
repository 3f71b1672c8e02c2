// A prepared machine for running single instructions, and an independent
// model of the 68000 addressing modes that builds an operand's extension
// words and predicts its address and register step.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/cpu.h"
#include "core/memory.h"
#include "core/rom.h"
#include "support/test_support.h"

namespace fixture {

// Addressing modes in the order of the cycle tables: modes 0-6, then mode 7's sub-modes.
enum Am : int { DN, AN, IND, POSTINC, PREDEC, D16, INDEX, ABSW, ABSL, PCD16, PCINDEX, IMM };
inline const char* am_name(int am) {
    static const char* names[] = {"Dn",   "An",   "(An)",   "(An)+",   "-(An)",      "(d16,An)",
                                  "(d8,An,Xn)", "(xxx).W", "(xxx).L", "(d16,PC)", "(d8,PC,Xn)", "#imm"};
    return names[am];
}
// Opcode bits 5-0 of a mode: the mode field and the register or sub-mode.
inline unsigned ea_bits(int am, unsigned reg) {
    return am < ABSW ? static_cast<unsigned>(am) << 3 | reg : 0x38u | static_cast<unsigned>(am - ABSW);
}
inline uint32_t sx8(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v & 0xFF))); }
inline uint32_t sx16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v & 0xFFFF))); }
inline uint32_t mask_of(int sz) { return sz == 1 ? 0xFFu : sz == 2 ? 0xFFFFu : 0xFFFFFFFFu; }

// Byte-exact access to emulated RAM, bypassing the bus (addresses taken modulo 2^24, below 1 MB).
inline void poke(uint32_t address, int sz, uint32_t v) {
    for (int i = 0; i < sz; ++i)
        ram_buffer[((address + static_cast<uint32_t>(i)) & 0xFFFFFF) ^ 1] = static_cast<uint8_t>(v >> (8 * (sz - 1 - i)));
}
inline uint32_t peek(uint32_t address, int sz) {
    uint32_t v = 0;
    for (int i = 0; i < sz; ++i) v = v << 8 | ram_buffer[((address + static_cast<uint32_t>(i)) & 0xFFFFFF) ^ 1];
    return v;
}

// Register file of the model.
struct Regs {
    std::array<uint32_t, 16> r{};
    uint32_t& d(unsigned n) { return r[n]; }
    uint32_t& a(unsigned n) { return r[8 + n]; }
    static Regs of_cpu() {
        Regs m;
        for (unsigned i = 0; i < 16; ++i) m.r[i] = cpu.regs[i];
        return m;
    }
    void to_cpu() const {
        for (unsigned i = 0; i < 16; ++i) cpu.regs[i] = r[i];
    }
};

struct Operand {
    std::vector<uint16_t> ext;
    uint32_t address = 0;  // memory operands
};

// Two sets of extension-word constants so that a source and a destination
// land apart. Variant 0 uses the word index D3 with bits 10-8 set (ignored),
// variant 1 the long index A5.
inline Operand model_operand(Regs& m, int am, int sz, unsigned reg, uint32_t ext_address, int variant,
                             uint32_t imm = 0) {
    Operand o;
    const uint32_t step = (sz == 1 && reg == 7) ? 2 : static_cast<uint32_t>(sz);
    const uint16_t d16 = variant ? 0x0232 : 0xFF24;  // -0xDC
    const uint16_t brief = variant ? 0xD808 : 0x37FC;
    auto index = [&](uint32_t base) {
        const uint32_t x = (brief & 0x800) ? m.r[brief >> 12] : sx16(m.r[brief >> 12]);
        return base + x + sx8(brief);
    };
    switch (am) {
        case DN: case AN: break;
        case IND: o.address = m.a(reg); break;
        case POSTINC: o.address = m.a(reg); m.a(reg) += step; break;
        case PREDEC: m.a(reg) -= step; o.address = m.a(reg); break;
        case D16: o.ext = {d16}; o.address = m.a(reg) + sx16(d16); break;
        case INDEX: o.ext = {brief}; o.address = index(m.a(reg)); break;
        case ABSW: o.ext = {static_cast<uint16_t>(variant ? 0x2A00 : 0x2468)}; o.address = o.ext[0]; break;
        case ABSL: {
            const uint32_t a = variant ? 0x00086AB0 : 0x00085790;
            o.ext = {static_cast<uint16_t>(a >> 16), static_cast<uint16_t>(a)};
            o.address = a;
            break;
        }
        case PCD16: o.ext = {0x0200}; o.address = ext_address + 0x200; break;
        case PCINDEX: o.ext = {0x3070}; o.address = ext_address + sx16(m.d(3)) + 0x70; break;
        case IMM:
            if (sz == 4)
                o.ext = {static_cast<uint16_t>(imm >> 16), static_cast<uint16_t>(imm)};
            else if (sz == 2)
                o.ext = {static_cast<uint16_t>(imm)};
            else
                o.ext = {static_cast<uint16_t>(0xA500 | (imm & 0xFF))};  // the high byte is ignored
            break;
    }
    return o;
}

// A data register written at a size keeps its other bits.
inline uint32_t merge(uint32_t old, uint32_t v, int sz) { return (old & ~mask_of(sz)) | (v & mask_of(sz)); }

class HandlerTest : public ::testing::Test {
protected:
    static constexpr uint32_t CODE = 0x1000;
    static constexpr uint32_t SSP = 0x9000;
    static uint32_t vector_target(int vector) { return 0xC000 + 0x10 * static_cast<uint32_t>(vector); }

    void SetUp() override {
        test_machine_reset();
        for (int v = 2; v < 64; ++v) put_ram_long(4 * static_cast<uint32_t>(v), vector_target(v));
        reset_cpu();
    }
    // A fresh CPU record without clearing memory, for the many cases of one test.
    static void reset_cpu() {
        cpu = CpuState{};
        cpu.s = 1;
        cpu.a[7] = SSP;
        cpu.pc = CODE;
        int_mask = 7;
        run_state = RUN_STATE_RUNNING;
        exception_taken = 0;
        vbr = 0;
        last_fault_address = 0x12345678;
        put_ram_long(SSP - 4, 0);
        put_ram_long(SSP - 8, 0);
    }
    // Registers for the addressing-mode model: A0-A7 far apart, D3 and A5 the index registers.
    static void spread_registers() {
        for (unsigned n = 0; n < 8; ++n) {
            cpu.d[n] = 0x0D0D0000 + n;
            cpu.a[n] = 0x10000 + 0x8000 * n;
        }
        cpu.d[3] = 0x12340010;
    }
    // Places the instruction at CODE and runs it through opcode_table.
    static int run(const std::vector<uint16_t>& words) {
        put_ram_words(CODE, words);
        cpu.pc = CODE;
        return step_instruction();
    }
    static std::vector<uint16_t> instruction(uint16_t opcode, const std::vector<uint16_t>& a,
                                             const std::vector<uint16_t>& b = {}) {
        std::vector<uint16_t> w{opcode};
        w.insert(w.end(), a.begin(), a.end());
        w.insert(w.end(), b.begin(), b.end());
        return w;
    }
    // The frame an exception entry left: the handler's address in pc, the
    // stacked status register and program counter just below sp_before.
    static void expect_exception(int vector, uint32_t stacked_pc, uint16_t stacked_sr, uint32_t sp_before = SSP) {
        EXPECT_EQ(cpu.pc, vector_target(vector)) << "vector " << vector;
        EXPECT_EQ(cpu.a[7], sp_before - 6);
        EXPECT_EQ(ram_long(sp_before - 4), stacked_pc);
        EXPECT_EQ(ram_word(sp_before - 6), stacked_sr);
        EXPECT_EQ(cpu.s, 1);
    }
    // cpu_exception and the access-error entry set exception_taken; cpu_trap does not.
    static void expect_no_exception() { EXPECT_EQ(exception_taken, 0); }
    static void expect_registers(const Regs& m) {
        for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(cpu.regs[i], m.r[i]) << (i < 8 ? "D" : "A") << (i & 7);
    }
    // X N Z V C as the 68000 condition code register.
    static int ccr() { return cpu_get_ccr(); }
};

}  // namespace fixture

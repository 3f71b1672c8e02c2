// Table-driven checks of the operand forms that ADD, SUB and CMP share: every
// addressing mode of every size, against the 64-bit model, with pc, the
// register steps and the cycle count each family's table gives.
#pragma once
#include <array>
#include <utility>

#include "arith_harness.h"

namespace arith_test {

using ModelFn = Model (*)(int size, uint32_t dst, uint32_t src, int extend);
// Gives model_add the exact signature of ModelFn, so that the checks below can take either
// operation as a plain function pointer.
inline Model add_model(int size, uint32_t d, uint32_t s, int x) { return model_add(size, d, s, x); }
inline Model sub_model(int size, uint32_t d, uint32_t s, int x) { return model_sub(size, d, s, x); }

// Cycles per addressing mode, in the order of Ea; 0 = no such form.
using ModeCycles = std::array<int, EA_COUNT>;

// Operand pairs (destination, source) each mode is run with.
inline const std::vector<std::pair<uint32_t, uint32_t>>& mode_operands() {
    // Chosen so that the flags change at every size. For ADD the second pair gives zero with a
    // carry in byte, word and long, and the third overflows from positive to negative: 0x7F + 0x01
    // = 0x80, 0x7F7F + 0x0101 = 0x8080. The first gives 0x01 with a carry as a byte but a negative
    // result without one as a long.
    static const std::vector<std::pair<uint32_t, uint32_t>> pairs = {
        {0x9ABC8081, 0x55AA7F80}, {0x00000001, 0xFFFFFFFF}, {0x7FFF7F7F, 0x00010101}};
    return pairs;
}

inline int size_index(int size) { return size == 1 ? 0 : size == 2 ? 1 : 2; }

// NOTHING also means that X keeps its old value, since a compare changes only N, Z, V and C. The
// checks for other destinations use DREG too, meaning that the result is stored.
enum class Writes { DREG, NOTHING };  // result into Dn, or a compare

// <ea>,Dn (opcode line | size << 6 | ea), Dn = D0.
inline void check_ea_to_dreg(uint16_t line, ModelFn model, Writes writes, const std::array<ModeCycles, 3>& cycles) {
    for (int size : {1, 2, 4}) {
        for (int ea = 0; ea < EA_COUNT; ++ea) {
            const int expected_cycles = cycles[size_index(size)][ea];
            if (!expected_cycles) continue;
            for (auto [dst, src] : mode_operands()) {
                SCOPED_TRACE(testing::Message() << "size " << size << " " << ea_name(ea) << " dst " << std::hex << dst
                                                << " src " << src);
                // The reset comes first in every round because the registers and memory prepared
                // afterwards would be wiped by it.
                arith_reset();
                cpu.d[0] = dst;
                // All five flags start set, so one that the instruction should clear but leaves
                // alone is noticed, and a compare must show X still set.
                cpu_set_ccr(0x1F);
                // The third argument is the address where the mode's extension words will lie,
                // directly after the opcode. A register operand sits in D2 or A2, so it doesn't
                // collide with the destination D0.
                const EaPlan p = plan_ea(ea, size, CODE + 2, src);
                const uint16_t opcode = static_cast<uint16_t>(line | size_code(size) << 6 | p.bits);
                EXPECT_EQ(run_at_code(words_of(opcode, p.ext)), expected_cycles);
                EXPECT_EQ(cpu.pc, CODE + 2 + 2 * p.ext.size());
                EXPECT_EQ(cpu.a[2], p.a2_after);
                const Model m = model(size, dst, src, 0);
                if (writes == Writes::DREG) {
                    // Only the low part of the register may change. Adding 0x80 as a byte to
                    // 0x9ABC8081 leaves 0x9ABC8001.
                    EXPECT_EQ(cpu.d[0], (dst & ~size_mask(size)) | m.result);
                    EXPECT_EQ(cpu_get_ccr(), m.ccr());
                } else {
                    EXPECT_EQ(cpu.d[0], dst);
                    EXPECT_EQ(cpu_get_ccr(), 0x10 | (m.ccr() & 0xF));
                }
            }
        }
    }
}

// <ea>,An (opmode 3 word, 7 long), An = A0; the word source is sign-extended.
// ADDA/SUBA change A0 and no flag; CMPA only the four flags.
inline void check_ea_to_areg(uint16_t line, ModelFn model, Writes writes, const std::array<ModeCycles, 2>& cycles) {
    for (int size : {2, 4}) {
        for (int ea = 0; ea < EA_COUNT; ++ea) {
            // There are just two rows, word and long, as address registers have no byte form.
            // Every mode is valid as a source here, so no entry is skipped.
            const int expected_cycles = cycles[size == 2 ? 0 : 1][ea];
            for (auto [dst, src] : mode_operands()) {
                SCOPED_TRACE(testing::Message() << "size " << size << " " << ea_name(ea) << " dst " << std::hex << dst
                                                << " src " << src);
                arith_reset();
                cpu.a[0] = dst;
                // X, Z and C are set and N and V clear, so an ADDA or SUBA that sets or clears
                // flags by mistake is likely to show.
                cpu_set_ccr(0x15);
                const EaPlan p = plan_ea(ea, size, CODE + 2, src);
                const uint16_t opcode = static_cast<uint16_t>(line | (size == 2 ? 0x00C0 : 0x01C0) | p.bits);
                EXPECT_EQ(run_at_code(words_of(opcode, p.ext)), expected_cycles);
                EXPECT_EQ(cpu.pc, CODE + 2 + 2 * p.ext.size());
                EXPECT_EQ(cpu.a[2], p.a2_after);
                // The operation is 32 bits wide even for a word source, hence the model's size of
                // 4. A word source of 0xFFFF becomes 0xFFFFFFFF, so adding it to 1 gives 0 in the
                // whole register.
                const uint32_t wide_src =
                    size == 2 ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(src))) : src;
                const Model m = model(4, dst, wide_src, 0);
                if (writes == Writes::DREG) {
                    EXPECT_EQ(cpu.a[0], m.result);
                    EXPECT_EQ(cpu_get_ccr(), 0x15);
                } else {
                    EXPECT_EQ(cpu.a[0], dst);
                    EXPECT_EQ(cpu_get_ccr(), 0x10 | (m.ccr() & 0xF));
                }
            }
        }
    }
}

// Dn,<ea> (opcode line | 0x100 | size << 6 | ea), Dn = D0, memory modes only.
inline void check_dreg_to_memory(uint16_t line, ModelFn model, const std::array<ModeCycles, 3>& cycles) {
    for (int size : {1, 2, 4}) {
        // With bit 8 set, the register encodings belong to other instructions such as ADDX and
        // SUBX, and a result can't be written to a pc-relative or immediate operand.
        for (int ea = EA_IND; ea <= EA_ABSL; ++ea) {
            for (auto [dst, src] : mode_operands()) {
                SCOPED_TRACE(testing::Message() << "size " << size << " " << ea_name(ea));
                arith_reset();
                cpu.d[0] = src;
                // The roles are swapped compared with check_ea_to_dreg: the plan places the
                // destination value at the effective address, while the source waits in D0 and
                // must come through unchanged.
                const EaPlan p = plan_ea(ea, size, CODE + 2, dst);
                const uint16_t opcode = static_cast<uint16_t>(line | 0x100 | size_code(size) << 6 | p.bits);
                EXPECT_EQ(run_at_code(words_of(opcode, p.ext)), cycles[size_index(size)][ea]);
                EXPECT_EQ(cpu.pc, CODE + 2 + 2 * p.ext.size());
                EXPECT_EQ(cpu.a[2], p.a2_after);
                const Model m = model(size, dst, src, 0);
                EXPECT_EQ(get_operand(OPERAND, size), m.result);
                EXPECT_EQ(cpu_get_ccr(), m.ccr());
                EXPECT_EQ(cpu.d[0], src);
            }
        }
    }
}

// #imm,<ea> (base | size << 6 | ea): the immediate first, then the
// destination's extension words. Dn = D2.
inline void check_immediate_form(uint16_t base, ModelFn model, Writes writes, const std::array<ModeCycles, 3>& cycles) {
    for (int size : {1, 2, 4}) {
        for (int ea = EA_DN; ea <= EA_ABSL; ++ea) {
            if (ea == EA_AN) continue;
            for (auto [dst, src] : mode_operands()) {
                SCOPED_TRACE(testing::Message() << "size " << size << " " << ea_name(ea));
                arith_reset();
                // Only X is set, so a compare has to keep it, while the storing forms replace it
                // with the model's carry.
                cpu_set_ccr(0x10);
                const std::vector<uint16_t> imm = immediate_words(size, src);
                // The destination's extension words follow the immediate, so their address depends
                // on its length. A long immediate takes two words and moves them from CODE + 2 to
                // CODE + 6.
                const EaPlan p = plan_ea(ea, size, CODE + 2 + 2 * static_cast<uint32_t>(imm.size()), dst);
                const uint16_t opcode = static_cast<uint16_t>(base | size_code(size) << 6 | p.bits);
                EXPECT_EQ(run_at_code(words_of(opcode, imm, p.ext)), cycles[size_index(size)][ea]);
                EXPECT_EQ(cpu.pc, CODE + 2 + 2 * (imm.size() + p.ext.size()));
                const Model m = model(size, dst, src, 0);
                // For a compare the expected value is the old destination cut to the operand size,
                // so the same checks below serve both kinds of instruction.
                const uint32_t expected = writes == Writes::DREG ? m.result : dst & size_mask(size);
                if (ea == EA_DN) {
                    EXPECT_EQ(cpu.d[2], (dst & ~size_mask(size)) | expected);
                } else {
                    EXPECT_EQ(cpu.a[2], p.a2_after);
                    EXPECT_EQ(get_operand(OPERAND, size), expected);
                }
                EXPECT_EQ(cpu_get_ccr(), writes == Writes::DREG ? m.ccr() : 0x10 | (m.ccr() & 0xF));
            }
        }
    }
}

// #q,<ea> of line 5 (bit8: 0 ADDQ, 0x100 SUBQ), every quick field 0-7.
inline void check_quick_form(uint16_t bit8, ModelFn model, const std::array<ModeCycles, 3>& cycles) {
    for (int size : {1, 2, 4}) {
        for (int ea = EA_DN; ea <= EA_ABSL; ++ea) {
            if (ea == EA_AN && size == 1) continue;
            for (unsigned field = 0; field < 8; ++field) {
                // The three-bit field can't hold 8, so 0 stands for it. ADDQ.W #8,D2 is 0x5042 and
                // SUBQ.W #3,D2 is 0x5742.
                const uint32_t q = field ? field : 8;
                // Only the destination of each pair is used, as the quick value takes the place of
                // the source.
                for (auto [dst, src] : mode_operands()) {
                    (void)src;
                    SCOPED_TRACE(testing::Message() << "size " << size << " " << ea_name(ea) << " q " << q);
                    arith_reset();
                    // N and V are set and the others clear; an address register destination must
                    // leave exactly this pattern behind.
                    cpu_set_ccr(0x0A);
                    const EaPlan p = plan_ea(ea, size, CODE + 2, dst);
                    const uint16_t opcode =
                        static_cast<uint16_t>(0x5000 | field << 9 | bit8 | size_code(size) << 6 | p.bits);
                    EXPECT_EQ(run_at_code(words_of(opcode, p.ext)), cycles[size_index(size)][ea]);
                    EXPECT_EQ(cpu.pc, CODE + 2 + 2 * p.ext.size());
                    if (ea == EA_AN) {
                        // The whole register, whatever the size; no flag changes.
                        EXPECT_EQ(cpu.a[2], model(4, dst, q, 0).result);
                        EXPECT_EQ(cpu_get_ccr(), 0x0A);
                        continue;
                    }
                    const Model m = model(size, dst, q, 0);
                    if (ea == EA_DN) {
                        EXPECT_EQ(cpu.d[2], (dst & ~size_mask(size)) | m.result);
                    } else {
                        EXPECT_EQ(cpu.a[2], p.a2_after);
                        EXPECT_EQ(get_operand(OPERAND, size), m.result);
                    }
                    EXPECT_EQ(cpu_get_ccr(), m.ccr());
                }
            }
        }
    }
}

// Dy,Dx register forms of ADD/SUB/CMP (opcode) against the model over random
// operands; `extend` for ADDX/SUBX (X in, Z only cleared).
inline void sweep_register_form(uint16_t opcode, int size, ModelFn model, Writes writes, bool extend, int count,
                                uint64_t seed) {
    // The opcode must name D1 as source and D0 as destination, since only those two are loaded.
    // The seed makes the operands repeatable, and one reset with one copy of the opcode serves all
    // rounds, with pc moved back to CODE each time.
    OperandSource gen(seed);
    arith_reset();
    put_ram_words(CODE, {opcode});
    for (int i = 0; i < count; ++i) {
        const uint32_t dst = gen.operand(size), src = gen.operand(size);
        const int ccr_before = static_cast<int>(gen.any() & 0x1F);
        cpu.d[0] = dst;
        cpu.d[1] = src;
        cpu_set_ccr(static_cast<uint32_t>(ccr_before));
        cpu.pc = CODE;
        step_instruction();
        const int x_in = extend ? (ccr_before >> 4) & 1 : 0;
        const Model m = model(size, dst, src, x_in);
        int expected_ccr = m.ccr();
        // ADDX and SUBX can clear Z but not set it, so that after a chain of them Z tells whether
        // the whole multi-word result is zero. If Z was clear before, a zero result leaves it
        // clear.
        if (extend && m.z) expected_ccr = (expected_ccr & ~4) | (ccr_before & 4);  // Z stays when zero
        if (writes == Writes::NOTHING) expected_ccr = (ccr_before & 0x10) | (expected_ccr & 0xF);
        const uint32_t expected_d0 = writes == Writes::DREG ? (dst & ~size_mask(size)) | m.result : dst;
        // A plain comparison replaces a macro per value, and the sweep stops at the first
        // mismatch, so one broken instruction gives one full report instead of thousands.
        if (cpu.d[0] != expected_d0 || cpu_get_ccr() != expected_ccr || !flag_bytes_are_bits()) {
            ADD_FAILURE() << std::hex << "opcode " << opcode << " dst " << dst << " src " << src << " ccr before "
                          << ccr_before << ": d0 " << cpu.d[0] << " want " << expected_d0 << ", ccr " << cpu_get_ccr()
                          << " want " << expected_ccr;
            return;
        }
    }
}

// -(Ay),-(Ax) of ADDX/SUBX (opcode line | 0x108 | size << 6): separate
// registers step once each; Ax = Ay steps twice, the source read one step
// below the old value and the destination two.
inline void check_extend_memory(uint16_t line, ModelFn model) {
    for (int size : {1, 2, 4}) {
        const int cycles = size == 4 ? 32 : 20;
        for (int x_in : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "size " << size << " x " << x_in);
            arith_reset();
            const uint32_t src = 0x8899AABB, dst = 0x44556677;
            // Both registers start one operand above their data, so the predecrement lands exactly
            // on 0x2000 and 0x3000 at every size.
            cpu.a[1] = 0x2000 + size;  // Ay
            cpu.a[0] = 0x3000 + size;  // Ax
            put_operand(0x2000, size, src);
            put_operand(0x3000, size, dst);
            cpu_set_ccr(static_cast<uint32_t>(x_in << 4 | 4));  // Z set: it ends as the model's Z
            const uint16_t opcode = static_cast<uint16_t>(line | 0x108 | size_code(size) << 6 | 1);
            EXPECT_EQ(run_at_code({opcode}), cycles);
            EXPECT_EQ(cpu.pc, CODE + 2);
            EXPECT_EQ(cpu.a[1], 0x2000u);
            EXPECT_EQ(cpu.a[0], 0x3000u);
            const Model m = model(size, dst, src, x_in);
            EXPECT_EQ(get_operand(0x3000, size), m.result);
            EXPECT_EQ(get_operand(0x2000, size), src & size_mask(size));
            EXPECT_EQ(cpu_get_ccr(), m.ccr());
        }
        for (unsigned reg : {3u, 7u}) {
            SCOPED_TRACE(testing::Message() << "size " << size << " same register A" << reg);
            arith_reset();
            // A7 steps by two even for a byte, which keeps the stack pointer even. With a byte and
            // A7 the source is read at 0x3FFE and the destination at 0x3FFC; with A3 they are at
            // 0x3FFF and 0x3FFE.
            const uint32_t step = (size == 1 && reg == 7) ? 2 : size;
            const uint32_t top = 0x4000;
            cpu.a[reg] = top;
            put_operand(top - step, size, 0x01020304);      // source
            put_operand(top - 2 * step, size, 0x50607080);  // destination
            const uint16_t opcode = static_cast<uint16_t>(line | reg << 9 | 0x108 | size_code(size) << 6 | reg);
            EXPECT_EQ(run_at_code({opcode}), cycles);
            EXPECT_EQ(cpu.a[reg], top - 2 * step);
            // The model is called with no extend input, so this relies on X being clear after
            // arith_reset.
            EXPECT_EQ(get_operand(top - 2 * step, size), model(size, 0x50607080, 0x01020304, 0).result);
            EXPECT_EQ(get_operand(top - step, size), 0x01020304 & size_mask(size));
        }
    }
}

// Register-only cases: D0, D1, A0, A1 and the CCR in and out.
struct RegisterCase {
    const char* what;
    std::vector<uint16_t> words;
    uint32_t d0, d1, a0, a1;
    int ccr_in;
    uint32_t d0_out, a0_out;
    int ccr_out;
    int cycles;
};

inline void run_register_cases(const std::vector<RegisterCase>& cases) {
    for (const RegisterCase& k : cases) {
        SCOPED_TRACE(k.what);
        arith_reset();
        cpu.d[0] = k.d0;
        cpu.d[1] = k.d1;
        cpu.a[0] = k.a0;
        cpu.a[1] = k.a1;
        cpu_set_ccr(static_cast<uint32_t>(k.ccr_in));
        EXPECT_EQ(run_at_code(k.words), k.cycles);
        EXPECT_EQ(cpu.pc, CODE + 2 * k.words.size());
        EXPECT_EQ(cpu.d[0], k.d0_out);
        EXPECT_EQ(cpu.d[1], k.d1);
        EXPECT_EQ(cpu.a[0], k.a0_out);
        EXPECT_EQ(cpu_get_ccr(), k.ccr_out);
    }
}

}  // namespace arith_test

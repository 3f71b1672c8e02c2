// MULU, MULS, DIVU, DIVS.
#include <gtest/gtest.h>

#include "arith_forms.h"

using namespace arith_test;

namespace {

//                        Dn   An (An) (An)+ -(An) d16  d8,X absw absl d16PC d8PCX #imm
const ModeCycles MUL = {72, 0, 76, 76, 76, 80, 80, 80, 84, 80, 80, 76};
// Unlike DIVS, DIVU charges -(An) 4 more than (An), 148 against 144. As in the other tables, the 0
// under An marks a mode that the sweep below skips.
const ModeCycles DIVU = {140, 0, 144, 144, 148, 148, 152, 148, 152, 148, 152, 144};
const ModeCycles DIVS = {160, 0, 164, 164, 164, 168, 168, 168, 172, 168, 168, 164};

constexpr uint16_t MULU_D1_D0 = 0xC0C1, MULS_D1_D0 = 0xC1C1, DIVU_D1_D0 = 0x80C1, DIVS_D1_D0 = 0x81C1;

// Only the low words take part. Signed, 0x8000 * 0x7FFF is -32768 * 32767, which gives 0xC0008000.
uint32_t product_model(bool is_signed, uint32_t d0, uint32_t src) {
    if (is_signed) {
        const int64_t p = int64_t{static_cast<int16_t>(d0)} * int64_t{static_cast<int16_t>(src)};
        return static_cast<uint32_t>(static_cast<uint64_t>(p) & 0xFFFFFFFF);
    }
    return static_cast<uint32_t>(uint64_t{d0 & 0xFFFF} * uint64_t{src & 0xFFFF});
}

// Division through magnitudes and signs in 64 bits; nonzero divisor.
struct DivisionModel {
    // When set, d0 holds the untouched dividend, and n and z mean nothing: the caller keeps the
    // earlier N and Z.
    bool overflow;
    uint32_t d0;  // the register afterwards when it fits
    int n, z;
};
// Works out the expected register and flags without relying on how the host rounds negative
// quotients. For -100 / 7 the magnitudes give 14 remainder 2, the signs make that -14 and -2, and
// the packed result is 0xFFFEFFF2.
DivisionModel division_model(bool is_signed, uint32_t dividend, uint32_t src) {
    int64_t q, r;
    if (is_signed) {
        // Widening before negation matters: the magnitude of 0x80000000 does not fit in 32 signed
        // bits.
        const int64_t n = static_cast<int32_t>(dividend), d = static_cast<int16_t>(src);
        const int64_t uq = (n < 0 ? -n : n) / (d < 0 ? -d : d), ur = (n < 0 ? -n : n) % (d < 0 ? -d : d);
        q = ((n < 0) != (d < 0)) ? -uq : uq;
        // The remainder takes the dividend's sign, whatever the divisor's is: 100 / -7 leaves +2.
        r = n < 0 ? -ur : ur;
        // The limits are uneven, so -32768 / 1 fits and 32768 / 1 overflows.
        if (q < -32768 || q > 32767) return {true, dividend, 0, 0};
    } else {
        q = int64_t{dividend} / int64_t{src & 0xFFFF};
        r = int64_t{dividend} % int64_t{src & 0xFFFF};
        if (q > 0xFFFF) return {true, dividend, 0, 0};
    }
    const uint32_t qw = static_cast<uint32_t>(q) & 0xFFFF, rw = static_cast<uint32_t>(r) & 0xFFFF;
    // The remainder goes in the upper word and the quotient in the lower. N is bit 15 of the
    // quotient even for unsigned division, so 0xFFFF / 1 sets it.
    return {false, rw << 16 | qw, static_cast<int>(qw >> 15), qw == 0};
}

}  // namespace

// The opcode is written once per signedness, and each round only rewinds pc to it. The count stays
// at 72 whatever the operands are.
TEST(Mul, ProductsMatch64BitArithmetic) {
    OperandSource gen(600);
    arith_reset();
    for (bool is_signed : {false, true}) {
        put_ram_words(CODE, {is_signed ? MULS_D1_D0 : MULU_D1_D0});
        for (int i = 0; i < 100000; ++i) {
            const uint32_t d0 = gen.operand(2), d1 = gen.operand(2);
            const int ccr_before = static_cast<int>(gen.any() & 0x1F);
            cpu.d[0] = d0;
            cpu.d[1] = d1;
            cpu_set_ccr(static_cast<uint32_t>(ccr_before));
            cpu.pc = CODE;
            ASSERT_EQ(step_instruction(), 72);
            const uint32_t p = product_model(is_signed, d0, d1);
            // X is kept, N copies bit 31 of the product even for MULU, Z marks a zero product, and
            // V and C end up clear.
            const int ccr = (ccr_before & 0x10) | static_cast<int>(p >> 31) << 3 | (p == 0) << 2;
            ASSERT_EQ(cpu.d[0], p) << std::hex << d0 << " * " << d1 << " signed " << is_signed;
            ASSERT_EQ(cpu_get_ccr(), ccr) << std::hex << d0 << " * " << d1;
            ASSERT_EQ(cpu.d[1], d1);
        }
    }
}

TEST(Div, QuotientsMatch64BitArithmeticIncludingOverflow) {
    OperandSource gen(700);
    arith_reset();
    for (bool is_signed : {false, true}) {
        put_ram_words(CODE, {is_signed ? DIVS_D1_D0 : DIVU_D1_D0});
        for (int i = 0; i < 200000; ++i) {
            uint32_t divisor = gen.operand(2);
            // A zero low word would trap instead of dividing, and the model would divide by zero
            // too. The trap has its own tests below.
            if ((divisor & 0xFFFF) == 0) divisor |= 1;
            uint32_t dividend;
            switch (i % 3) {
                case 0: dividend = gen.operand(4); break;
                // The random shift spreads dividends over all bit lengths, so small ones and
                // quotients that fit turn up often.
                case 1: dividend = gen.any() >> (gen.any() % 32); break;
                default: {
                    // A quotient near the 16-bit limits times the divisor, plus a small remainder.
                    const int64_t d = is_signed ? int64_t{static_cast<int16_t>(divisor)} : int64_t{divisor & 0xFFFF};
                    // Covers 0 to 0x1FFFF unsigned and -0x10000 to 0xFFFF signed, so about half of
                    // the intended quotients fit in 16 bits and the rest overflow.
                    const int64_t q = static_cast<int64_t>(gen.any() % 0x20000) - (is_signed ? 0x10000 : 0);
                    dividend = static_cast<uint32_t>(q * d + static_cast<int64_t>(gen.any() % 3));
                }
            }
            const int ccr_before = static_cast<int>(gen.any() & 0x1F);
            cpu.d[0] = dividend;
            cpu.d[1] = divisor;
            cpu_set_ccr(static_cast<uint32_t>(ccr_before));
            cpu.pc = CODE;
            ASSERT_EQ(step_instruction(), is_signed ? 160 : 140);
            const DivisionModel m = division_model(is_signed, dividend, divisor);
            // Overflow keeps X, N and Z, sets V and clears C, so a CCR of 0x0D becomes 0x0E.
            // Otherwise only X survives and N and Z follow the quotient.
            const int ccr = m.overflow ? (ccr_before & 0x1C) | 0x02 : (ccr_before & 0x10) | m.n << 3 | m.z << 2;
            ASSERT_EQ(cpu.d[0], m.d0) << std::hex << dividend << " / " << divisor << " signed " << is_signed;
            ASSERT_EQ(cpu_get_ccr(), ccr) << std::hex << dividend << " / " << divisor << " signed " << is_signed;
            ASSERT_EQ(cpu.pc, CODE + 2);
        }
    }
}

// CCR bits: X 0x10, N 0x08, Z 0x04, V 0x02, C 0x01.
TEST(Mul, PublishedCases) {
    // After the instruction words a row gives D0 and D1, then the CCR before, D0 after, the CCR
    // after and the cycles. In the first row 0x17 turns into 0x18: X stays, N is set, and Z, V and
    // C are cleared.
    run_register_cases({
        {"MULU.W #$FFFF,D0", {0xC0FC, 0xFFFF}, 0x1234FFFF, 0, 0, 0, 0x17, 0xFFFE0001, 0, 0x18, 76},
        {"MULS.W #$FFFF,D0", {0xC1FC, 0xFFFF}, 0x0000FFFF, 0, 0, 0, 0, 1, 0, 0, 76},
        {"MULS.W $8000 * $8000", {0xC1FC, 0x8000}, 0x8000, 0, 0, 0, 0x0F, 0x40000000, 0, 0, 76},
        {"MULS.W $8000 * $7FFF", {0xC1FC, 0x7FFF}, 0x8000, 0, 0, 0, 0, 0xC0008000, 0, 0x08, 76},
        {"MULU.W D1,D0 ignores high words", {0xC0C1}, 0xAAAA0003, 0x55550005, 0, 0, 0, 15, 0, 0, 72},
        {"MULU.W zero", {0xC0C1}, 0xFFFF0000, 0xFFFFFFFF, 0, 0, 0x0B, 0, 0, 0x04, 72},
        {"MULU.W all ones", {0xC0C1}, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0xFFFE0001, 0, 0x08, 72},
        {"MULU.W D0,D0 squares", {0xC0C0}, 0x00050007, 0, 0, 0, 0, 49, 0, 0, 72},
    });
}

TEST(Div, PublishedCases) {
    // Several rows sit in pairs on either side of a limit. 0xFFFE0001 / 0xFFFF is exactly 0xFFFF
    // and fits, while 0xFFFFFFFF / 0xFFFF is 0x10001 and leaves D0 unchanged with V set.
    run_register_cases({
        {"DIVU $FFFF / 1", {DIVU_D1_D0}, 0x0000FFFF, 1, 0, 0, 0x10, 0x0000FFFF, 0, 0x18, 140},
        {"DIVU $10000 / 1 overflows", {DIVU_D1_D0}, 0x00010000, 1, 0, 0, 0x0D, 0x00010000, 0, 0x0E, 140},
        {"DIVU $FFFFFFFF / $FFFF overflows", {DIVU_D1_D0}, 0xFFFFFFFF, 0xFFFF, 0, 0, 0x10, 0xFFFFFFFF, 0, 0x12, 140},
        {"DIVU $FFFE0001 / $FFFF fits", {DIVU_D1_D0}, 0xFFFE0001, 0xFFFF, 0, 0, 0, 0x0000FFFF, 0, 0x08, 140},
        {"DIVU 0 / 5", {DIVU_D1_D0}, 0, 5, 0, 0, 0x0B, 0, 0, 0x04, 140},
        {"DIVU.W #7,D0 of 100", {0x80FC, 0x0007}, 100, 0, 0, 0, 0, 0x0002000E, 0, 0, 144},
        {"DIVS -100 / 7", {DIVS_D1_D0}, 0xFFFFFF9C, 7, 0, 0, 0, 0xFFFEFFF2, 0, 0x08, 160},
        {"DIVS 100 / -7", {DIVS_D1_D0}, 100, 0xFFF9, 0, 0, 0, 0x0002FFF2, 0, 0x08, 160},
        {"DIVS -100 / -7", {DIVS_D1_D0}, 0xFFFFFF9C, 0xFFF9, 0, 0, 0, 0xFFFE000E, 0, 0, 160},
        {"DIVS 7 / -14", {DIVS_D1_D0}, 7, 0xFFF2, 0, 0, 0x08, 0x00070000, 0, 0x04, 160},
        {"DIVS -7 / 14", {DIVS_D1_D0}, 0xFFFFFFF9, 14, 0, 0, 0, 0xFFF90000, 0, 0x04, 160},
        {"DIVS -32768 / 1 fits", {DIVS_D1_D0}, 0xFFFF8000, 1, 0, 0, 0, 0x00008000, 0, 0x08, 160},
        {"DIVS 32768 / 1 overflows", {DIVS_D1_D0}, 0x00008000, 1, 0, 0, 0x11, 0x00008000, 0, 0x12, 160},
        {"DIVS $80000000 / -1 overflows", {DIVS_D1_D0}, 0x80000000, 0xFFFF, 0, 0, 0x0C, 0x80000000, 0, 0x0E, 160},
        {"DIVS $7FFFFFFF / -1 overflows", {DIVS_D1_D0}, 0x7FFFFFFF, 0xFFFF, 0, 0, 0, 0x7FFFFFFF, 0, 0x02, 160},
        {"DIVU upper half of the divisor ignored", {DIVU_D1_D0}, 10, 0x12340003, 0, 0, 0, 0x00010003, 0, 0, 140},
        {"DIVU.W D0,D0 divides by its own low word", {0x80C0}, 0x00000010, 0, 0, 0, 0, 0x00000001, 0, 0, 140},
    });
}

// Crosses the four instructions with the valid source modes and four operand pairs, and expects
// the table's count even when a division overflows.
TEST(MulDiv, EveryAddressingModeWithTheFixedWorstCaseCount) {
    struct Form {
        const char* name;
        uint16_t base;
        const ModeCycles& cycles;
        bool is_div, is_signed;
    };
    const Form forms[] = {{"MULU", 0xC0C0, MUL, false, false},
                          {"MULS", 0xC1C0, MUL, false, true},
                          {"DIVU", 0x80C0, DIVU, true, false},
                          {"DIVS", 0x81C0, DIVS, true, true}};
    // (D0, source): ordinary, zero or overflowing operands; the count never changes.
    const std::pair<uint32_t, uint32_t> operands[] = {
        {0x00012345, 0x0123}, {0xFFFFFFFF, 0xFFFF}, {0x7FFFFFFF, 0x0001}, {0, 0x8000}};
    for (const Form& f : forms) {
        for (int ea = 0; ea < EA_COUNT; ++ea) {
            // A zero count marks a mode the instruction does not have, so the table also decides
            // which forms run.
            if (!f.cycles[ea]) continue;
            for (auto [d0, src] : operands) {
                SCOPED_TRACE(testing::Message() << f.name << " " << ea_name(ea) << std::hex << " " << d0 << " " << src);
                arith_reset();
                cpu.d[0] = d0;
                // The plan supplies the mode bits, the extension words and the value A2 should
                // have afterwards; the operand is one word, and its extension words begin at CODE
                // + 2.
                const EaPlan p = plan_ea(ea, 2, CODE + 2, src);
                EXPECT_EQ(run_at_code(words_of(static_cast<uint16_t>(f.base | p.bits), p.ext)), f.cycles[ea]);
                EXPECT_EQ(cpu.pc, CODE + 2 + 2 * p.ext.size());
                EXPECT_EQ(cpu.a[2], p.a2_after);
                if (f.is_div) {
                    // None of the four source words is zero, so no pair traps and the model's need
                    // for a nonzero divisor is met.
                    EXPECT_EQ(cpu.d[0], division_model(f.is_signed, d0, src).d0);
                } else {
                    EXPECT_EQ(cpu.d[0], product_model(f.is_signed, d0, src));
                }
            }
        }
    }
}

TEST(Div, ZeroDivisorTrapsWithTheNextInstructionStacked) {
    for (uint16_t opcode : {uint16_t{0x84FC}, uint16_t{0x85FC}}) {  // DIVU.W / DIVS.W #0,D2
        SCOPED_TRACE(opcode);
        arith_reset();
        cpu.d[2] = 0x12345678;
        cpu_set_ccr(0x1F);
        // The trapping division costs the same as an ordinary one with an immediate source, 144 or
        // 164.
        EXPECT_EQ(run_at_code({opcode, 0x0000}), opcode == 0x84FC ? 144 : 164);
        EXPECT_EQ(cpu.pc, ZERO_DIVIDE_TARGET);
        EXPECT_EQ(cpu.a[7], STACK - 6);
        // The return address lies past the immediate word, so the handler returns to the next
        // instruction instead of dividing again.
        EXPECT_EQ(stacked_pc(), CODE + 4);
        EXPECT_EQ(stacked_sr() & 0x1F, 0x1E);  // C cleared, X N Z V kept
        EXPECT_EQ(cpu_get_ccr(), 0x1E);
        EXPECT_EQ(cpu.d[2], 0x12345678u);
    }
}

TEST(Div, ZeroDivisorAfterThePredecrementAndTheLateDisplacement) {
    arith_reset();
    cpu.d[0] = 77;
    EXPECT_EQ(run_at_code({0x81E7}), 164);  // DIVS.W -(A7),D0 with a zero word at A7 - 2
    // The predecrement of 2 stays in force, and the six-byte frame is pushed below the new A7.
    EXPECT_EQ(cpu.a[7], STACK - 2 - 6);
    EXPECT_EQ(ram_long(STACK - 2 - 4), CODE + 2);
    EXPECT_EQ(cpu.d[0], 77u);

    arith_reset();
    cpu.a[0] = 0x2000;
    EXPECT_EQ(run_at_code({0x80E8, 0x0010}), 148);  // DIVU.W $10(A0),D0 reading zero
    // The displacement has to be counted into pc before the trap stacks it; otherwise the return
    // address would be CODE + 2, in the middle of the instruction.
    EXPECT_EQ(stacked_pc(), CODE + 4);
    EXPECT_EQ(cpu.pc, ZERO_DIVIDE_TARGET);
}

// The read from an odd address raises an address error and yields 0xFFFF, and the division is
// still carried out with that value.
TEST(Div, FaultingSourceDividesByAllOnes) {
    arith_reset();
    cpu.a[0] = 0x2001;
    cpu.d[0] = 0x0001FFFE;
    EXPECT_EQ(run_at_code({0x80E8, 0x0000}), 148);  // DIVU.W 0(A0),D0
    // The fault stacks pc before it has moved past the displacement word.
    EXPECT_EQ(fault_frame_pc(), CODE + 2);
    // The step over the displacement is added after the exception has already set pc, so execution
    // lands 2 bytes into the target. The (A0) form below has no such word and lands on the target
    // itself.
    EXPECT_EQ(cpu.pc, ADDRESS_ERROR_TARGET + 2);
    EXPECT_EQ(cpu.d[0], 2u);  // 0x1FFFE / 0xFFFF

    arith_reset();
    cpu.a[0] = 0x2001;
    cpu.d[0] = 100;
    EXPECT_EQ(run_at_code({0x81D0}), 164);  // DIVS.W (A0),D0: divides by -1
    // As a signed word 0xFFFF is -1, so 100 becomes -100, or 0xFF9C, with remainder 0 in the upper
    // word.
    EXPECT_EQ(cpu.d[0], 0x0000FF9Cu);
    EXPECT_EQ(cpu.pc, ADDRESS_ERROR_TARGET);
}

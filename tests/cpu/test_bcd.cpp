// ABCD, SBCD, NBCD.
#include <gtest/gtest.h>

#include "arith_forms.h"

using namespace arith_test;

namespace {

constexpr uint16_t ABCD_D1_D0 = 0xC101, SBCD_D1_D0 = 0x8101, NBCD_D0 = 0x4800;

// Valid for 0 to 99 only: 63 becomes 6 << 4 | 3 = 0x63, while 100 would put 10 in the upper digit.
uint32_t to_bcd(int v) { return static_cast<uint32_t>(v / 10 << 4 | v % 10); }

// Plain decimal arithmetic on two-digit numbers.
struct Decimal {
    uint32_t byte;
    int carry;
};
// Any op other than '+' or '-' negates d and ignores s. A total outside 0 to 99 is a carry or
// borrow. Adding 200 before the remainder keeps the operand positive, as C++ gives a negative
// remainder for a negative number: 0 - 1 = -1 becomes 199 % 100 = 99 with a borrow.
Decimal decimal_model(char op, int d, int s, int x) {
    int t = op == '+' ? d + s + x : op == '-' ? d - s - x : 0 - d - x;
    const int carry = t >= 100 || t < 0;
    t = (t + 200) % 100;
    return {to_bcd(t), carry};
}

// CCR after a decimal op: X = C = carry, Z only cleared, N and V kept.
int decimal_ccr(int before, uint32_t result, int carry) {
    // The mask 0x0A keeps N and V, and the carry is copied into both X (bit 4) and C (bit 0).
    int ccr = (before & 0x0A) | carry << 4 | carry;
    // A zero result lets an earlier Z through but cannot set it; a nonzero result leaves it clear.
    if (result == 0) ccr |= before & 4;
    return ccr;
}

struct ByteCase {
    const char* what;
    uint16_t opcode;
    // These are the low bytes of D0 and D1 before the run. The NBCD rows give s as 0 because that
    // instruction has one operand.
    uint32_t d, s;
    int x;
    uint32_t result;
    int carry;
};

void run_byte_cases(const std::vector<ByteCase>& cases) {
    for (const ByteCase& k : cases) {
        // Each case runs twice, because a single starting CCR could not tell a flag that is kept
        // from one that is forced to that value.
        for (int ccr_rest : {0x00, 0x0E}) {  // N, Z, V clear or set beforehand
            SCOPED_TRACE(testing::Message() << k.what << " ccr " << ccr_rest);
            arith_reset();
            // The upper 24 bits are a marker: a byte operation must change only the low byte of
            // D0.
            cpu.d[0] = 0xABCDEF00 | k.d;
            cpu.d[1] = 0x12345600 | k.s;
            const int before = k.x << 4 | ccr_rest;
            cpu_set_ccr(static_cast<uint32_t>(before));
            EXPECT_EQ(run_at_code({k.opcode}), 8);
            EXPECT_EQ(cpu.d[0], 0xABCDEF00 | k.result);
            EXPECT_EQ(cpu_get_ccr(), decimal_ccr(before, k.result, k.carry));
        }
    }
}

}  // namespace

// This walks every pair of two-digit operands with X clear and set, and with N, Z and V clear and
// set: 40000 runs each for ABCD and SBCD, and 400 for NBCD, which needs no second operand.
TEST(Bcd, ValidDigitsMatchDecimalArithmetic) {
    arith_reset();
    for (char op : {'+', '-', 'n'}) {
        const uint16_t opcode = op == '+' ? ABCD_D1_D0 : op == '-' ? SBCD_D1_D0 : NBCD_D0;
        put_ram_words(CODE, {opcode});
        for (int d = 0; d < 100; ++d) {
            for (int s = 0; s < (op == 'n' ? 1 : 100); ++s) {
                for (int x = 0; x < 2; ++x) {
                    for (int before : {x << 4, x << 4 | 0x0E}) {
                        // D0 receives the result and the step advances pc, so the registers, CCR
                        // and pc are all set again on each pass. The opcode is stored only once
                        // per operation.
                        cpu.d[0] = 0x5A5A5A00 | to_bcd(d);
                        cpu.d[1] = 0xA5A5A500 | to_bcd(s);
                        cpu_set_ccr(static_cast<uint32_t>(before));
                        cpu.pc = CODE;
                        step_instruction();
                        const Decimal m = decimal_model(op, d, s, x);
                        ASSERT_EQ(cpu.d[0], 0x5A5A5A00 | m.byte) << op << " d " << d << " s " << s << " x " << x;
                        ASSERT_EQ(cpu_get_ccr(), decimal_ccr(before, m.byte, m.carry))
                            << op << " d " << d << " s " << s << " x " << x;
                    }
                }
            }
        }
    }
}

TEST(Bcd, PublishedCasesIncludingNonDecimalDigits) {
    // The decimal model covers digits 0 to 9 only, so results for other digits are written out.
    // For 01 + 0F the binary sum is 0x10; the low digits total 16, above 9, so 6 is added to give
    // 0x16.
    run_byte_cases({
        {"ABCD 99 + 01", ABCD_D1_D0, 0x99, 0x01, 0, 0x00, 1},
        {"ABCD 45 + 38 + X", ABCD_D1_D0, 0x45, 0x38, 1, 0x84, 0},
        {"ABCD 01 + 0F", ABCD_D1_D0, 0x01, 0x0F, 0, 0x16, 0},
        {"ABCD FF + FF + X", ABCD_D1_D0, 0xFF, 0xFF, 1, 0x65, 1},
        {"SBCD 00 - 01", SBCD_D1_D0, 0x00, 0x01, 0, 0x99, 1},
        {"SBCD 10 - 01", SBCD_D1_D0, 0x10, 0x01, 0, 0x09, 0},
        {"SBCD 00 - 00 - X", SBCD_D1_D0, 0x00, 0x00, 1, 0x99, 1},
        {"SBCD 10 - 0F", SBCD_D1_D0, 0x10, 0x0F, 0, 0xFB, 1},
        {"NBCD 00", NBCD_D0, 0x00, 0, 0, 0x00, 0},
        {"NBCD 00 - X", NBCD_D0, 0x00, 0, 1, 0x99, 1},
        {"NBCD 01", NBCD_D0, 0x01, 0, 0, 0x99, 1},
        {"NBCD 99 - X", NBCD_D0, 0x99, 0, 1, 0x00, 1},
        {"NBCD 0F", NBCD_D0, 0x0F, 0, 0, 0x85, 1},
        {"NBCD F0", NBCD_D0, 0xF0, 0, 0, 0x50, 1},
        {"NBCD FF - X", NBCD_D0, 0xFF, 0, 1, 0x34, 1},
    });
}

// D1 is both source and destination, so 45 + 45 = 90 lands in its low byte and the upper bytes
// stay.
TEST(Abcd, SameDataRegisterAddsItsOwnLowByte) {
    arith_reset();
    cpu.d[1] = 0x12345645;
    EXPECT_EQ(run_at_code({0xC301}), 8);  // ABCD D1,D1
    EXPECT_EQ(cpu.d[1], 0x12345690u);
}

// Predecrement runs from the last byte to the first, so the lowest digits are added first. Z
// starts set, survives the 00 at 0x3002, is cleared by the 01 at 0x3001 and stays clear through
// the 00 at 0x3000. That way Z describes the whole number and not just its last byte.
TEST(Abcd, ZeroResultsNeverSetZAcrossAChain) {
    arith_reset();
    put_ram_bytes(0x3000, {0x00, 0x01, 0x00});  // destination 000100, source 000000
    cpu.a[0] = 0x3003;
    cpu.a[1] = 0x2003;
    cpu_set_ccr(0x04);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run_at_code({0xC109}), 20);  // ABCD -(A1),-(A0)
    EXPECT_EQ(cpu.z, 0);
    EXPECT_EQ(cpu.a[0], 0x3000u);
    EXPECT_EQ(cpu.a[1], 0x2000u);
    EXPECT_EQ(ram_byte(0x3001), 0x01);
}

TEST(Bcd, MemoryPairsStepSourceThenDestination) {
    struct Case {
        const char* what;
        uint16_t opcode;
        // ay is the source register and ax the destination. When both are the same register it
        // steps twice, source first: A7 reads at 0x0FFE and then 0x0FFC, and A3 at 0x0FFF and then
        // 0x0FFE.
        unsigned ay, ax;
        uint32_t ay_start, ax_start;
        uint32_t src_at, dst_at;  // where the operands are read
        char op;
    };
    const Case cases[] = {
        {"ABCD -(A1),-(A0)", 0xC109, 1, 0, 0x2001, 0x3001, 0x2000, 0x3000, '+'},
        {"SBCD -(A0),-(A1)", 0x8308, 0, 1, 0x2001, 0x3001, 0x2000, 0x3000, '-'},
        {"ABCD -(A7),-(A7)", 0xCF0F, 7, 7, 0x1000, 0x1000, 0x0FFE, 0x0FFC, '+'},
        {"SBCD -(A3),-(A3)", 0x870B, 3, 3, 0x1000, 0x1000, 0x0FFF, 0x0FFE, '-'},
        {"SBCD -(A7),-(A0)", 0x810F, 7, 0, 0x1000, 0x3001, 0x0FFE, 0x3000, '-'},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        arith_reset();
        cpu.a[k.ay] = k.ay_start;
        cpu.a[k.ax] = k.ax_start;
        put_ram_byte(k.src_at, 0x27);
        put_ram_byte(k.dst_at, 0x63);
        EXPECT_EQ(run_at_code({k.opcode}), 20);
        EXPECT_EQ(cpu.a[k.ax], k.dst_at);
        // With one shared register, only its final value, the destination address, can be checked.
        if (k.ax != k.ay) {
            EXPECT_EQ(cpu.a[k.ay], k.src_at);
        }
        // The destination is the left operand: 63 + 27 gives 0x90 and 63 - 27 gives 0x36. Taking
        // the operands the other way round would give 0x64 for SBCD.
        EXPECT_EQ(ram_byte(k.dst_at), decimal_model(k.op, 63, 27, 0).byte);
        EXPECT_EQ(ram_byte(k.src_at), 0x27);
    }
}

TEST(Nbcd, EveryDestinationMode) {
    //                       Dn An (An) (An)+ -(An) d16 d8,X absw absl
    const int cycles[] = {8, 0, 12, 12, 16, 16, 20, 16, 20};
    for (int ea = EA_DN; ea <= EA_ABSL; ++ea) {
        // An is not a valid NBCD destination, and its zero count skips it.
        if (!cycles[ea]) continue;
        SCOPED_TRACE(ea_name(ea));
        arith_reset();
        cpu_set_ccr(0x04);
        const EaPlan p = plan_ea(ea, 1, CODE + 2, 0x37);
        EXPECT_EQ(run_at_code(words_of(static_cast<uint16_t>(0x4800 | p.bits), p.ext)), cycles[ea]);
        EXPECT_EQ(cpu.pc, CODE + 2 + 2 * p.ext.size());
        if (ea == EA_DN) {
            EXPECT_EQ(cpu.d[2], 0x63u);
        } else {
            EXPECT_EQ(cpu.a[2], p.a2_after);
            EXPECT_EQ(ram_byte(OPERAND), 0x63);
        }
        // 0 - 37 gives 63 with a borrow, so X and C are set (0x11), and the nonzero result clears
        // the Z set beforehand.
        EXPECT_EQ(cpu_get_ccr(), 0x11);
    }
}

// The byte step is 2 on A7 and 1 on A2. In both cases 01 negates to 0x99 at the address the mode
// selects.
TEST(Nbcd, ByteStepsOnA7AndOtherRegisters) {
    arith_reset();
    cpu.a[7] = 0x2000;
    put_ram_byte(0x2000, 0x01);
    EXPECT_EQ(run_at_code({0x481F}), 12);  // NBCD (A7)+
    EXPECT_EQ(cpu.a[7], 0x2002u);
    EXPECT_EQ(ram_byte(0x2000), 0x99);

    arith_reset();
    cpu.a[2] = 0x2000;
    put_ram_byte(0x1FFF, 0x01);
    EXPECT_EQ(run_at_code({0x4822}), 16);  // NBCD -(A2)
    EXPECT_EQ(cpu.a[2], 0x1FFFu);
    EXPECT_EQ(ram_byte(0x1FFF), 0x99);
}

TEST(Nbcd, FaultingWriteLeavesMemoryButStoresFlags) {
    arith_reset();
    put_ram_long(4 * VECTOR_BUS_ERROR, 0x5300);
    cpu.s = 0;  // user mode: below 0x800 is protected
    // Leaving user mode switches to the saved supervisor stack pointer, so it must be valid before
    // the exception pushes its frame.
    cpu.saved_ssp = STACK;
    cpu.a[0] = 0x0400;
    put_ram_byte(0x0400, 0x01);
    EXPECT_EQ(run_at_code({0x4810}), 12);  // NBCD (A0)
    // The byte keeps its old value while C and X below are set, so the flags do not depend on the
    // write succeeding. The count stays at the ordinary 12 for (An).
    EXPECT_EQ(ram_byte(0x0400), 0x01);
    EXPECT_EQ(cpu.pc, 0x5300u);
    EXPECT_EQ(cpu.c, 1);
    EXPECT_EQ(cpu.x, 1);
}

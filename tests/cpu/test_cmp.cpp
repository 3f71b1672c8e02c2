// CMP, CMPA, CMPM, CMPI: flags only, X untouched.
#include <gtest/gtest.h>

#include "arith_forms.h"

using namespace arith_test;

namespace {

//                          Dn  An (An) (An)+ -(An) d16 d8,X absw absl d16PC d8PCX #imm
const ModeCycles CMP_B = {4, 0, 8, 8, 12, 12, 16, 12, 16, 12, 16, 8};
// Word size may also read an address register, which byte size cannot; the 0 in the byte table
// marks that gap.
const ModeCycles CMP_W = {4, 4, 8, 8, 12, 12, 16, 12, 16, 12, 16, 8};
const ModeCycles CMP_L = {8, 8, 16, 16, 16, 20, 20, 20, 24, 20, 20, 16};
const ModeCycles CMPA_W = {8, 8, 12, 12, 12, 16, 16, 16, 20, 16, 16, 12};
const ModeCycles CMPA_L = {8, 8, 16, 16, 16, 20, 20, 20, 24, 20, 20, 16};
// Shared by byte and word. Each mode that exists costs 4 more than in CMP_W, the time to fetch the
// immediate word. The zeros stand for An, the PC-relative modes and #imm, which CMPI does not
// accept as destinations here.
const ModeCycles CMPI_BW = {8, 0, 12, 12, 16, 16, 20, 16, 20, 0, 0, 0};
const ModeCycles CMPI_L = {16, 0, 20, 20, 24, 24, 28, 24, 28, 0, 0, 0};

}  // namespace

TEST(Cmp, FlagsMatchTheModelForEverySizeAndKeepX) {
    for (int size : {1, 2, 4}) {
        SCOPED_TRACE(size);
        // The size code lands in bits 7-6, giving 0xB001, 0xB041 and 0xB081 for CMP D1,D0. The
        // subtraction model supplies the flags, while Writes::NOTHING demands that the difference
        // never reaches D0.
        sweep_register_form(static_cast<uint16_t>(0xB001 | size_code(size) << 6), size, sub_model, Writes::NOTHING,
                            false, 100000, 500 + size);
    }
}

TEST(Cmp, EveryAddressingModeOfEverySize) {
    check_ea_to_dreg(0xB000, sub_model, Writes::NOTHING, {CMP_B, CMP_W, CMP_L});
}

TEST(Cmpa, EveryAddressingModeComparesTheWholeRegister) {
    // Two tables are enough because CMPA has no byte form. The word form extends its source and
    // still compares all 32 bits of the address register.
    check_ea_to_areg(0xB000, sub_model, Writes::NOTHING, {CMPA_W, CMPA_L});
}

TEST(Cmpi, EveryDestinationModeTakesItsExtensionAfterTheImmediate) {
    // CMPI_BW is passed twice because the helper takes one table per size, in the order byte,
    // word, long.
    check_immediate_form(0x0C00, sub_model, Writes::NOTHING, {CMPI_BW, CMPI_BW, CMPI_L});
}

// CCR bits: X 0x10, N 0x08, Z 0x04, V 0x02, C 0x01.
TEST(Cmp, PublishedCases) {
    // In the first row 0x80 - 0x01 = 0x7F overflows, so V joins the kept X: 0x12. CMPA.W extends
    // 0x8000 to 0xFFFF8000: against the same value it gives Z, but 0x00008000 minus it is 0x10000
    // with a borrow, so C is set, and with X kept the result is 0x11.
    run_register_cases({
        {"CMP.B D1,D0", {0xB001}, 0x12345680, 0xFFFFFF01, 0, 0, 0x10, 0x12345680, 0, 0x12, 4},
        {"CMP.L D1,D0 borrow", {0xB081}, 0, 1, 0, 0, 0, 0, 0, 0x09, 8},
        {"CMP.L D1,D0 overflow", {0xB081}, 0x80000000, 1, 0, 0, 0x1F, 0x80000000, 0, 0x12, 8},
        {"CMP.W equal low words", {0xB041}, 0x11115555, 0x22225555, 0, 0, 0, 0x11115555, 0, 0x04, 4},
        {"CMPA.W D1,A0 equal", {0xB0C1}, 0, 0x8000, 0xFFFF8000, 0, 0, 0, 0xFFFF8000, 0x04, 8},
        {"CMPA.W D1,A0 extended source", {0xB0C1}, 0, 0x8000, 0x00008000, 0, 0x10, 0, 0x00008000, 0x11, 8},
        {"CMPA.W #imm,A0", {0xB0FC, 0xFFFF}, 0, 0, 0x0000FFFF, 0, 0, 0, 0x0000FFFF, 0x01, 12},
        {"CMP.B #imm,D0 low byte only", {0xB03C, 0xFF05}, 0x05, 0, 0, 0, 0, 0x05, 0, 0x04, 8},
        {"CMP.L #imm,D0", {0xB0BC, 0x0000, 0x0001}, 1, 0, 0, 0, 0x10, 1, 0, 0x14, 16},
        {"CMPI.L #imm,D0", {0x0C80, 0x0000, 0x0002}, 1, 0, 0, 0, 0, 1, 0, 0x09, 16},
    });
}

TEST(Cmp, ByteAndWordStepsOfTheSourceRegister) {
    struct Step {
        uint16_t opcode;
        unsigned reg;
        uint32_t before, after;
    };
    // The step follows the operand size, not the width of the comparison: CMPA.W advances A1 by 2
    // although it compares the full A2. A7 moves by 2 even for a byte.
    for (Step s : {Step{0xB01F, 7, 0x2000, 0x2002},   // CMP.B (A7)+,D0
                   Step{0xB01E, 6, 0x2000, 0x2001},   // CMP.B (A6)+,D0
                   Step{0xB027, 7, 0x2002, 0x2000},   // CMP.B -(A7),D0
                   Step{0xB099, 1, 0x2000, 0x2004},   // CMP.L (A1)+,D0
                   Step{0xB4D9, 1, 0x2000, 0x2002}})  // CMPA.W (A1)+,A2
    {
        SCOPED_TRACE(s.opcode);
        arith_reset();
        cpu.a[s.reg] = s.before;
        run_at_code({s.opcode});
        EXPECT_EQ(cpu.a[s.reg], s.after);
    }
}

TEST(Cmpm, ReadsSourceThenDestinationAndStepsBoth) {
    struct Case {
        const char* what;
        uint16_t opcode;
        unsigned ay, ax;
        int size;
        // The two steps are kept apart because they can differ within one instruction: in CMPM.B
        // (A7)+,(A0)+ the source register moves by 2 and the destination register by 1.
        uint32_t ay_after, ax_after;  // offsets from 0x2000 / 0x3000 (or from Ay's start when ax == ay)
        int cycles;
    };
    const Case cases[] = {
        {"CMPM.B (A0)+,(A1)+", 0xB308, 0, 1, 1, 1, 1, 12},
        {"CMPM.W (A0)+,(A1)+", 0xB348, 0, 1, 2, 2, 2, 12},
        {"CMPM.L (A0)+,(A1)+", 0xB388, 0, 1, 4, 4, 4, 20},
        {"CMPM.B (A7)+,(A0)+", 0xB10F, 7, 0, 1, 2, 1, 12},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        arith_reset();
        cpu.a[k.ay] = 0x2000;
        cpu.a[k.ax] = 0x3000;
        // Source 0x20 and destination 0x10 borrow; swapped they would not.
        put_operand(0x2000, k.size, 0x20);
        put_operand(0x3000, k.size, 0x10);
        cpu_set_ccr(0x10);
        EXPECT_EQ(run_at_code({k.opcode}), k.cycles);
        EXPECT_EQ(cpu.pc, CODE + 2);
        EXPECT_EQ(cpu.a[k.ay], 0x2000 + k.ay_after);
        EXPECT_EQ(cpu.a[k.ax], 0x3000 + k.ax_after);
        // 0x10 - 0x20 is negative and borrows, giving N and C (0x09); the X set beforehand is
        // kept, which makes 0x19.
        EXPECT_EQ(cpu_get_ccr(), 0x19);
    }
}

TEST(Cmpm, SameRegisterReadsConsecutiveOperands) {
    struct Case {
        const char* what;
        uint16_t opcode;
        unsigned reg;
        int size;
        // Not always the operand size: a byte read through A7 steps by 2, so its second operand
        // lies at 0x2002.
        uint32_t step;
    };
    const Case cases[] = {
        {"CMPM.W (A0)+,(A0)+", 0xB148, 0, 2, 2},
        {"CMPM.B (A3)+,(A3)+", 0xB70B, 3, 1, 1},
        {"CMPM.B (A7)+,(A7)+", 0xBF0F, 7, 1, 2},
        {"CMPM.L (A5)+,(A5)+", 0xBB8D, 5, 4, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        arith_reset();
        cpu.a[k.reg] = 0x2000;
        put_operand(0x2000, k.size, 0x20);         // source
        put_operand(0x2000 + k.step, k.size, 0x10);  // destination
        run_at_code({k.opcode});
        // Two steps of one register. The destination read must use the address already advanced by
        // the source read; with both reads at 0x2000 the operands would be equal and Z would be
        // set.
        EXPECT_EQ(cpu.a[k.reg], 0x2000 + 2 * k.step);
        EXPECT_EQ(cpu_get_ccr(), 0x09);  // 0x10 - 0x20: N and C
    }
}

TEST(Cmp, LateDisplacementReadFaultsWithPcAtTheDisplacement) {
    arith_reset();
    // The odd address makes the word read fault, and the value used in its place is all ones. D0
    // is set to 0xFFFF to match, so the comparison still finishes and sets Z.
    cpu.a[0] = 0x2001;
    cpu.d[0] = 0xFFFF;
    EXPECT_EQ(run_at_code({0xB068, 0x0000}), 12);  // CMP.W 0(A0),D0
    EXPECT_EQ(fault_frame_address(), 0x2001u);
    EXPECT_EQ(fault_frame_pc(), CODE + 2);
    // With d16 the pc passes the displacement only after the operand read. The frame therefore
    // holds CODE + 2, and the late advance is added to the handler address. The indexed form below
    // advances first, so its frame holds CODE + 4 and pc is the handler address itself.
    EXPECT_EQ(cpu.pc, ADDRESS_ERROR_TARGET + 2);
    EXPECT_EQ(cpu.z, 1);  // against the all-ones value

    arith_reset();
    cpu.a[0] = 0x2001;
    EXPECT_EQ(run_at_code({0xB070, 0x1000}), 16);  // CMP.W 0(A0,D1.W),D0
    EXPECT_EQ(fault_frame_pc(), CODE + 4);
    EXPECT_EQ(cpu.pc, ADDRESS_ERROR_TARGET);
}

TEST(Cmpi, DisplacementComesFromTheWordAfterTheImmediate) {
    arith_reset();
    cpu.a[0] = 0x2000;
    // This is A0 plus the displacement 0x10. If the immediate were taken as the displacement, the
    // read would go to 0x3234 instead.
    put_ram_words(0x2010, {0x1234});
    // CMPI.W #$1234,$10(A0): the prefetched word is the immediate, not the displacement.
    EXPECT_EQ(run_at_code({0x0C68, 0x1234, 0x0010}), 16);
    EXPECT_EQ(cpu.pc, CODE + 6);
    EXPECT_EQ(cpu.z, 1);
    // CMPI.L #n,abs.l: immediate at +2, address at +6.
    put_ram_long(0x2020, 0xCAFEF00D);
    EXPECT_EQ(run_at_code({0x0CB9, 0xCAFE, 0xF00D, 0x0000, 0x2020}), 28);
    // Five words in total: the opcode, two for the immediate and two for the address.
    EXPECT_EQ(cpu.pc, CODE + 10);
    EXPECT_EQ(cpu.z, 1);
}

// ADD, ADDA, ADDX, ADDI, ADDQ.
#include <gtest/gtest.h>

#include "arith_forms.h"

using namespace arith_test;

namespace {

//                              Dn  An (An) (An)+ -(An) d16 d8,X absw absl d16PC d8PCX #imm
const ModeCycles ADD_B_TO_D = {4, 0, 8, 8, 12, 12, 16, 12, 16, 12, 16, 8};
// In these tables a 0 marks a mode the form does not have: byte ADD has no An source, and a memory
// destination can be neither a register, PC-relative nor immediate.
const ModeCycles ADD_W_TO_D = {4, 4, 8, 8, 12, 12, 16, 12, 16, 12, 16, 8};
const ModeCycles ADD_L_TO_D = {8, 8, 16, 16, 16, 20, 20, 20, 24, 20, 24, 16};
// Each ADDA.W count is the ADD.W count for the same mode plus 4, for example 12 against 8 for
// (An), while ADDA.L costs the same as ADD.L to a data register in every mode.
const ModeCycles ADDA_W = {8, 8, 12, 12, 16, 16, 20, 16, 20, 16, 20, 12};
const ModeCycles ADDA_L = {8, 8, 16, 16, 16, 20, 20, 20, 24, 20, 24, 16};
const ModeCycles ADD_BW_TO_MEM = {0, 0, 12, 12, 16, 16, 20, 16, 20, 0, 0, 0};
const ModeCycles ADD_L_TO_MEM = {0, 0, 20, 20, 24, 24, 28, 24, 28, 0, 0, 0};
// ADDI costs what ADDQ costs for the same destination plus 4 for each immediate word: (An) goes
// from 12 to 16 for byte and word, and from 20 to 28 for long.
const ModeCycles ADDI_BW = {8, 0, 16, 16, 20, 20, 24, 20, 24, 0, 0, 0};
const ModeCycles ADDI_L = {16, 0, 28, 28, 32, 32, 36, 32, 36, 0, 0, 0};
const ModeCycles ADDQ_B = {4, 0, 12, 12, 16, 16, 20, 16, 20, 0, 0, 0};
// Word and long ADDQ accept An, so only the byte table has 0 there. The word form takes 8 on An
// against 4 on Dn.
const ModeCycles ADDQ_W = {4, 8, 12, 12, 16, 16, 20, 16, 20, 0, 0, 0};
const ModeCycles ADDQ_L = {8, 8, 20, 20, 24, 24, 28, 24, 28, 0, 0, 0};

constexpr int SWEEP = 100000;

}  // namespace

TEST(Add, FlagsMatchTheModelForEverySize) {
    for (int size : {1, 2, 4}) {
        SCOPED_TRACE(size);
        // 0xD001 is ADD.B D1,D0. The size goes in bits 7-6, which gives 0xD041 for word and 0xD081
        // for long.
        sweep_register_form(static_cast<uint16_t>(0xD001 | size_code(size) << 6), size, add_model, Writes::DREG, false,
                            SWEEP, 100 + size);
    }
}

TEST(Addx, FlagsMatchTheModelWithXInAndZOnlyCleared) {
    for (int size : {1, 2, 4}) {
        SCOPED_TRACE(size);
        // Setting bit 8 turns ADD D1,D0 into ADDX D1,D0. The model is the same one ADD uses, so
        // the true argument is what tells the sweep to apply the X and Z rules.
        sweep_register_form(static_cast<uint16_t>(0xD101 | size_code(size) << 6), size, add_model, Writes::DREG, true,
                            SWEEP, 200 + size);
    }
}

TEST(Add, EveryAddressingModeOfEverySize) {
    // The three tables are in byte, word, long order. Towards memory, byte and word cost the same
    // and share one table.
    check_ea_to_dreg(0xD000, add_model, Writes::DREG, {ADD_B_TO_D, ADD_W_TO_D, ADD_L_TO_D});
    check_dreg_to_memory(0xD000, add_model, {ADD_BW_TO_MEM, ADD_BW_TO_MEM, ADD_L_TO_MEM});
}

TEST(Adda, EveryAddressingModeSignExtendsWordsAndKeepsFlags) {
    check_ea_to_areg(0xD000, add_model, Writes::DREG, {ADDA_W, ADDA_L});
}

TEST(Addi, EveryDestinationModeTakesItsExtensionAfterTheImmediate) {
    check_immediate_form(0x0600, add_model, Writes::DREG, {ADDI_BW, ADDI_BW, ADDI_L});
}

TEST(Addq, EveryDestinationModeAndQuickValue) {
    check_quick_form(0x000, add_model, {ADDQ_B, ADDQ_W, ADDQ_L});
}

TEST(Addx, MemoryFormOrderAndSameRegister) { check_extend_memory(0xD000, add_model); }


// CCR bits: X 0x10, N 0x08, Z 0x04, V 0x02, C 0x01.
TEST(Add, PublishedCases) {
    // After the opcode words a row gives D0, D1, A0, A1 and CCR before the run, then D0, A0, CCR
    // and cycles after it. In the first row 0x80 + 0x80 = 0x100: the low byte becomes 0 and the
    // upper 24 bits stay, with X, Z, V and C set (0x17).
    run_register_cases({
        {"ADD.B D1,D0 carry to zero", {0xD001}, 0x12345680, 0x80, 0, 0, 0x08, 0x12345600, 0, 0x17, 4},
        {"ADD.B #imm,D0 ignores the high byte", {0xD03C, 0x12FF}, 0x01, 0, 0, 0, 0, 0x00, 0, 0x15, 8},
        {"ADD.W #imm,D0", {0xD07C, 0x8000}, 0x11118000, 0, 0, 0, 0, 0x11110000, 0, 0x17, 8},
        {"ADD.L D1,D0 overflow", {0xD081}, 0x7FFFFFFF, 1, 0, 0, 0x15, 0x80000000, 0, 0x0A, 8},
        {"ADD.L #imm,D0", {0xD0BC, 0x1234, 0x5678}, 0x11111111, 0, 0, 0, 0, 0x23456789, 0, 0, 16},
        {"ADD.W A1,D0 low word", {0xD049}, 0x00010000, 0, 0, 0x12345678, 0, 0x00015678, 0, 0, 4},
        {"ADDA.W D1,A0", {0xD0C1}, 0, 0x12348000, 0x00010000, 0, 0x1F, 0, 0x00008000, 0x1F, 8},
        {"ADDA.W #imm,A0", {0xD0FC, 0xFFFE}, 0, 0, 0x00010000, 0, 0x0A, 0, 0x0000FFFE, 0x0A, 12},
        {"ADDA.L D1,A0", {0xD1C1}, 0, 0x12348000, 0x00010000, 0, 0, 0, 0x12358000, 0, 8},
        {"ADDX.L zero result keeps Z set", {0xD181}, 0xFFFFFFFF, 0, 0, 0, 0x14, 0, 0, 0x15, 8},
        {"ADDX.L zero result keeps Z clear", {0xD181}, 0xFFFFFFFF, 0, 0, 0, 0x10, 0, 0, 0x11, 8},
        {"ADDX.L nonzero clears Z", {0xD181}, 1, 0, 0, 0, 0x14, 2, 0, 0x00, 8},
        {"ADDX.W overflow", {0xD141}, 0x7FFF, 0, 0, 0, 0x10, 0x8000, 0, 0x0A, 4},
        {"ADDX.B all ones", {0xD101}, 0xFF, 0xFF, 0, 0, 0x10, 0xFF, 0, 0x19, 4},
        {"ADDQ.W #8,D0", {0x5040}, 0xFFFFFFF8, 0, 0, 0, 0, 0xFFFF0000, 0, 0x15, 4},
        {"ADDQ.W #1,A0 whole register", {0x5248}, 0, 0, 0x0000FFFF, 0, 0x1F, 0, 0x00010000, 0x1F, 8},
        {"ADDI.B #$FF,D0", {0x0600, 0x00FF}, 0xAB01, 0, 0, 0, 0, 0xAB00, 0, 0x15, 8},
        {"ADDI.B with high byte set", {0x0600, 0x12FF}, 0xAB01, 0, 0, 0, 0, 0xAB00, 0, 0x15, 8},
        {"ADDI.L #$80000000", {0x0680, 0x8000, 0x0000}, 0x80000000, 0, 0, 0, 0, 0, 0, 0x17, 16},
        {"ADDI.L #1 to all ones", {0x0680, 0x0000, 0x0001}, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0x15, 16},
    });
}

// 0x0001 + 0x7FFF = 0x8000 turns two positive words into a negative one, so N and V are set (0x0A)
// without a carry. The 0xAAAA half shows that the word result is merged into D1.
TEST(Addi, WordToD1KeepsTheUpperHalf) {
    arith_reset();
    cpu.d[1] = 0xAAAA0001;
    EXPECT_EQ(run_at_code({0x0641, 0x7FFF}), 8);
    EXPECT_EQ(cpu.d[1], 0xAAAA8000u);
    EXPECT_EQ(cpu_get_ccr(), 0x0A);
}

// A quick field of 0 means 8, so 0xFFFFFFFC + 8 wraps to 4. An address register destination leaves
// the CCR alone, so the wrap must not change the flags.
TEST(Addq, LongToA7WrapsAndKeepsFlags) {
    arith_reset();
    cpu.a[7] = 0xFFFFFFFC;
    cpu_set_ccr(0x15);
    EXPECT_EQ(run_at_code({0x508F}), 8);
    EXPECT_EQ(cpu.a[7], 4u);
    EXPECT_EQ(cpu_get_ccr(), 0x15);
}

// The word 0xFFF0 is -16 once sign-extended. The postincrement moves A0 to 0x2002 before the
// addition, so the result is 0x1FF2; adding to the old A0 would give 0x1FF0.
TEST(Adda, PostincrementOnItsOwnRegisterUsesTheSteppedValue) {
    arith_reset();
    cpu.a[0] = 0x2000;
    put_ram_words(0x2000, {0xFFF0});
    EXPECT_EQ(run_at_code({0xD0D8}), 12);  // ADDA.W (A0)+,A0
    EXPECT_EQ(cpu.a[0], 0x2002u - 0x10);
}

// A long source indexed on the PC takes 4 cycles more than the same source indexed on A0, for ADD
// and ADDA alike. The last line is the contrast at 20.
TEST(Add, LongPcIndexSourcesTake24) {
    arith_reset();
    EXPECT_EQ(run_at_code({0xD0BB, 0x0000}), 24);  // ADD.L d8(PC,D0),D0
    EXPECT_EQ(run_at_code({0xD1FB, 0x0000}), 24);  // ADDA.L d8(PC,D0),A0
    EXPECT_EQ(run_at_code({0xD0B0, 0x0000}), 20);  // ADD.L d8(A0,D0),D0
}

// SUB, SUBA, SUBX, SUBI, SUBQ.
#include <gtest/gtest.h>

#include "arith_forms.h"

using namespace arith_test;

namespace {

//                              Dn  An (An) (An)+ -(An) d16 d8,X absw absl d16PC d8PCX #imm
const ModeCycles SUB_B_TO_D = {4, 0, 8, 8, 12, 12, 16, 12, 16, 12, 16, 8};
// A 0 stands for a mode the form does not have; SUB.B takes no address register, while SUB.W reads
// one as cheaply as a data register.
const ModeCycles SUB_W_TO_D = {4, 4, 8, 8, 12, 12, 16, 12, 16, 12, 16, 8};
const ModeCycles SUB_L_TO_D = {8, 8, 16, 16, 16, 20, 20, 20, 24, 20, 24, 16};
const ModeCycles SUBA_W = {8, 8, 12, 12, 16, 16, 20, 16, 20, 16, 20, 12};
const ModeCycles SUBA_L = {8, 8, 16, 16, 16, 20, 20, 20, 24, 20, 24, 16};
// With Dn or An as the destination these opcodes are SUBX instead, and PC-relative and immediate
// operands cannot be written, so those entries are 0.
const ModeCycles SUB_BW_TO_MEM = {0, 0, 12, 12, 16, 16, 20, 16, 20, 0, 0, 0};
const ModeCycles SUB_L_TO_MEM = {0, 0, 20, 20, 24, 24, 28, 24, 28, 0, 0, 0};
const ModeCycles SUBI_BW = {8, 0, 16, 16, 20, 20, 24, 20, 24, 0, 0, 0};
const ModeCycles SUBI_L = {16, 0, 28, 28, 32, 32, 36, 32, 36, 0, 0, 0};
const ModeCycles SUBQ_B = {4, 0, 12, 12, 16, 16, 20, 16, 20, 0, 0, 0};
// On An the subtraction covers all 32 bits even at word size, which costs 8 cycles where Dn takes
// 4.
const ModeCycles SUBQ_W = {4, 8, 12, 12, 16, 16, 20, 16, 20, 0, 0, 0};
const ModeCycles SUBQ_L = {8, 8, 20, 20, 24, 24, 28, 24, 28, 0, 0, 0};

constexpr int SWEEP = 100000;

}  // namespace

TEST(Sub, FlagsMatchTheModelForEverySize) {
    for (int size : {1, 2, 4}) {
        SCOPED_TRACE(size);
        // 0x9001 is SUB.B D1,D0. The size goes in bits 6-7, so the word form is 0x9041 and the
        // long form 0x9081.
        sweep_register_form(static_cast<uint16_t>(0x9001 | size_code(size) << 6), size, sub_model, Writes::DREG, false,
                            SWEEP, 300 + size);
    }
}

TEST(Subx, FlagsMatchTheModelWithXInAndZOnlyCleared) {
    for (int size : {1, 2, 4}) {
        SCOPED_TRACE(size);
        sweep_register_form(static_cast<uint16_t>(0x9101 | size_code(size) << 6), size, sub_model, Writes::DREG, true,
                            SWEEP, 400 + size);
    }
}

TEST(Sub, EveryAddressingModeOfEverySize) {
    check_ea_to_dreg(0x9000, sub_model, Writes::DREG, {SUB_B_TO_D, SUB_W_TO_D, SUB_L_TO_D});
    // Same base as above: bit 8, which sends the result to memory, is left to the helper.
    check_dreg_to_memory(0x9000, sub_model, {SUB_BW_TO_MEM, SUB_BW_TO_MEM, SUB_L_TO_MEM});
}

TEST(Suba, EveryAddressingModeSignExtendsWordsAndKeepsFlags) {
    check_ea_to_areg(0x9000, sub_model, Writes::DREG, {SUBA_W, SUBA_L});
}

TEST(Subi, EveryDestinationModeTakesItsExtensionAfterTheImmediate) {
    check_immediate_form(0x0400, sub_model, Writes::DREG, {SUBI_BW, SUBI_BW, SUBI_L});
}

TEST(Subq, EveryDestinationModeAndQuickValue) {
    // Bit 8 tells SUBQ from ADDQ; the 0x5000 of the line is not passed.
    check_quick_form(0x100, sub_model, {SUBQ_B, SUBQ_W, SUBQ_L});
}

TEST(Subx, MemoryFormOrderAndSameRegister) { check_extend_memory(0x9000, sub_model); }

// CCR bits: X 0x10, N 0x08, Z 0x04, V 0x02, C 0x01.
TEST(Sub, PublishedCases) {
    // The CCR before the run stands just ahead of the last four numbers, which are D0, A0, CCR and
    // cycles after it. SUBA.W sign-extends 0x8000, so 0x10000 - 0xFFFF8000 gives 0x18000, where
    // SUBA.L gives 0x8000. SUBX can clear Z but not set it: 0x10001 - 0x10000 - X is 0, and Z
    // stays as it was, set from 0x14 and clear from 0x10.
    run_register_cases({
        {"SUB.B D1,D0 borrow", {0x9001}, 0x12345600, 0x01, 0, 0, 0, 0x123456FF, 0, 0x19, 4},
        {"SUB.W D1,D0 overflow", {0x9041}, 0xABCD8000, 0x0001, 0, 0, 0, 0xABCD7FFF, 0, 0x02, 4},
        {"SUB.L D0,D0", {0x9080}, 0x12345678, 0, 0, 0, 0x1B, 0, 0, 0x04, 8},
        {"SUB.W #imm,D0", {0x907C, 0x0001}, 0x00010000, 0, 0, 0, 0, 0x0001FFFF, 0, 0x19, 8},
        {"SUB.B #imm,D0 low byte only", {0x903C, 0x1234}, 0x50, 0, 0, 0, 0, 0x1C, 0, 0, 8},
        {"SUB.L #imm,D0", {0x90BC, 0x0001, 0x0001}, 0x00020003, 0, 0, 0, 0, 0x00010002, 0, 0, 16},
        {"SUBA.W D0,A0", {0x90C0}, 0x8000, 0, 0x00010000, 0, 0x0A, 0x8000, 0x00018000, 0x0A, 8},
        {"SUBA.L D0,A0", {0x91C0}, 0x8000, 0, 0x00010000, 0, 0x0A, 0x8000, 0x00008000, 0x0A, 8},
        {"SUBX.L to zero keeps Z set", {0x9181}, 0x10001, 0x10000, 0, 0, 0x14, 0, 0, 0x04, 8},
        {"SUBX.L to zero keeps Z clear", {0x9181}, 0x10001, 0x10000, 0, 0, 0x10, 0, 0, 0x00, 8},
        {"SUBX.L borrow", {0x9181}, 0x10000, 0x10000, 0, 0, 0x14, 0xFFFFFFFF, 0, 0x19, 8},
        {"SUBX.B overflow to zero", {0x9101}, 0x80, 0x7F, 0, 0, 0x10, 0x00, 0, 0x02, 4},
        {"SUBQ.L #8,D0", {0x5180}, 5, 0, 0, 0, 0, 0xFFFFFFFD, 0, 0x19, 8},
        {"SUBQ.B #1,D0", {0x5300}, 0x12345600, 0, 0, 0, 0, 0x123456FF, 0, 0x19, 4},
        {"SUBQ.W #1,A0 whole register", {0x5348}, 0, 0, 0x00010000, 0, 0x1F, 0, 0x0000FFFF, 0x1F, 8},
        {"SUBQ.L #8,A0", {0x5188}, 0, 0, 4, 0, 0, 0, 0xFFFFFFFC, 0, 8},
        {"SUBI.W #1,D0 overflow", {0x0440, 0x0001}, 0xABCD8000, 0, 0, 0, 0x1D, 0xABCD7FFF, 0, 0x02, 8},
        {"SUBI.L #1 from $80000000", {0x0480, 0x0000, 0x0001}, 0x80000000, 0, 0, 0, 0, 0x7FFFFFFF, 0, 0x02, 16},
        {"SUBI.L #0 clears V, C, X", {0x0480, 0x0000, 0x0000}, 0x12345678, 0, 0, 0, 0x13, 0x12345678, 0, 0, 16},
        {"SUBI.B high byte ignored", {0x0400, 0xAB05}, 0x10, 0, 0, 0, 0, 0x0B, 0, 0, 8},
    });
}

TEST(Suba, PostincrementAndPredecrementOnItsOwnRegister) {
    arith_reset();
    cpu.a[0] = 0x2000;
    put_ram_words(0x2000, {0x0010});
    // The increment comes before A0 is read as the destination: 0x2002 - 0x10 = 0x1FF2.
    EXPECT_EQ(run_at_code({0x90D8}), 12);  // SUBA.W (A0)+,A0
    EXPECT_EQ(cpu.a[0], 0x1FF2u);

    arith_reset();
    cpu.a[0] = 0x2004;
    put_ram_long(0x2000, 0x10);
    // The decrement counts as well: 0x2004 - 4 - 0x10 = 0x1FF0.
    EXPECT_EQ(run_at_code({0x91E0}), 16);  // SUBA.L -(A0),A0
    EXPECT_EQ(cpu.a[0], 0x1FF0u);
}

TEST(Sub, PcRelativeSourceIsRelativeToItsExtensionWord) {
    arith_reset();
    // The extension word lies at 0x1002, so a displacement of 0x10 reaches 0x1012; counting from
    // the opcode would reach 0x1010.
    put_ram_words(0x1012, {0x0123});
    cpu.d[0] = 0x1000;
    EXPECT_EQ(run_at_code({0x907A, 0x0010}), 12);  // SUB.W d16(PC),D0
    EXPECT_EQ(cpu.d[0], 0x1000u - 0x0123);
    EXPECT_EQ(cpu.pc, CODE + 4);
}

TEST(Subx, SourceFaultDoesNotStopTheDestination) {
    arith_reset();
    cpu.a[1] = 0x2003;  // -(A1) word at 0x2001: odd
    cpu.a[0] = 0x3002;
    put_ram_words(0x3000, {0x0005});
    // The faulting read gives 0xFFFF and the instruction runs on: A0 still steps down, 5 - 0xFFFF
    // is stored as 6 and the borrow sets C, though pc is already at the address error handler.
    EXPECT_EQ(run_at_code({0x9149}), 20);  // SUBX.W -(A1),-(A0)
    EXPECT_EQ(cpu.pc, ADDRESS_ERROR_TARGET);
    EXPECT_EQ(cpu.a[1], 0x2001u);
    EXPECT_EQ(cpu.a[0], 0x3000u);
    EXPECT_EQ(ram_word(0x3000), 0x0006u);  // 5 - 0xFFFF
    EXPECT_EQ(cpu.c, 1);
}

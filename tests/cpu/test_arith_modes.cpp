// Across the arithmetic families: invalid mode-7 sub-modes, the byte step on
// A7, and when pc passes a (d16,An) displacement relative to the operand read.
#include <gtest/gtest.h>

#include <numeric>

#include "arith_harness.h"

using namespace arith_test;

namespace {

// A mode-7 slot: its opcode with bits 2-0 clear, the sub-modes it accepts,
// the immediate words it takes before recognising the sub-mode, and the
// count of its invalid path.
struct ModeSevenSlot {
    const char* name;
    // Bits 5-3 are already 7 here, so OR-ing in a value from 0 to 7 selects the sub-mode.
    uint16_t opcode;
    unsigned valid;  // bit k: sub-mode k accepted
    // This also fixes the pc the illegal-instruction frame must hold, because immediates are
    // consumed before the sub-mode is refused.
    int immediate_words;
    int cycles;
};

// DATA accepts sub-modes 0 to 4 (the two absolute modes, the two PC-relative ones and immediate),
// which leaves 5 to 7 to test. ALTERABLE accepts only the two absolute modes, which leaves 2 to 7.
constexpr unsigned DATA = 0x1F, ALTERABLE = 0x03;

// The counts belong to the refusing path and differ by form. ADD.B, for example, is charged 8 when
// <ea> is the source and 16 when it is the destination.
const ModeSevenSlot MODE_SEVEN_SLOTS[] = {
    {"ADD.B <ea>,D0", 0xD038, DATA, 0, 8},    {"ADD.W <ea>,D0", 0xD078, DATA, 0, 8},
    {"ADD.L <ea>,D0", 0xD0B8, DATA, 0, 16},   {"ADDA.W <ea>,A0", 0xD0F8, DATA, 0, 12},
    {"ADDA.L <ea>,A0", 0xD1F8, DATA, 0, 16},  {"ADD.B D0,<ea>", 0xD138, ALTERABLE, 0, 16},
    {"ADD.W D0,<ea>", 0xD178, ALTERABLE, 0, 16}, {"ADD.L D0,<ea>", 0xD1B8, ALTERABLE, 0, 24},
    {"SUB.B <ea>,D0", 0x9038, DATA, 0, 8},    {"SUB.W <ea>,D0", 0x9078, DATA, 0, 8},
    {"SUB.L <ea>,D0", 0x90B8, DATA, 0, 16},   {"SUBA.W <ea>,A0", 0x90F8, DATA, 0, 12},
    {"SUBA.L <ea>,A0", 0x91F8, DATA, 0, 16},  {"SUB.B D0,<ea>", 0x9138, ALTERABLE, 0, 16},
    {"SUB.W D0,<ea>", 0x9178, ALTERABLE, 0, 16}, {"SUB.L D0,<ea>", 0x91B8, ALTERABLE, 0, 24},
    {"CMP.B <ea>,D0", 0xB038, DATA, 0, 8},    {"CMP.W <ea>,D0", 0xB078, DATA, 0, 8},
    {"CMP.L <ea>,D0", 0xB0B8, DATA, 0, 16},   {"CMPA.W <ea>,A0", 0xB0F8, DATA, 0, 12},
    {"CMPA.L <ea>,A0", 0xB1F8, DATA, 0, 16},  {"ADDI.B", 0x0638, ALTERABLE, 1, 20},
    {"ADDI.W", 0x0678, ALTERABLE, 1, 20},     {"ADDI.L", 0x06B8, ALTERABLE, 2, 32},
    {"SUBI.B", 0x0438, ALTERABLE, 1, 20},     {"SUBI.W", 0x0478, ALTERABLE, 1, 20},
    {"SUBI.L", 0x04B8, ALTERABLE, 2, 32},     {"CMPI.B", 0x0C38, ALTERABLE, 1, 16},
    {"CMPI.W", 0x0C78, ALTERABLE, 1, 16},     {"CMPI.L", 0x0CB8, ALTERABLE, 2, 24},
    {"ADDQ.B #8", 0x5038, ALTERABLE, 0, 16},  {"ADDQ.W #3", 0x5678, ALTERABLE, 0, 16},
    {"ADDQ.L #8", 0x50B8, ALTERABLE, 0, 24},  {"SUBQ.B #1", 0x5338, ALTERABLE, 0, 16},
    {"SUBQ.W #8", 0x5178, ALTERABLE, 0, 16},  {"SUBQ.L #7", 0x5FB8, ALTERABLE, 0, 24},
    {"MULU.W <ea>,D0", 0xC0F8, DATA, 0, 76},  {"MULS.W <ea>,D7", 0xCFF8, DATA, 0, 76},
    {"DIVU.W <ea>,D0", 0x80F8, DATA, 0, 144}, {"DIVS.W <ea>,D5", 0x8BF8, DATA, 0, 164},
    {"NBCD <ea>", 0x4838, ALTERABLE, 0, 16},
};

// Fills registers and memory so that any stray access or write would show.
void seed_state() {
    // Each register gets its own value, such as 0x01010101 in D0 and 0x07070707 in D6, so a write
    // to the wrong one shows. The address loop stops before A7, which must keep pointing at the
    // stack for the exception frame.
    for (int r = 0; r < 7; ++r) cpu.d[r] = 0x01010101u * static_cast<uint32_t>(r + 1);
    for (int r = 0; r < 7; ++r) cpu.a[r] = OPERAND + 0x100 * static_cast<uint32_t>(r);
    cpu_set_ccr(0x15);
}

// Multiplying by 31 before adding each byte makes the sum depend on position, so two swapped bytes
// change it where a plain total would not. The exception frame must lie outside 0x2000 to 0x3FFF,
// or pushing it would alter the sum.
uint32_t operand_area_sum() {
    uint32_t sum = 0;
    for (uint32_t a = 0x2000; a < 0x4000; ++a) sum = sum * 31 + ram_byte(a);
    return sum;
}

}  // namespace

TEST(ArithmeticModes, InvalidSubModesRaiseIllegalAndDoNothingElse) {
    int checked = 0;
    for (const ModeSevenSlot& slot : MODE_SEVEN_SLOTS) {
        for (unsigned sub = 0; sub < 8; ++sub) {
            if (slot.valid & (1u << sub)) continue;
            const uint16_t opcode = static_cast<uint16_t>(slot.opcode | sub);
            SCOPED_TRACE(testing::Message() << slot.name << " opcode " << std::hex << opcode);
            arith_reset();
            seed_state();
            // Neighbouring words differ by 14, so data moved from one word to the next does not go
            // unnoticed.
            for (uint32_t a = 0x2000; a < 0x4000; a += 2) put_ram_words(a, {static_cast<uint16_t>(a * 7)});
            std::vector<uint16_t> words{opcode};
            // Read as a short absolute address, 0x3000 lies inside the summed area, so a handler
            // that went on to write there would change the sum.
            for (int i = 0; i < slot.immediate_words + 4; ++i) words.push_back(0x3000);  // immediate, then would-be addresses
            // The copy has to be taken after seeding and before the run, since the register loop
            // below compares against it.
            CpuState before = cpu;
            const uint32_t memory_before = operand_area_sum();
            EXPECT_EQ(run_at_code(words), slot.cycles);
            EXPECT_EQ(cpu.pc, ILLEGAL_TARGET);
            // The stacked pc is the opcode's address plus the immediates taken: CODE for ADD.W,
            // CODE + 2 for ADDI.W and CODE + 4 for ADDI.L.
            EXPECT_EQ(stacked_pc(), CODE + 2 * static_cast<uint32_t>(slot.immediate_words));
            EXPECT_EQ(stacked_sr() & 0x1F, 0x15);
            // The frame is six bytes, two for SR and four for pc.
            EXPECT_EQ(cpu.a[7], STACK - 6);
            // The loop stops at register 14 because A7 has moved down by the frame and is checked
            // on its own above.
            for (int r = 0; r < 15; ++r) EXPECT_EQ(cpu.regs[r], before.regs[r]) << "register " << r;
            EXPECT_EQ(cpu_get_ccr(), 0x15);
            EXPECT_EQ(operand_area_sum(), memory_before);
            ++checked;
        }
    }
    // This catches a table or mask change that makes the loops skip every sub-mode, which would
    // otherwise pass without testing anything.
    EXPECT_GT(checked, 0);
}

// A byte step on A7 is 2 so that the stack pointer stays even. The A0, A1, A2 and A6 rows show the
// ordinary step of 1, and the word and long rows show that larger operands step by their own size.
TEST(ArithmeticModes, ByteOperandsStepA7ByTwoAndOtherRegistersByOne) {
    struct Step {
        const char* what;
        std::vector<uint16_t> words;
        unsigned reg;
        int32_t delta;
    };
    const Step steps[] = {
        {"SUB.B (A7)+,D0", {0x901F}, 7, 2},        {"SUB.B (A6)+,D0", {0x901E}, 6, 1},
        {"SUB.B D0,-(A7)", {0x9127}, 7, -2},       {"ADD.B D0,(A7)+", {0xD11F}, 7, 2},
        {"ADD.B D0,(A0)+", {0xD118}, 0, 1},        {"ADD.W D0,(A7)+", {0xD15F}, 7, 2},
        {"ADD.B -(A7),D0", {0xD027}, 7, -2},       {"CMP.B -(A7),D0", {0xB027}, 7, -2},
        {"ADDQ.B #1,(A7)+", {0x521F}, 7, 2},       {"ADDQ.B #1,(A1)+", {0x5219}, 1, 1},
        {"SUBQ.B #1,(A7)+", {0x531F}, 7, 2},       {"ADDI.B #1,-(A7)", {0x0627, 0x0001}, 7, -2},
        {"ADDI.B #1,-(A0)", {0x0620, 0x0001}, 0, -1}, {"SUBI.B #1,-(A7)", {0x0427, 0x0001}, 7, -2},
        {"CMPI.B #1,(A7)+", {0x0C1F, 0x0001}, 7, 2}, {"NBCD (A7)+", {0x481F}, 7, 2},
        {"NBCD -(A2)", {0x4822}, 2, -1},           {"MULU.W (A7)+,D0", {0xC0DF}, 7, 2},
        {"DIVU.W -(A7),D0", {0x80E7}, 7, -2},      {"SUB.L (A3)+,D0", {0x909B}, 3, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        arith_reset();
        cpu.a[s.reg] = 0x2000;
        // The three words cover every operand here, from -(A7) at 0x1FFE to the long read at
        // 0x2000. A zero divisor would make DIVU trap, which would push a frame through A7 and
        // move pc, spoiling both checks.
        put_ram_words(0x1FFE, {0x0001, 0x0001, 0x0001});  // nonzero divisors
        run_at_code(s.words);
        EXPECT_EQ(cpu.a[s.reg], static_cast<uint32_t>(0x2000 + s.delta));
        // pc must end just past the opcode and any immediate word, which also shows that no
        // exception was taken.
        EXPECT_EQ(cpu.pc, CODE + 2 * s.words.size());
    }
}

// A word operand at an odd address: the address error's frame shows where pc
// stood at the read, and the handler's later pc advances add to the vector's.
TEST(ArithmeticModes, DisplacementSourcesAreReadBeforePcPassesTheDisplacement) {
    struct Case {
        const char* what;
        std::vector<uint16_t> words;
        // frame_pc is the pc saved when the operand access faults; final_pc is the pc once the
        // handler has returned.
        uint32_t frame_pc, final_pc;
    };
    // In the late rows pc still points at the displacement word, CODE + 2, when the read faults.
    // The exception then loads pc with the vector's target, and the handler's remaining advance of
    // 2 lands on top of it, giving target + 2. Where pc moved first, the frame holds the address
    // after all extension words, CODE + 8 for SUBI.L, and the target stays as loaded.
    const uint32_t late = CODE + 2, target = ADDRESS_ERROR_TARGET;
    const Case cases[] = {
        // (d16,An) sources of the <ea>,Dn and <ea>,An forms: read with pc at the displacement.
        {"ADD.W 0(A0),D0", {0xD068, 0}, late, target + 2},   {"ADD.L 0(A0),D0", {0xD0A8, 0}, late, target + 2},
        {"ADDA.W 0(A0),A1", {0xD2E8, 0}, late, target + 2},  {"ADDA.L 0(A0),A1", {0xD3E8, 0}, late, target + 2},
        {"SUB.W 0(A0),D0", {0x9068, 0}, late, target + 2},   {"SUB.L 0(A0),D0", {0x90A8, 0}, late, target + 2},
        {"SUBA.W 0(A0),A1", {0x92E8, 0}, late, target + 2},  {"SUBA.L 0(A0),A1", {0x93E8, 0}, late, target + 2},
        {"CMP.W 0(A0),D0", {0xB068, 0}, late, target + 2},   {"CMP.L 0(A0),D0", {0xB0A8, 0}, late, target + 2},
        {"CMPA.W 0(A0),A1", {0xB2E8, 0}, late, target + 2},  {"CMPA.L 0(A0),A1", {0xB3E8, 0}, late, target + 2},
        {"MULU.W 0(A0),D0", {0xC0E8, 0}, late, target + 2},  {"MULS.W 0(A0),D0", {0xC1E8, 0}, late, target + 2},
        {"DIVU.W 0(A0),D0", {0x80E8, 0}, late, target + 2},  {"DIVS.W 0(A0),D0", {0x81E8, 0}, late, target + 2},
        // Every other operand moves pc first.
        {"ADD.W 0(A0,D1.W),D0", {0xD070, 0x1000}, CODE + 4, target},
        {"SUB.W abs.w,D0", {0x9078, 0x2001}, CODE + 4, target},
        {"ADD.W D0,0(A0)", {0xD168, 0}, CODE + 4, target},
        {"SUB.L D0,0(A0)", {0x91A8, 0}, CODE + 4, target},
        {"ADDQ.W #1,0(A0)", {0x5268, 0}, CODE + 4, target},
        {"SUBQ.L #1,0(A0)", {0x53A8, 0}, CODE + 4, target},
        {"ADDI.W #1,0(A0)", {0x0668, 1, 0}, CODE + 6, target},
        {"SUBI.L #1,0(A0)", {0x04A8, 0, 1, 0}, CODE + 8, target},
        {"CMPI.W #1,0(A0)", {0x0C68, 1, 0}, CODE + 6, target},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        arith_reset();
        // An odd address makes word and long accesses fault. The displacements and the index are
        // zero, so the effective address stays 0x2001, which is also the value the abs.w row
        // encodes.
        cpu.a[0] = 0x2001;
        cpu.d[0] = 0x12340005;
        run_at_code(k.words);
        EXPECT_EQ(fault_frame_address(), 0x2001u);
        EXPECT_EQ(fault_frame_pc(), k.frame_pc);
        EXPECT_EQ(cpu.pc, k.final_pc);
    }
}

// A faulting read does not stop the handler: it carries on with all ones as the operand. Here the
// low word is 1 + 0xFFFF = 0 with a carry, so X, Z and C are set (0x15) and the upper half of D0
// is kept.
TEST(ArithmeticModes, FaultingReadGivesAllOnesAndFlagsAreStoredBeforeTheWrite) {
    arith_reset();
    cpu.a[0] = 0x2001;
    cpu.d[0] = 0x00010001;
    run_at_code({0xD068, 0});  // ADD.W 0(A0),D0: 1 + 0xFFFF
    EXPECT_EQ(cpu.d[0], 0x00010000u);
    EXPECT_EQ(cpu_get_ccr(), 0x15);

    arith_reset();
    cpu.a[0] = 0x2001;
    cpu.a[1] = 0x5;
    run_at_code({0x92E8, 0});  // SUBA.W 0(A0),A1: subtracts -1
    // The all-ones word is sign-extended to -1 before the subtraction, so 5 - (-1) = 6.
    EXPECT_EQ(cpu.a[1], 0x6u);

    // ADD.W D0,(A0) with A0 odd: read and write both fault; the flags of
    // 0xFFFF + 1 are already stored when the write's exception is taken.
    arith_reset();
    cpu.a[0] = 0x2001;
    cpu.d[0] = 1;
    run_at_code({0xD150});
    EXPECT_EQ(cpu_get_ccr(), 0x15);
    // Each address-error frame is 14 bytes. The read's frame lies directly below STACK and the
    // write's below that, so the second begins at STACK - 28, with SR at offset 8. Finding 0x15
    // there proves the flags were stored before the write was tried.
    EXPECT_EQ(ram_word(STACK - 28 + 8) & 0x1F, 0x15);  // SR in the write's frame
}

// Scc, DBcc, Bcc, BRA, BSR.
#include "handler_fixture.h"

using namespace fixture;

namespace {

// The sixteen conditions, written from the condition table.
bool condition(unsigned cc, int n, int z, int v, int c) {
    // Each odd code is the negation of the even code before it. Codes 12 to 15 compare N with V,
    // which tells the sign of a signed difference even when it overflowed.
    switch (cc) {
        case 0: return true;
        case 1: return false;
        case 2: return !c && !z;
        case 3: return c || z;
        case 4: return !c;
        case 5: return c;
        case 6: return !z;
        case 7: return z;
        case 8: return !v;
        case 9: return v;
        case 10: return !n;
        case 11: return n;
        case 12: return n == v;
        case 13: return n != v;
        case 14: return !z && n == v;
        default: return z || n != v;
    }
}
// Unpacks the flags from N in bit 3 down to C in bit 0. Code 14 with 0x08 sees N = 1, V = 0 and Z
// = 0, and is false because N and V differ.
bool condition_of(unsigned cc, unsigned nzvc) {
    return condition(cc, nzvc >> 3 & 1, nzvc >> 2 & 1, nzvc >> 1 & 1, nzvc & 1);
}
// Flags that make cc true or false, if any.
int flags_for(unsigned cc, bool want) {
    // Returns the lowest matching set, so flags_for(3, true) gives 1, C alone. Code 0 is never
    // false and code 1 never true; those two requests give -1, which callers must not load as
    // flags.
    for (unsigned f = 0; f < 16; ++f)
        if (condition_of(cc, f) == want) return static_cast<int>(f);
    return -1;
}

class Branch : public HandlerTest {};

TEST_F(Branch, SccDataRegisterEveryConditionAndFlagSet) {
    for (unsigned cc = 0; cc < 16; ++cc) {
        for (unsigned f = 0; f < 32; ++f) {
            reset_cpu();
            // Rotates through D0-D7 as the flags advance, so each condition meets each data
            // register without another loop.
            const unsigned r = (cc + f) & 7;
            cpu.d[r] = 0x12345678;
            cpu_set_ccr(f);
            EXPECT_EQ(run({static_cast<uint16_t>(0x50C0 | cc << 8 | r)}), 4);
            // The upper limit of 32 flag sets includes X, which is masked off here because no
            // condition reads it; the CCR check below still demands that it is kept.
            const uint32_t byte = condition_of(cc, f & 15) ? 0xFF : 0x00;
            // Only the low byte may change: 0x12345678 becomes 0x123456FF or 0x12345600.
            EXPECT_EQ(cpu.d[r], 0x12345600u | byte) << "cc " << cc << " flags " << f;
            EXPECT_EQ(ccr(), static_cast<int>(f));
            EXPECT_EQ(cpu.pc, CODE + 2);
        }
    }
}

TEST_F(Branch, SccMemoryDestinations) {
    const struct {
        int am;
        int cycles;
    } modes[] = {{IND, 12}, {POSTINC, 12}, {PREDEC, 16}, {D16, 16}, {INDEX, 20}, {ABSW, 16}, {ABSL, 20}};
    for (const auto& mode : modes) {
        for (unsigned reg = 0; reg < 8; ++reg) {
            // Absolute modes have no register to vary, so one pass is enough. The comparison
            // relies on ABSW and ABSL being numbered after the modes that use a register.
            if (mode.am >= ABSW && reg > 0) break;
            for (unsigned cc : {0u, 1u, 6u}) {
                SCOPED_TRACE(testing::Message() << am_name(mode.am) << " reg " << reg << " cc " << cc);
                reset_cpu();
                spread_registers();
                cpu_set_ccr(0x04);  // NE false
                // The snapshot has to be taken before the run. The model's address calculation
                // works on it, and expect_registers then compares the CPU with it, including the
                // step of (An)+ and -(An).
                Regs m = Regs::of_cpu();
                const Operand d = model_operand(m, mode.am, 1, reg, CODE + 2, 0);
                // 0x5A is neither of the two possible results, so a missing write is noticed for a
                // false condition as well.
                poke(d.address, 1, 0x5A);
                const auto words = instruction(static_cast<uint16_t>(0x50C0 | cc << 8 | ea_bits(mode.am, reg)), d.ext);
                EXPECT_EQ(run(words), mode.cycles);
                EXPECT_EQ(peek(d.address, 1), cc == 0 ? 0xFFu : 0x00u);
                EXPECT_EQ(cpu.pc, CODE + 2 * words.size());
                expect_registers(m);
                EXPECT_EQ(ccr(), 0x04);
            }
        }
    }
    // SNE (A7)+ steps A7 by 2; Scc -(A0) by 1.
    reset_cpu();
    cpu.a[7] = 0x4000;
    cpu_set_ccr(0);
    run({0x56DF});
    EXPECT_EQ(cpu.a[7], 0x4002u);
    EXPECT_EQ(peek(0x4000, 1), 0xFFu);
    reset_cpu();
    cpu.a[0] = 0x4000;
    run({0x57E0});  // SEQ -(A0), Z clear
    EXPECT_EQ(cpu.a[0], 0x3FFFu);
    EXPECT_EQ(peek(0x3FFF, 1), 0x00u);
}

TEST_F(Branch, SccInvalidSubModes) {
    // Gives the opcodes 0x50FA to 0x50FF. The word 0x2468 follows as a possible absolute address,
    // and the memory there is checked to prove that nothing was written.
    for (unsigned sub = 2; sub < 8; ++sub) {
        reset_cpu();
        put_ram_words(0x2468, {0x5A5A});
        cpu_set_ccr(0x1F);
        EXPECT_EQ(run({static_cast<uint16_t>(0x50F8 | sub), 0x2468}), 16);
        // The stacked status 0x271F is supervisor mode (0x2000), interrupt mask 7 (0x0700) and the
        // five flags set above (0x1F).
        expect_exception(VECTOR_ILLEGAL, CODE, 0x271F);
        EXPECT_EQ(ram_word(0x2468), 0x5A5Au);
    }
}

TEST_F(Branch, SccWriteFaultKeepsTheStep) {
    // User mode is entered by hand: A7 becomes the user stack, so the supervisor stack must be
    // parked in saved_ssp for the exception entry to switch to.
    cpu.s = 0;
    cpu.saved_ssp = SSP;
    cpu.a[7] = 0x7000;
    cpu.a[2] = 0x0401;
    EXPECT_EQ(run({0x50E2}), 16);  // ST -(A2) into protected low memory
    // The predecrement from 0x401 to 0x400 is not undone by the fault, while the byte itself stays
    // 0 instead of becoming 0xFF.
    EXPECT_EQ(cpu.a[2], 0x0400u);
    EXPECT_EQ(cpu.pc, vector_target(VECTOR_BUS_ERROR));
    EXPECT_EQ(peek(0x400, 1), 0u);
}

TEST_F(Branch, Dbcc) {
    struct Case {
        const char* name;
        unsigned cc;
        int flags;
        // Only the low 16 bits count. 0x55550000 becomes 0x5555FFFF with no borrow into the upper
        // half, and reaching 0xFFFF is what ends the loop. A true condition leaves the counter
        // alone.
        uint32_t counter, counter_after;
        bool branches;
    } cases[] = {
        {"DBF, counter 0 expires", 1, 0, 0x55550000, 0x5555FFFF, false},
        {"DBF, counter 1 branches", 1, 0, 0x55550001, 0x55550000, true},
        {"DBF, counter 0x8000", 1, 0, 0x00008000, 0x00007FFF, true},
        {"DBT never decrements", 0, 0, 0, 0, false},
        {"DBEQ true falls through", 7, 0x04, 5, 5, false},
        {"DBEQ false decrements", 7, 0x00, 5, 4, true},
        {"DBGT false with N != V", 14, 0x08, 0x10000, 0x1FFFF, false},
    };
    for (const auto& k : cases) {
        for (unsigned r = 0; r < 8; ++r) {
            SCOPED_TRACE(testing::Message() << k.name << " D" << r);
            reset_cpu();
            cpu.d[r] = k.counter;
            cpu_set_ccr(static_cast<uint32_t>(k.flags));
            EXPECT_EQ(run({static_cast<uint16_t>(0x50C8 | k.cc << 8 | r), 0xFFF0}), 12);
            EXPECT_EQ(cpu.d[r], k.counter_after);
            // The displacement 0xFFF0 is -16 and counts from the word after the opcode, giving
            // CODE - 14. Both ways of falling through continue after the displacement word.
            EXPECT_EQ(cpu.pc, k.branches ? CODE + 2 - 0x10 : CODE + 4);
            EXPECT_EQ(ccr(), k.flags);
        }
    }
}

// Every code in the three handler shapes: word form, byte 1-7 (slot 0), byte 0x08-0xFF.
TEST_F(Branch, BccBraBsrEveryCodeAndForm) {
    struct Form {
        const char* name;
        uint8_t d8;
        // In the byte forms this word merely follows the opcode and must not be taken as a
        // displacement.
        uint16_t word;
        uint32_t displacement;
        // False for the byte displacement 6 as well: bytes 1-7 share the cycle counts of the word
        // form, while only 0x08-0xFF use the shorter ones.
        bool short_slot;
    } forms[] = {
        {"word +0x100", 0x00, 0x0100, 0x100, false},
        {"word -0x20", 0x00, 0xFFE0, 0xFFFFFFE0, false},
        {"byte 6", 0x06, 0x4E71, 6, false},
        {"byte 0x20", 0x20, 0x4E71, 0x20, true},
        {"byte 0x80", 0x80, 0x4E71, 0xFFFFFF80, true},
        {"byte 0xFE", 0xFE, 0x4E71, 0xFFFFFFFE, true},
    };
    for (unsigned cc = 0; cc < 16; ++cc) {
        for (const auto& form : forms) {
            for (bool want : {true, false}) {
                // Codes 0 and 1 are BRA and BSR, which ignore the flags. For them want merely
                // selects all flags clear or N, Z, V and C set, and also keeps flags_for from
                // returning -1.
                const int flags = cc < 2 ? (want ? 0 : 0x0F) : flags_for(cc, want);
                SCOPED_TRACE(testing::Message() << "code " << cc << " " << form.name << " condition " << want);
                reset_cpu();
                cpu_set_ccr(static_cast<uint32_t>(flags));
                const uint16_t op = static_cast<uint16_t>(0x6000 | cc << 8 | form.d8);
                const int cycles = run({op, form.word});
                const bool word_form = form.d8 == 0;
                const uint32_t target = CODE + 2 + form.displacement;
                const bool taken = cc < 2 || want;
                if (cc == 1) {
                    EXPECT_EQ(cpu.a[7], SSP - 4);
                    // The return address is that of the next instruction, so the word form has to
                    // skip its displacement word.
                    EXPECT_EQ(ram_long(SSP - 4), word_form ? CODE + 4 : CODE + 2);
                    EXPECT_EQ(cycles, form.short_slot ? 12 : 20);
                } else {
                    EXPECT_EQ(cpu.a[7], SSP);
                    // With a short slot the count depends on the code being odd or even, not on
                    // whether the branch is taken; the other forms take 12 either way.
                    EXPECT_EQ(cycles, form.short_slot ? (cc & 1 ? 12 : 4) : 12);
                }
                EXPECT_EQ(cpu.pc, taken ? target : word_form ? CODE + 4 : CODE + 2);
                EXPECT_EQ(ccr(), flags);
            }
        }
    }
}

TEST_F(Branch, TargetsAreTakenAsTheyAre) {
    // The byte 0xFE is -2, which cancels the 2 by which pc has passed the opcode.
    EXPECT_EQ(run({0x60FE}), 4);  // BRA.S *: its own opcode
    EXPECT_EQ(cpu.pc, CODE);
    reset_cpu();
    run({0x60FF});  // odd target
    EXPECT_EQ(cpu.pc, CODE + 1);
    reset_cpu();
    run({0x6000, 0x0000});  // word displacement 0: the extension word's address
    EXPECT_EQ(cpu.pc, CODE + 2);
}

// BSR's push faults in user mode below 0x800: the step stays, and the
// displacement is added to the pc the bus-error entry set.
TEST_F(Branch, BsrPushFault) {
    cpu.s = 0;
    cpu.saved_ssp = SSP;
    // The push lowers A7 from 0x404 to 0x400, inside the protected area. The exception entry then
    // saves that lowered value as the user stack pointer.
    cpu.a[7] = 0x404;
    EXPECT_EQ(run({0x6100, 0x0040}), 20);
    EXPECT_EQ(cpu.saved_usp, 0x400u);
    EXPECT_EQ(cpu.pc, vector_target(VECTOR_BUS_ERROR) + 0x40);
    // A bus error stacks 14 bytes on the 68000, more than the 6 of an ordinary exception.
    EXPECT_EQ(cpu.a[7], SSP - 14);
    EXPECT_EQ(ram_long(0x400), 0u);
}

}  // namespace

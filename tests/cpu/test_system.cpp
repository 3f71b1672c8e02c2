// EXG, SWAP, EXT, TRAP, LINK, UNLK, MOVE USP, 0x4E70-0x4E77 and the SR and CCR moves.
#include <cstring>

#include "handler_fixture.h"

using namespace fixture;

namespace {

class System : public HandlerTest {
protected:
    // Builds user mode by hand: a[7] is the active stack pointer, so the supervisor one has to be
    // parked in saved_ssp, where an exception will find it.
    static void enter_user_mode(uint32_t usp = 0x7000) {
        cpu.s = 0;
        cpu.saved_ssp = SSP;
        cpu.a[7] = usp;
    }
    // Everything but pc and prefetch, to show an instruction did nothing else.
    static CpuState without_pc(CpuState c) {
        c.pc = 0;
        c.prefetch = 0;
        return c;
    }
    // Compares whole structs byte by byte, so a field added to CpuState is covered without a
    // change here. without_pc() works on copies, which leaves the live cpu alone.
    static bool same_state(const CpuState& a, const CpuState& b) {
        const CpuState x = without_pc(a), y = without_pc(b);
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
};

TEST_F(System, ExgEveryRegisterPair) {
    // own and other turn the two register fields of the opcode into places in cpu.regs: base
    // 0xC188 pairs data register x with address register y.
    const struct {
        uint16_t base;
        unsigned own, other;  // regs offsets: 0 data, 8 address
    } forms[] = {{0xC140, 0, 0}, {0xC148, 8, 8}, {0xC188, 0, 8}};
    for (const auto& form : forms) {
        for (unsigned x = 0; x < 8; ++x) {
            for (unsigned y = 0; y < 8; ++y) {
                reset_cpu();
                // Every register gets its own value, such as 0x33330002 for number 2, so any wrong
                // pair or half swap shows.
                for (unsigned i = 0; i < 16; ++i) cpu.regs[i] = 0x11110000u * (i + 1) + i;
                cpu_set_ccr(0x1B);
                uint32_t expect[16];
                std::memcpy(expect, cpu.regs, sizeof expect);
                std::swap(expect[form.own + x], expect[form.other + y]);
                EXPECT_EQ(run({static_cast<uint16_t>(form.base | x << 9 | y)}), 6);
                for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(cpu.regs[i], expect[i]) << std::hex << form.base << x << y;
                EXPECT_EQ(ccr(), 0x1B);
            }
        }
    }
}

TEST_F(System, SwapAndExt) {
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t before, after;
        int flags;  // N Z V C; X stays set
    } cases[] = {
        {"SWAP 0x00008000", 0x4840, 0x00008000, 0x80000000, 0x8},
        {"SWAP 0x12345678", 0x4843, 0x12345678, 0x56781234, 0x0},
        {"SWAP 0", 0x4847, 0, 0, 0x4},
        {"EXT.W 0x12340080", 0x4881, 0x12340080, 0x1234FF80, 0x8},
        {"EXT.W 0x1234FF7F", 0x4882, 0x1234FF7F, 0x1234007F, 0x0},
        {"EXT.W 0xFFFF0000", 0x4886, 0xFFFF0000, 0xFFFF0000, 0x4},
        {"EXT.L 0x00018000", 0x48C4, 0x00018000, 0xFFFF8000, 0x8},
        {"EXT.L 0x12340000", 0x48C5, 0x12340000, 0, 0x4},
        {"EXT.L 0xFFFF7FFF", 0x48C7, 0xFFFF7FFF, 0x00007FFF, 0x0},
    };
    // EXT.W changes the low word only, and EXT.L judges the whole result: 0x12340000 becomes 0, so
    // Z is set.
    for (const auto& k : cases) {
        reset_cpu();
        const unsigned r = k.opcode & 7;
        cpu.d[r] = k.before;
        // X, V and C start set: V and C must be cleared while X stays, hence 0x10 in the expected
        // value.
        cpu_set_ccr(0x13);
        EXPECT_EQ(run({k.opcode}), 4) << k.name;
        EXPECT_EQ(cpu.d[r], k.after) << k.name;
        EXPECT_EQ(ccr(), 0x10 | k.flags) << k.name;
    }
}

TEST_F(System, TrapStacksTheNextInstruction) {
    for (unsigned n = 0; n < 16; ++n) {
        reset_cpu();
        cpu_set_ccr(0x05);
        EXPECT_EQ(run({static_cast<uint16_t>(0x4E40 | n)}), 0);
        // The stacked pc is the instruction after TRAP, so a return goes on from there; 0x2705 is
        // supervisor mode, mask 7 and the CCR of 0x05.
        expect_exception(VECTOR_TRAP_BASE + static_cast<int>(n), CODE + 2, 0x2705);
    }
    // From user mode: the frame goes on the supervisor stack.
    reset_cpu();
    enter_user_mode();
    run({0x4E4F});
    expect_exception(VECTOR_TRAP_BASE + 15, CODE + 2, 0x0700);
    EXPECT_EQ(cpu.saved_usp, 0x7000u);
}

TEST_F(System, LinkAndUnlk) {
    cpu.a[7] = 0x3000;
    cpu.a[6] = 0xA6A6A6A6;
    put_ram_words(CODE, {0x4E56, 0xFFF8});  // LINK A6,#-8
    cpu.prefetch = 0x4E56 | 0x1234u << 16;   // the displacement is fetched, not taken from prefetch
    cpu.pc = CODE + 2;
    // Called straight from the table, with pc past the opcode, so the decoy 0x1234 in the high
    // half of prefetch stands. The push goes to 0x3000 - 4 = 0x2FFC, A6 takes that address, and -8
    // leaves A7 at 0x2FF4.
    EXPECT_EQ(opcode_table[0x4E56 >> 3](&cpu, 0, 0, 0), 0);
    EXPECT_EQ(ram_long(0x2FFC), 0xA6A6A6A6u);
    EXPECT_EQ(cpu.a[6], 0x2FFCu);
    EXPECT_EQ(cpu.a[7], 0x2FF4u);
    EXPECT_EQ(cpu.pc, CODE + 4);

    // Needs the frame LINK has just built: A7 is taken from A6, then the old A6 is popped.
    EXPECT_EQ(run({0x4E5E}), 0);  // UNLK A6
    EXPECT_EQ(cpu.a[6], 0xA6A6A6A6u);
    EXPECT_EQ(cpu.a[7], 0x3000u);
    EXPECT_EQ(cpu.pc, CODE + 2);

    reset_cpu();
    cpu.a[7] = 0x3000;
    run({0x4E57, 0x0000});  // LINK A7,#0 pushes the old A7
    EXPECT_EQ(ram_long(0x2FFC), 0x3000u);
    EXPECT_EQ(cpu.a[7], 0x2FFCu);

    reset_cpu();
    cpu.a[7] = 0x3000;
    put_ram_long(0x3000, 0x00004444);
    run({0x4E5F});  // UNLK A7: the long read, no further step
    EXPECT_EQ(cpu.a[7], 0x4444u);
}

// The push of LINK faults in user mode: An takes a[7] as the entry left it,
// the displacement comes from the entry's pc.
TEST_F(System, LinkPushFault) {
    enter_user_mode(0x408);
    // The entry has moved pc to the handler, so LINK takes its displacement from this word, not
    // from the 0xFFF0 in its own code. A5 gets the stack pointer below the 14-byte fault frame,
    // and 0x10 is added to that for A7.
    put_ram_words(vector_target(VECTOR_BUS_ERROR), {0x0010});
    run({0x4E55, 0xFFF0});
    EXPECT_EQ(cpu.saved_usp, 0x404u);
    EXPECT_EQ(cpu.a[5], SSP - 14);
    EXPECT_EQ(cpu.a[7], SSP - 14 + 0x10);
    EXPECT_EQ(cpu.pc, vector_target(VECTOR_BUS_ERROR) + 2);
}

TEST_F(System, MoveUsp) {
    cpu.a[3] = 0x00123456;
    EXPECT_EQ(run({0x4E63}), 0);  // MOVE A3,USP
    EXPECT_EQ(cpu.saved_usp, 0x00123456u);
    cpu.saved_usp = 0x00ABCDE0;
    EXPECT_EQ(run({0x4E6F}), 0);  // MOVE USP,A7: the supervisor stack pointer
    EXPECT_EQ(cpu.a[7], 0x00ABCDE0u);

    for (uint16_t op : {0x4E63, 0x4E6B}) {
        reset_cpu();
        enter_user_mode();
        cpu.a[3] = 0x1111;
        // In user mode the live user stack pointer is a[7], so 0x2222 is stale. If the move ran
        // before the privilege check, 0x4E6B would put it in A3.
        cpu.saved_usp = 0x2222;
        EXPECT_EQ(run({op}), 0);
        expect_exception(VECTOR_PRIVILEGE, CODE, 0x0700);
        EXPECT_EQ(cpu.a[3], 0x1111u);
        EXPECT_EQ(cpu.saved_usp, 0x7000u);  // the user A7, saved by the entry
    }
}

TEST_F(System, ResetNopAndIllegal4E74) {
    cpu.d[0] = 0x1234;
    cpu_set_ccr(0x1F);
    CpuState before = cpu;
    EXPECT_EQ(run({0x4E70}), 0);  // RESET in supervisor mode: nothing
    EXPECT_TRUE(same_state(cpu, before));
    EXPECT_EQ(cpu.pc, CODE + 2);
    EXPECT_EQ(int_mask, 7);

    EXPECT_EQ(run({0x4E71}), 0);
    EXPECT_TRUE(same_state(cpu, before));
    EXPECT_EQ(cpu.pc, CODE + 2);

    reset_cpu();
    enter_user_mode();
    EXPECT_EQ(run({0x4E70}), 0);
    expect_exception(VECTOR_PRIVILEGE, CODE, 0x0700);

    reset_cpu();
    // 0x4E74 is RTD on later processors of the family; here it is illegal, and the stacked pc is
    // the opcode itself, as for a privilege violation.
    EXPECT_EQ(run({0x4E74, 0x0010}), 0);
    expect_exception(VECTOR_ILLEGAL, CODE, 0x2700);
}

TEST_F(System, Stop) {
    // STOP loads the immediate into SR, which lowers the mask to 0 and keeps supervisor mode.
    EXPECT_EQ(run({0x4E72, 0x2000}), 0);
    EXPECT_EQ(cpu_get_sr(), 0x2000);
    EXPECT_EQ(cpu.pc, CODE + 4);
    EXPECT_EQ(run_state, RUN_STATE_STOPPED);

    reset_cpu();
    enter_user_mode();
    EXPECT_EQ(run({0x4E72, 0x2000}), 0);
    expect_exception(VECTOR_PRIVILEGE, CODE, 0x0700);
    EXPECT_EQ(run_state, RUN_STATE_RUNNING);
}

TEST_F(System, RteRestoresStatusAndDropsToUserStack) {
    cpu.a[7] = 0x6000;
    cpu.saved_usp = 0x7700;
    // The frame is a status word and a long pc, 6 bytes. This status has S clear, so the popped
    // stack pointer 0x6006 goes to saved_ssp and A7 becomes the user one.
    put_ram_words(0x6000, {0x0013});
    put_ram_long(0x6002, 0x00004000);
    EXPECT_EQ(run({0x4E73}), 0);
    EXPECT_EQ(cpu.pc, 0x4000u);
    EXPECT_EQ(cpu_get_sr(), 0x0013);
    EXPECT_EQ(cpu.saved_ssp, 0x6006u);
    EXPECT_EQ(cpu.a[7], 0x7700u);

    reset_cpu();
    cpu.a[7] = 0x6000;
    put_ram_words(0x6000, {0xA51F});  // stays in supervisor mode, T set, mask 5
    put_ram_long(0x6002, 0x00004100);
    run({0x4E73});
    EXPECT_EQ(cpu_get_sr(), 0xA51F);
    EXPECT_EQ(cpu.a[7], 0x6006u);
    EXPECT_EQ(cpu.pc, 0x4100u);

    reset_cpu();
    enter_user_mode();
    EXPECT_EQ(run({0x4E73}), 0);
    expect_exception(VECTOR_PRIVILEGE, CODE, 0x0700);
}

TEST_F(System, RtsAndRtr) {
    cpu.a[7] = 0x6000;
    put_ram_long(0x6000, 0x00004200);
    EXPECT_EQ(run({0x4E75}), 0);
    EXPECT_EQ(cpu.pc, 0x4200u);
    EXPECT_EQ(cpu.a[7], 0x6004u);

    for (auto [word, ccr_after] : {std::pair{0xFF00, 0x00}, std::pair{0x001F, 0x1F}, std::pair{0x0E0A, 0x0A}}) {
        reset_cpu();
        // RTR takes only the CCR from the word: with 0xFF00 the mask stays 3 and S stays set.
        int_mask = 3;
        cpu_set_ccr(word == 0xFF00 ? 0x1F : 0);
        cpu.a[7] = 0x6000;
        put_ram_words(0x6000, {static_cast<uint16_t>(word)});
        put_ram_long(0x6002, 0x00004300);
        EXPECT_EQ(run({0x4E77}), 0);
        EXPECT_EQ(cpu_get_sr(), 0x2300 | ccr_after) << std::hex << word;
        EXPECT_EQ(cpu.pc, 0x4300u);
        EXPECT_EQ(cpu.a[7], 0x6006u);
    }
}

// An odd stack pointer: the read faults, pc takes the all-ones value read and
// the step applies to the stack pointer the entry left.
TEST_F(System, RtsFromAnOddStack) {
    enter_user_mode(0x6001);
    run({0x4E75});
    EXPECT_EQ(cpu.pc, 0xFFFFFFFFu);
    EXPECT_EQ(cpu.saved_usp, 0x6001u);
    // The entry left a 14-byte frame, and the pop of a long then adds 4 to the supervisor pointer
    // instead of the user one. The faulting address is at offset 2 in the frame.
    EXPECT_EQ(cpu.a[7], SSP - 14 + 4);
    EXPECT_EQ(ram_long(SSP - 14 + 2), 0x6001u);
}

TEST_F(System, Trapv) {
    cpu_set_ccr(0x0D);  // V clear
    EXPECT_EQ(run({0x4E76}), 0);
    EXPECT_EQ(cpu.pc, CODE + 2);
    expect_no_exception();

    reset_cpu();
    cpu_set_ccr(0x02);
    EXPECT_EQ(run({0x4E76}), 0);
    expect_exception(VECTOR_TRAPV, CODE + 2, 0x2702);
}

// Indexed by addressing mode, with 0 for An, which these moves do not accept. The list ends at
// absolute long, as later modes cannot be written.
const int MOVE_FROM_SR_CYCLES[] = {8, 0, 12, 12, 16, 16, 20, 16, 20};
const int MOVE_TO_CCR_CYCLES[] = {12, 0, 16, 16, 20, 20, 24, 20, 24, 20, 24, 16};
// Not a copy of the CCR row: -(An) and the index mode on An take 2 cycles less.
const int MOVE_TO_SR_CYCLES[] = {12, 0, 16, 16, 18, 20, 22, 20, 24, 20, 24, 16};

TEST_F(System, MoveFromSrEveryDestination) {
    for (int am : {DN, IND, POSTINC, PREDEC, D16, INDEX, ABSW, ABSL}) {
        for (bool user : {false, true}) {
            SCOPED_TRACE(testing::Message() << am_name(am) << (user ? " user" : " supervisor"));
            reset_cpu();
            spread_registers();
            if (user) {
                // Switched without enter_user_mode(), so a[7] keeps the value from
                // spread_registers(). MOVE from SR is not privileged, so both modes expect the
                // same result but for the S bit.
                cpu.saved_ssp = SSP;
                cpu.s = 0;
            }
            int_mask = 2;
            cpu_set_ccr(0x19);
            const uint16_t sr = user ? 0x0219 : 0x2219;
            Regs m = Regs::of_cpu();
            const Operand d = model_operand(m, am, 2, 4, CODE + 2, 0);
            if (am == DN) {
                m.d(4) = merge(m.d(4), sr, 2);
            } else {
                poke(d.address, 2, 0);
            }
            const auto words = instruction(static_cast<uint16_t>(0x40C0 | ea_bits(am, 4)), d.ext);
            EXPECT_EQ(run(words), MOVE_FROM_SR_CYCLES[am]);
            EXPECT_EQ(cpu.pc, CODE + 2 * words.size());
            expect_registers(m);
            if (am != DN) {
                EXPECT_EQ(peek(d.address, 2), sr);
            }
            expect_no_exception();
        }
    }
    for (unsigned sub = 2; sub < 8; ++sub) {
        reset_cpu();
        EXPECT_EQ(run({static_cast<uint16_t>(0x40F8 | sub), 0x3000}), 16);
        expect_exception(VECTOR_ILLEGAL, CODE, 0x2700);
    }
}

TEST_F(System, MoveToCcrAndSrEverySource) {
    for (bool to_sr : {false, true}) {
        for (int am = DN; am <= IMM; ++am) {
            if (am == AN) continue;
            SCOPED_TRACE(testing::Message() << (to_sr ? "MOVE to SR " : "MOVE to CCR ") << am_name(am));
            reset_cpu();
            spread_registers();
            cpu.a[7] = SSP;
            cpu.saved_usp = 0x7000;
            const uint32_t value = 0xA315;  // T, S, mask 3, X Z C
            Regs m = Regs::of_cpu();
            const Operand s = model_operand(m, am, 2, 2, CODE + 2, 0, value);
            if (am == DN) {
                cpu.d[2] = m.d(2) = 0x55550000 | value;
            } else if (am != IMM) {
                poke(s.address, 2, value);
            }
            const uint16_t op = static_cast<uint16_t>((to_sr ? 0x46C0 : 0x44C0) | ea_bits(am, 2));
            const auto words = instruction(op, s.ext);
            EXPECT_EQ(run(words), to_sr ? MOVE_TO_SR_CYCLES[am] : MOVE_TO_CCR_CYCLES[am]);
            // MOVE to CCR takes just 0x15 and keeps the system byte 0x27. The SR value keeps S
            // set, so A7 is not swapped.
            EXPECT_EQ(cpu_get_sr(), to_sr ? 0xA315 : 0x2715);
            EXPECT_EQ(cpu.pc, CODE + 2 * words.size());
            expect_registers(m);
        }
        // Only 5 to 7 are invalid here, since PC-relative and immediate operands can be read,
        // though not written.
        for (unsigned sub = 5; sub < 8; ++sub) {
            reset_cpu();
            cpu_set_ccr(0x02);
            EXPECT_EQ(run({static_cast<uint16_t>((to_sr ? 0x46F8 : 0x44F8) | sub), 0x001F}), 16);
            expect_exception(VECTOR_ILLEGAL, CODE, 0x2702);
        }
    }
}

TEST_F(System, MoveToCcrLeavesTheSystemByte) {
    EXPECT_EQ(run({0x44FC, 0x2715}), 16);  // MOVE #0x2715,CCR
    EXPECT_EQ(cpu_get_sr(), 0x2715);
    int_mask = 0;
    cpu.s = 0;
    cpu.saved_ssp = SSP;
    cpu.a[7] = 0x7000;
    EXPECT_EQ(run({0x44FC, 0x0000}), 16);  // not privileged
    EXPECT_EQ(cpu_get_sr(), 0x0000);
}

// In user mode MOVE to SR raises the privilege violation before it looks at
// the mode, and returns its form's count.
TEST_F(System, MoveToSrPrivilege) {
    for (int am = DN; am <= IMM; ++am) {
        if (am == AN) continue;
        reset_cpu();
        enter_user_mode();
        cpu.a[2] = 0x3000;
        put_ram_words(CODE + 2, {0x2700, 0x2700});
        const uint16_t op = static_cast<uint16_t>(0x46C0 | ea_bits(am, 2));
        EXPECT_EQ(run({op}), MOVE_TO_SR_CYCLES[am]) << am_name(am);
        expect_exception(VECTOR_PRIVILEGE, CODE, 0x0700);
        // No step for (A2)+ or -(A2): the address is not worked out before the check.
        EXPECT_EQ(cpu.a[2], 0x3000u);
        EXPECT_EQ(cpu.saved_usp, 0x7000u);
    }
    // Even modes that do not exist give a privilege violation here, not an illegal instruction.
    for (unsigned sub = 5; sub < 8; ++sub) {
        reset_cpu();
        enter_user_mode();
        EXPECT_EQ(run({static_cast<uint16_t>(0x46F8 | sub)}), 16);
        expect_exception(VECTOR_PRIVILEGE, CODE, 0x0700);
    }
}

// MOVE to SR and to CCR read a (d16,An) source with pc still at the displacement.
TEST_F(System, SrMovesReadD16Late) {
    for (uint16_t op : {0x44E8, 0x46E8}) {
        reset_cpu();
        cpu.a[0] = 0x2001;
        run({op, 0x0002});
        // The source is at 0x2003, so the read faults. The frame's pc, at offset 10, is still the
        // displacement's address; only afterwards does pc step by 2, which by then moves it past
        // the handler's first word.
        EXPECT_EQ(ram_long(SSP - 14 + 10), CODE + 2) << std::hex << op;
        EXPECT_EQ(cpu.pc, vector_target(VECTOR_ADDRESS_ERROR) + 2);
    }
}

}  // namespace

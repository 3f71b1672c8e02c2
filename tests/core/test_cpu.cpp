/*
 * Drives the 68000 core's status register, exception, access-error, reset and STOP entry points
 * and compares the global cpu record and the stack frames in RAM with values worked out by hand.
 * The fixture resets the machine, gives vectors 2 to 79 a handler address each and starts in
 * supervisor mode at pc 0x1236. A test typically picks a mode with enter_mode, clears the flags it
 * watches, makes one call and reads the result back. Loops call SetUp again where a case leaves
 * frames in RAM or a recorded fault behind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/cpu.h"
#include "core/io.h"
#include "core/memory.h"
#include "core/rom.h"
#include "support/test_support.h"

namespace {

constexpr uint32_t SSP = 0x4000;
constexpr uint32_t USP = 0x6000;

// Gives each vector an address of its own, so cpu.pc after an entry tells which vector was
// fetched: vector 0x4F leads to 0x00FC4F00.
uint32_t handler_for(int vector) { return 0x00FC0000 + 0x100 * static_cast<uint32_t>(vector); }

struct Cpu : ::testing::Test {
    void SetUp() override {
        test_machine_reset();
        // Vectors 0 and 1 are left out because reset takes its stack pointer and pc from them. The
        // bound of 80 takes in 0x4F, which the interrupt test uses.
        for (int v = 2; v < 80; ++v) put_ram_long(4 * static_cast<uint32_t>(v), handler_for(v));
        cpu.pc = 0x1236;
        enter_mode(1);
    }
    // Puts the CPU in the given mode with the supervisor stack at SSP and the user stack at USP.
    static void enter_mode(uint8_t s) {
        cpu.s = s;
        cpu.a[7] = s ? SSP : USP;
        cpu.saved_ssp = s ? 0xBAD0 : SSP;  // the stale slot must not be used
        cpu.saved_usp = s ? USP : 0xBAD0;
    }
    // The range excludes its end. RAM holds the two bytes of each word swapped, so both bounds
    // must be even for the range to match the 68000 addresses.
    static bool ram_zero(uint32_t from, uint32_t to) {
        for (uint32_t a = from; a < to; ++a)
            if (ram_buffer[a] != 0) return false;
        return true;
    }
};

// ---- status register and condition codes ----

TEST_F(Cpu, GetSrAndCcrAssembleTheFlagBytes) {
    struct Case {
        uint8_t z, n, v, c, x, t, s;
        int mask;
        int ccr, sr;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 1, 1, 1, 7, 0x1F, 0xA71F}, {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x0000},
        {0, 0, 0, 0, 1, 0, 0, 0, 0x10, 0x0010}, {0, 1, 0, 0, 0, 0, 0, 0, 0x08, 0x0008},
        {1, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x0004}, {0, 0, 1, 0, 0, 0, 0, 0, 0x02, 0x0002},
        {0, 0, 0, 1, 0, 0, 0, 0, 0x01, 0x0001}, {0, 0, 0, 0, 0, 1, 0, 0, 0x00, 0x8000},
        {0, 0, 0, 0, 0, 0, 1, 0, 0x00, 0x2000}, {0, 0, 0, 0, 0, 0, 0, 5, 0x00, 0x0500},
        {1, 0, 1, 0, 0, 0, 1, 3, 0x06, 0x2306},
    };
    // The mode, trace and mask bits must stay out of the CCR. In the last case Z and V give 0x06,
    // mask 3 gives 0x0300 and S gives 0x2000, together 0x2306.
    for (const Case& k : cases) {
        cpu.z = k.z, cpu.n = k.n, cpu.v = k.v, cpu.c = k.c, cpu.x = k.x, cpu.t = k.t, cpu.s = k.s;
        int_mask = k.mask;
        EXPECT_EQ(cpu_get_ccr(), k.ccr) << std::hex << k.sr;
        EXPECT_EQ(cpu_get_sr(), k.sr);
    }
}

TEST_F(Cpu, SetCcrTakesBitsZeroToFourAndNothingElse) {
    struct Case {
        uint32_t value;
        uint8_t x, n, z, v, c;
    };
    const Case cases[] = {
        {0x00, 0, 0, 0, 0, 0}, {0x1F, 1, 1, 1, 1, 1}, {0x01, 0, 0, 0, 0, 1}, {0x02, 0, 0, 0, 1, 0},
        {0x04, 0, 0, 1, 0, 0}, {0x08, 0, 1, 0, 0, 0}, {0x10, 1, 0, 0, 0, 0}, {0xFFFFFFE0, 0, 0, 0, 0, 0},
        {0xFFFFFFFF, 1, 1, 1, 1, 1}, {0x2715, 1, 0, 1, 0, 1},
    };
    for (const Case& k : cases) {
        cpu.t = 1, cpu.s = 1, int_mask = 5, cpu.attention = 0, cpu.a[7] = SSP;
        // All flags start set, so a bit missing from the value must be seen to clear. cpu.flags is
        // the four one-byte flags as one word, Z lowest: 0x2715 sets X, Z and C, so the word
        // becomes 0x01000001.
        cpu.flags = 0x01010101, cpu.x = 1;
        cpu_set_ccr(k.value);
        SCOPED_TRACE(k.value);
        EXPECT_EQ(cpu.flags, k.z | k.n << 8 | k.v << 16 | uint32_t{k.c} << 24);
        EXPECT_EQ(cpu.x, k.x);
        EXPECT_EQ(cpu.t, 1);
        EXPECT_EQ(cpu.s, 1);
        EXPECT_EQ(int_mask, 5);
        EXPECT_EQ(cpu.attention, 0u);
        EXPECT_EQ(cpu.a[7], SSP);
    }
}

TEST_F(Cpu, SetSrExchangesTheStackPointersWhenTheModeChanges) {
    struct Case {
        uint8_t s_before;
        uint32_t value;
        uint32_t a7, usp, ssp;  // expected afterwards
    };
    // Before each case: a[7] = 0x1000 (the active pointer), saved_usp 0x2000, saved_ssp 0x3000.
    const Case cases[] = {
        {1, 0x0000, 0x2000, 0x2000, 0x1000},  // to user: the old a[7] becomes saved_ssp
        {1, 0x2700, 0x1000, 0x2000, 0x1000},  // stays supervisor: a[7] kept, its slot refreshed
        {0, 0x2000, 0x3000, 0x1000, 0x3000},  // to supervisor: the old a[7] becomes saved_usp
        {0, 0x0000, 0x1000, 0x1000, 0x3000},  // stays user
        {1, 0x8315, 0x2000, 0x2000, 0x1000},  // trace, mask 3 and flags, to user
        {1, 0x58E0, 0x2000, 0x2000, 0x1000},  // only the unused bits: everything clears
        {0, 0xFFFF, 0x3000, 0x1000, 0x3000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "value " << k.value << " from s " << int{k.s_before});
        cpu.s = k.s_before, cpu.a[7] = 0x1000, cpu.saved_usp = 0x2000, cpu.saved_ssp = 0x3000;
        cpu.attention = 0, cpu.t = 0, int_mask = 7;
        cpu_set_sr(k.value);
        EXPECT_EQ(cpu.a[7], k.a7);
        EXPECT_EQ(cpu.saved_usp, k.usp);
        EXPECT_EQ(cpu.saved_ssp, k.ssp);
        EXPECT_EQ(cpu.s, (k.value >> 13) & 1);
        EXPECT_EQ(cpu.t, (k.value >> 15) & 1);
        EXPECT_EQ(int_mask, static_cast<int>((k.value >> 8) & 7));
        // Raised for each value, even 0x2700 from supervisor mode, which changes neither the mode,
        // the trace bit nor the mask.
        EXPECT_EQ(cpu.attention, 1u);
        EXPECT_EQ(static_cast<uint32_t>(cpu_get_sr()), k.value & 0xA71F);
    }
}

// ---- exception entries ----

TEST_F(Cpu, ExceptionAndTrapFramesStackSrAndTheRightAddress) {
    struct Case {
        const char* name;
        void (*entry)(int);
        int vector;
        uint8_t from_s;
        uint32_t stacked;  // with pc at 0x1236
        uint16_t taken;
    };
    // cpu_exception stacks pc - 2, the address of the opcode already fetched, except for TRAPV,
    // and sets exception_taken. cpu_trap stacks pc as it stands and leaves exception_taken at 0.
    const Case cases[] = {
        {"illegal", cpu_exception, VECTOR_ILLEGAL, 1, 0x1234, 1},
        {"privilege from user", cpu_exception, VECTOR_PRIVILEGE, 0, 0x1234, 1},
        {"line A", cpu_exception, VECTOR_LINE_A, 1, 0x1234, 1},
        {"line F from user", cpu_exception, VECTOR_LINE_F, 0, 0x1234, 1},
        {"TRAPV stacks pc itself", cpu_exception, VECTOR_TRAPV, 1, 0x1236, 1},
        {"divide by zero", cpu_trap, VECTOR_ZERO_DIVIDE, 1, 0x1236, 0},
        {"CHK from user", cpu_trap, VECTOR_CHK, 0, 0x1236, 0},
        {"TRAP #15", cpu_trap, VECTOR_TRAP_BASE + 15, 0, 0x1236, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        enter_mode(k.from_s);
        cpu.t = 1, int_mask = 3, cpu.attention = 0;
        cpu_set_ccr(0x15);
        cpu.attention = 0;
        // Read before the entry, which sets S and clears T. The stacked word must be this old
        // value: 0xA315 from supervisor mode, 0x8315 from user mode.
        const uint32_t sr = static_cast<uint32_t>(cpu_get_sr());
        k.entry(k.vector);
        EXPECT_EQ(ram_long(SSP - 4), k.stacked);
        EXPECT_EQ(ram_word(SSP - 6), sr);
        EXPECT_TRUE(ram_zero(SSP - 16, SSP - 6)) << "the frame is six bytes";
        EXPECT_EQ(cpu.a[7], SSP - 6);
        EXPECT_EQ(cpu.saved_usp, USP);
        EXPECT_EQ(cpu.pc, handler_for(k.vector));
        EXPECT_EQ(cpu.s, 1);
        EXPECT_EQ(cpu.t, 0);
        EXPECT_EQ(int_mask, 3);
        EXPECT_EQ(cpu.attention, 0u);
        EXPECT_EQ(exception_taken, k.taken);
        EXPECT_EQ(cpu_get_ccr(), 0x15);
    }
}

TEST_F(Cpu, VectorBaseIsAddedToTheVectorAddress) {
    vbr = 0x800;
    // This address differs from handler_for, so a lookup that ignored vbr would end elsewhere.
    put_ram_long(0x800 + 4 * VECTOR_ILLEGAL, 0x00E01234);
    cpu_exception(VECTOR_ILLEGAL);
    EXPECT_EQ(cpu.pc, 0x00E01234u);
}

TEST_F(Cpu, InterruptSetsTheNewMaskAndStacksTheOldOne) {
    struct Case {
        uint8_t from_s;
        int mask_before;
        int vector, level;
    };
    const Case cases[] = {
        {1, 3, VECTOR_VBL, 4},
        {0, 0, VECTOR_HBL, 2},
        {0, 5, 0x4F, 6},  // an MFP vector
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.vector);
        SetUp();
        enter_mode(k.from_s);
        int_mask = k.mask_before, cpu.t = 1, cpu.attention = 0;
        const uint32_t sr = static_cast<uint32_t>(cpu_get_sr());
        // The old SR must be captured before the level replaces the mask: the third case stacks
        // mask 5 and goes on with 6, so that a return can bring 5 back.
        cpu_interrupt(k.vector, k.level);
        EXPECT_EQ(ram_long(SSP - 4), 0x1236u) << "pc as it stands";
        EXPECT_EQ(ram_word(SSP - 6), sr);
        EXPECT_EQ((ram_word(SSP - 6) >> 8) & 7, k.mask_before);
        EXPECT_EQ(int_mask, k.level);
        EXPECT_EQ(cpu.a[7], SSP - 6);
        EXPECT_EQ(cpu.saved_usp, USP);
        EXPECT_EQ(cpu.pc, handler_for(k.vector));
        EXPECT_EQ(cpu.s, 1);
        EXPECT_EQ(cpu.t, 0);
        EXPECT_EQ(cpu.attention, 1u);
        EXPECT_EQ(exception_taken, 0);
    }
}

TEST_F(Cpu, IllegalSlotStacksTheOpcodeAddress) {
    // 0x4E7A (MOVEC) stays illegal on the 68000.
    ASSERT_EQ(opcode_table[0x4E7A >> 3], op_illegal);
    cpu.pc = 0x1000;
    put_ram_words(0x1000, {0x4E7A, 0x0801});
    // Goes through the opcode table, where eight neighbouring opcodes share a slot because the
    // index is the opcode >> 3. pc stands at 0x1002 once the opcode is fetched, and the exception
    // entry steps back to 0x1000.
    EXPECT_EQ(step_instruction(), 0);
    EXPECT_EQ(cpu.pc, handler_for(VECTOR_ILLEGAL));
    EXPECT_EQ(ram_long(SSP - 4), 0x1000u);
    EXPECT_EQ(exception_taken, 1);
}

// ---- access errors ----

TEST_F(Cpu, AccessErrorBuildsTheFourteenByteFrame) {
    enter_mode(0);
    cpu.pc = 0x12001236;  // kept unmasked and stacked as it stands
    cpu.prefetch = 0xABCD3039;
    cpu.t = 1, int_mask = 2;
    cpu_set_ccr(0x0A);
    const uint32_t sr = static_cast<uint32_t>(cpu_get_sr());
    cpu_access_error(VECTOR_ADDRESS_ERROR, 0x2001, 1);
    // From the new a[7] upward lie the status word, the fault address at +2, the opcode at +6, SR
    // at +8 and pc at +10, fourteen bytes in all.
    const uint32_t frame = SSP - 14;
    EXPECT_EQ(cpu.a[7], frame);
    EXPECT_EQ(ram_word(frame), 0x19u) << "read, user data";
    EXPECT_EQ(ram_long(frame + 2), 0x2001u);
    EXPECT_EQ(ram_word(frame + 6), 0x3039u) << "the opcode";
    EXPECT_EQ(ram_word(frame + 8), sr);
    EXPECT_EQ(ram_long(frame + 10), 0x12001236u);
    EXPECT_TRUE(ram_zero(frame - 8, frame));
    EXPECT_EQ(cpu.saved_usp, USP);
    EXPECT_EQ(cpu.s, 1);
    EXPECT_EQ(cpu.t, 0);
    EXPECT_EQ(int_mask, 2);
    EXPECT_EQ(cpu.pc, handler_for(VECTOR_ADDRESS_ERROR));
    EXPECT_EQ(run_state, RUN_STATE_RUNNING);
    EXPECT_EQ(last_fault_address, 0x2001u);
    EXPECT_EQ(exception_taken, 1);
}

TEST_F(Cpu, AccessErrorStatusWord) {
    struct Case {
        int is_read;
        uint8_t s;
        uint32_t pc, address;
        uint16_t status;
    };
    // In the status, 0x10 marks a read, 0x08 is set in each case, and the low three bits are the
    // 68000 function code: 1 and 2 for user data and program, 5 and 6 for supervisor data and
    // program. A read counts as program when its address equals pc, so 0x1E is 0x10 + 0x08 + 6.
    const Case cases[] = {
        {1, 1, 0x00001000, 0x1000, 0x1E},  // supervisor program read
        {1, 1, 0xAB001000, 0x1000, 0x1E},  // pc compared with its upper byte masked off
        {1, 1, 0x00001000, 0x1002, 0x1D},  // supervisor data read
        {1, 0, 0x00001000, 0x1000, 0x1A},  // user program read
        {1, 0, 0xFF001000, 0x1004, 0x19},  // user data read
        {0, 1, 0x00001000, 0x1000, 0x0D},  // a write is always data
        {0, 0, 0x00001000, 0x1008, 0x09},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "pc " << k.pc << " address " << k.address);
        // Also puts last_fault_address back. Without that, the fault at 0x1002 would follow the
        // one at 0x1000 too closely and build no frame, as the next test shows.
        SetUp();
        enter_mode(k.s);
        cpu.pc = k.pc;
        cpu_access_error(VECTOR_BUS_ERROR, k.address, k.is_read);
        EXPECT_EQ(ram_word(SSP - 14), k.status);
    }
}

TEST_F(Cpu, AccessErrorsOneToThreeBytesAboveTheLastOneBuildNoFrame) {
    struct Case {
        uint32_t second;
        bool new_frame;
    };
    // The first fault is at 0x1001, so 0x1002 to 0x1004 lie where the rest of a split four-byte
    // access would fault. The same address again, a lower one and one four bytes up count as new
    // faults.
    const Case cases[] = {
        {0x1002, false}, {0x1003, false}, {0x1004, false},
        {0x1005, true},  {0x1001, true},  {0x1000, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.second);
        SetUp();
        cpu_access_error(VECTOR_ADDRESS_ERROR, 0x1001, 1);
        ASSERT_EQ(cpu.a[7], SSP - 14);
        // The handler runs on: a later fault, even in another instruction.
        cpu.pc = 0x5000;
        exception_taken = 0;
        cpu_access_error(VECTOR_ADDRESS_ERROR, k.second, 1);
        EXPECT_EQ(exception_taken, 1);
        if (k.new_frame) {
            EXPECT_EQ(cpu.a[7], SSP - 28);
            EXPECT_EQ(ram_long(SSP - 28 + 2), k.second);
            EXPECT_EQ(cpu.pc, handler_for(VECTOR_ADDRESS_ERROR));
            EXPECT_EQ(last_fault_address, k.second);
        } else {
            EXPECT_EQ(cpu.a[7], SSP - 14);
            EXPECT_TRUE(ram_zero(SSP - 40, SSP - 14));
            EXPECT_EQ(cpu.pc, 0x5000u);
            // A suppressed fault does not move the recorded address, so the three-byte window
            // stays anchored at 0x1001 and does not slide upward.
            EXPECT_EQ(last_fault_address, 0x1001u);
        }
    }
}

TEST_F(Cpu, DoubleFaultHaltsWithoutFurtherWrites) {
    struct Case {
        const char* name;
        uint32_t ssp, vbr;
        bool frame_written;
    };
    // A stack at 0x10 would put the fourteen-byte frame at 2. An odd stack makes the frame's own
    // writes fault. With vbr at 1 the frame is written and the fault comes on reading the vector,
    // so RAM does change.
    const Case cases[] = {
        {"frame reaching below 8", 0x10, 0, false},
        {"odd supervisor stack", 0x4001, 0, false},
        {"odd vector base", SSP, 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        cpu.a[7] = k.ssp;
        vbr = k.vbr;
        const std::vector<uint8_t> before(ram_buffer, ram_buffer + 0x8000);
        cpu_access_error(VECTOR_BUS_ERROR, 0x2000, 1);
        EXPECT_EQ(run_state, RUN_STATE_DOUBLE_FAULT);
        EXPECT_EQ(last_fault_address, 0x12345678u) << "no entry completed";
        if (k.frame_written) {
            EXPECT_EQ(ram_long(k.ssp - 12), 0x2000u);
        } else {
            EXPECT_TRUE(std::vector<uint8_t>(ram_buffer, ram_buffer + 0x8000) == before);
            EXPECT_EQ(cpu.pc, 0x1236u);
        }
        // A reset brings the processor back.
        vbr = 0;
        cpu_reset();
        EXPECT_EQ(run_state, RUN_STATE_RUNNING);
    }
}

TEST_F(Cpu, FaultInsideAnExceptionFrameRunsAnAccessErrorEntryThenTheOuterOneCompletes) {
    // An odd supervisor stack: the exception's long write faults; the access-error
    // entry's own frame then faults too (a double fault), and the exception entry
    // still finishes and jumps to its own vector.
    for (void (*entry)(int) : {cpu_exception, cpu_trap}) {
        SetUp();
        cpu.a[7] = 0x4001;
        entry(VECTOR_ILLEGAL);
        EXPECT_EQ(run_state, RUN_STATE_DOUBLE_FAULT);
        EXPECT_EQ(cpu.pc, handler_for(VECTOR_ILLEGAL));
        // Just the outer frame's six bytes were taken off, giving 0x3FFB; the failed access-error
        // entry leaves no fourteen-byte gap.
        EXPECT_EQ(cpu.a[7], 0x4001u - 6);
        EXPECT_EQ(cpu.s, 1);
        EXPECT_TRUE(ram_zero(0x200, 0x8000)) << "odd writes are all dropped";
    }
}

TEST_F(Cpu, AHaltedProcessorTakesNoFurtherFaultsWhenItsStackLiesInTheIoArea) {
    // The stack sits in an undecoded page just above the sound chip's. Each byte
    // of a split I/O write faults on its own; once the processor has halted,
    // those faults must not open new frames walking down into the registers.
    test_chips_reset();
    const std::vector<int32_t> psg_before(psg_regs, psg_regs + 26);
    cpu.a[7] = 0xFF8910;
    cpu_exception(VECTOR_ILLEGAL);
    EXPECT_EQ(run_state, RUN_STATE_DOUBLE_FAULT);
    EXPECT_EQ(cpu.a[7], 0xFF8910u - 6);
    // SetUp left 0xBAD0 in this slot, so the value is the a[7] saved on entry, before anything was
    // stacked.
    EXPECT_EQ(cpu.saved_ssp, 0xFF8910u) << "no further frame was opened";
    EXPECT_TRUE(std::vector<int32_t>(psg_regs, psg_regs + 26) == psg_before);
}

// ---- reset and STOP ----

TEST_F(Cpu, ResetTakesTheVectorsAndKeepsTheUserStack) {
    for (uint8_t from_s : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(int{from_s});
        SetUp();
        put_ram_long(0, 0x00007000);
        put_ram_long(4, 0x00FC0020);
        // Distinct values in registers 0 to 14 show that reset leaves them alone. a[7] is checked
        // apart because reset loads it from address 0.
        for (int r = 0; r < 15; ++r) cpu.regs[r] = 0x01010101u * static_cast<uint32_t>(r + 1);
        cpu.s = from_s, cpu.a[7] = 0x5555, cpu.saved_usp = 0x1111, cpu.saved_ssp = 0x2222;
        cpu.t = 1, int_mask = 2, cpu.attention = 0, run_state = RUN_STATE_STOPPED;
        cpu_set_ccr(0x1B);
        cpu.attention = 0;
        cpu_reset();
        EXPECT_EQ(cpu.a[7], 0x7000u);
        EXPECT_EQ(cpu.pc, 0x00FC0020u);
        // From user mode the active pointer 0x5555 must reach its slot before a[7] is overwritten.
        // From supervisor mode the slot already holds the user stack, so 0x1111 stays.
        EXPECT_EQ(cpu.saved_usp, from_s ? 0x1111u : 0x5555u);
        EXPECT_EQ(cpu.saved_ssp, from_s ? 0x7000u : 0x2222u);
        EXPECT_EQ(cpu.s, 1);
        EXPECT_EQ(cpu.t, 0);
        EXPECT_EQ(int_mask, 7);
        EXPECT_EQ(cpu.attention, 1u);
        EXPECT_EQ(run_state, RUN_STATE_RUNNING);
        EXPECT_EQ(cpu_model, 68000u);
        for (int r = 0; r < 15; ++r) EXPECT_EQ(cpu.regs[r], 0x01010101u * static_cast<uint32_t>(r + 1));
        EXPECT_EQ(cpu_get_ccr(), 0x1B);
    }
}

TEST_F(Cpu, StopInUserModeIsAPrivilegeViolation) {
    enter_mode(0);
    put_ram_words(0x1000, {0x4E72, 0x2300});
    cpu.pc = 0x1002;  // at the immediate, as the STOP handler calls it
    cpu_set_ccr(0x04);
    // The privilege check comes before the immediate is loaded: the stacked SR 0x0704 is user
    // mode, mask 7 and Z, and the mask stays 7 instead of becoming the 3 in 0x2300.
    EXPECT_EQ(cpu_stop(), 0);
    EXPECT_EQ(cpu.pc, handler_for(VECTOR_PRIVILEGE));
    EXPECT_EQ(ram_long(SSP - 4), 0x1000u) << "the STOP opcode's address";
    EXPECT_EQ(ram_word(SSP - 6), 0x0704u);
    EXPECT_EQ(int_mask, 7);
    EXPECT_EQ(cpu.s, 1);
    EXPECT_EQ(run_state, RUN_STATE_RUNNING);
    EXPECT_EQ(exception_taken, 1);
}

TEST_F(Cpu, StopInSupervisorModeLoadsTheSrAndGoesOn) {
    struct Case {
        uint16_t immediate;
        uint32_t a7;
    };
    // 0x0000 clears S, so the stack pointers swap and a[7] becomes USP; the other values keep S
    // and with it SSP. 0xA71F also sets the trace bit, yet cpu_stop itself takes no exception.
    const Case cases[] = {{0x2300, SSP}, {0x0000, USP}, {0xA71F, SSP}, {0x2000, SSP}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.immediate);
        SetUp();
        put_ram_words(0x1000, {0x4E72, k.immediate});
        cpu.pc = 0x1002;
        cpu.attention = 0;
        EXPECT_EQ(cpu_stop(), 0);
        EXPECT_EQ(static_cast<uint32_t>(cpu_get_sr()), k.immediate & 0xA71Fu);
        EXPECT_EQ(cpu.a[7], k.a7);
        // pc must already be past the immediate, because cpu_interrupt stacks it unchanged and a
        // handler would return there.
        EXPECT_EQ(cpu.pc, 0x1004u) << "the following instruction";
        EXPECT_EQ(run_state, RUN_STATE_STOPPED);
        EXPECT_EQ(cpu.attention, 1u);
        EXPECT_EQ(exception_taken, 0);
    }
}

}  // namespace

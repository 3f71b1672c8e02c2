// BTST, BCHG, BCLR and BSET in their dynamic (Dn) and static (#n) forms.
#include <gtest/gtest.h>

#include "logic_fixture.h"

using namespace logic_test;

namespace {

// The values do three jobs: shifted left by 6 they form bits 7-6 of the opcode, and they index
// op_names and the cycle tables below. Reordering them would break all three.
enum Op { TST = 0, CHG = 1, CLR = 2, SET = 3 };
const char* const op_names[] = {"BTST", "BCHG", "BCLR", "BSET"};

// Models the result that the CPU must produce. The caller reduces bit to 0-31 first, because
// shifting a 32-bit value by 32 or more is undefined in C++. BTST takes the default branch and
// returns the value unchanged, so one comparison serves both the testing and the altering
// operations.
uint32_t apply(Op op, uint32_t value, unsigned bit) {
    switch (op) {
        case CHG: return value ^ (1u << bit);
        case CLR: return value & ~(1u << bit);
        case SET: return value | (1u << bit);
        default: return value;
    }
}

// The register that holds the bit number goes into bits 11-9 and the operation into bits 7-6. BSET
// D1,(A0) gives 0x0100 | 0x0200 | 0x00C0 | 0x10 = 0x03D0.
uint16_t dynamic_opcode(Op op, unsigned number_register, unsigned ea_bits) {
    return static_cast<uint16_t>(0x0100 | number_register << 9 | op << 6 | ea_bits);
}
// Here the bit number is not part of the opcode: the caller must put it in the next word, ahead of
// any words of the addressing mode. BCHG #n,(A0) gives 0x0800 | 0x40 | 0x10 = 0x0850.
uint16_t static_opcode(Op op, unsigned ea_bits) { return static_cast<uint16_t>(0x0800 | op << 6 | ea_bits); }

// On a data register the bit number counts modulo 32, on memory modulo 8;
// only Z changes among the flags.
TEST(BitOperation, RegisterAndMemoryBitNumbers) {
    // These lie on both sides of the limits at 8 and 32 and include large values whose upper bits
    // must be ignored. For instance 0xFFFFFFF8 selects bit 24 of a register but bit 0 of a byte,
    // and 33 selects bit 1 of either.
    const uint32_t numbers[] = {0, 1, 7, 8, 9, 15, 16, 31, 32, 33, 63, 0xFFFFFFFF, 0xFFFFFFF8, 0x80000005};
    reset_machine();
    for (int op = 0; op < 4; ++op) {
        for (bool immediate : {false, true}) {
            for (uint32_t number : numbers) {
                SCOPED_TRACE(::testing::Message() << op_names[op] << (immediate ? " #" : " D1 ") << number);
                const uint16_t word = static_cast<uint16_t>(number);  // bits 7-0 of the word count
                // The static and dynamic forms end up with the same bit, since 32 divides 256:
                // 0xFFFFFFFF becomes 0xFF in the word's low byte, and both reduce to 31.
                const unsigned reg_bit = (immediate ? word & 0xFF : number) & 31;
                const unsigned mem_bit = (immediate ? word & 0xFF : number) & 7;
                // The two values are complements, so whichever bit is selected is seen once set
                // and once clear.
                for (uint32_t value : {0x5A5AA5A5u, 0xA5A55A5Au}) {
                    // Data register D0.
                    reset_registers();
                    cpu.d[0] = value;
                    cpu.d[1] = number;
                    // The flags are given in the order X, N, Z, V, C. The memory half below starts
                    // from the exact inverse, so between them a change to X, N, V or C shows
                    // whether it sets or clears the flag.
                    set_flags({1, 0, 1, 1, 0});
                    int cycles = immediate ? run({static_opcode(static_cast<Op>(op), 0x00), word})
                                           : run({dynamic_opcode(static_cast<Op>(op), 1, 0x00)});
                    EXPECT_EQ(cpu.d[0], apply(static_cast<Op>(op), value, reg_bit));
                    // Z comes from the bit as it was before the operation. BSET on a clear bit
                    // must therefore leave Z at 1 although the bit ends up set.
                    EXPECT_EQ(flags(), (Flags{1, 0, ((value >> reg_bit) & 1) == 0, 1, 0}));
                    EXPECT_EQ(cpu.d[1], number);
                    EXPECT_EQ(cpu.pc, CODE + (immediate ? 4 : 2));
                    // Indexed by form and then by Op. The static form costs 4 more for its extra
                    // word, and BCLR costs 4 more than the others on a register.
                    const int register_cycles[2][4] = {{8, 8, 12, 8}, {12, 12, 16, 12}};
                    EXPECT_EQ(cycles, register_cycles[immediate][op]);
                    // The byte at (A0), its neighbours untouched.
                    reset_registers();
                    // An odd address between two marked bytes: the access must work without word
                    // alignment, and an access wider than a byte would disturb 0x11 or 0x22.
                    cpu.a[0] = DATA + 1;
                    put_ram_byte(DATA, 0x11);
                    put_ram_byte(DATA + 1, static_cast<uint8_t>(value));
                    put_ram_byte(DATA + 2, 0x22);
                    cpu.d[1] = number;
                    set_flags({0, 1, 0, 0, 1});
                    cycles = immediate ? run({static_opcode(static_cast<Op>(op), 0x10), word})
                                       : run({dynamic_opcode(static_cast<Op>(op), 1, 0x10)});
                    EXPECT_EQ(ram_byte(DATA + 1), apply(static_cast<Op>(op), value & 0xFF, mem_bit));
                    EXPECT_EQ(ram_byte(DATA), 0x11);
                    EXPECT_EQ(ram_byte(DATA + 2), 0x22);
                    EXPECT_EQ(flags(), (Flags{0, 1, ((value >> mem_bit) & 1) == 0, 0, 1}));
                    // BTST is 4 cycles cheaper than the rest because it has no write cycle.
                    const int memory_cycles[2][4] = {{8, 12, 12, 12}, {12, 16, 16, 16}};
                    EXPECT_EQ(cycles, memory_cycles[immediate][op]);
                }
            }
        }
    }
}

TEST(BitOperation, Examples) {
    // BTST D1,D0 with D1 = 33 tests bit 1.
    reset_machine();
    cpu.d[0] = 2;
    cpu.d[1] = 33;
    // With all five flags set beforehand, the expected result differs in Z alone: bit 1 of the
    // value 2 is set, so Z falls to 0.
    set_flags({1, 1, 1, 1, 1});
    EXPECT_EQ(run({0x0300}), 8);
    EXPECT_EQ(flags(), (Flags{1, 1, 0, 1, 1}));
    // BCLR #31,D2 with the word $FF1F: bit 31 too.
    reset_machine();
    cpu.d[2] = 0xFFFFFFFF;
    EXPECT_EQ(run({0x0882, 0xFF1F}), 16);
    EXPECT_EQ(cpu.d[2], 0x7FFFFFFFu);
    // BTST D0,#imm tests the low byte of the extension word.
    for (auto [number, z] : {std::pair{7u, 0}, std::pair{1u, 1}, std::pair{15u, 0}}) {
        reset_machine();
        cpu.d[0] = number;
        EXPECT_EQ(run({0x013C, 0xFE81}), 8);
        EXPECT_EQ(cpu.z, z) << number;
        EXPECT_EQ(cpu.pc, CODE + 4);
    }
    // BTST #n,d16(PC) reads relative to the displacement's own address.
    reset_machine();
    // The displacement word sits at CODE + 4, so 0x10 leads to CODE + 0x14, where 0x08 has the
    // requested bit 3 set. A base of CODE + 2 would look at CODE + 0x12 instead.
    put_ram_byte(CODE + 0x14, 0x08);
    EXPECT_EQ(run({0x083A, 0x0003, 0x0010}), 12);
    EXPECT_EQ(cpu.z, 0);
    EXPECT_EQ(cpu.pc, CODE + 6);
    // BTST D0,d8(PC,D3) from the opcode address + 2.
    reset_machine();
    cpu.d[0] = 4;
    cpu.d[3] = 2;
    // The sum is the base CODE + 2, the index 2 from D3 and the displacement 0x10. The value 0x10
    // has bit 4 set, the number held in D0.
    put_ram_byte(CODE + 2 + 2 + 0x10, 0x10);
    EXPECT_EQ(run({0x013B, 0x3010}), 12);
    EXPECT_EQ(cpu.z, 0);
    // Unmapped memory reads as all ones: every bit tests as set.
    reset_machine();
    cpu.a[0] = 0x200000;
    for (uint32_t number = 0; number < 8; ++number) {
        cpu.d[0] = number;
        run({0x0110});
        EXPECT_EQ(cpu.z, 0) << number;
    }
}

TEST(BitOperation, AddressRegisterSteps) {
    struct Step {
        const char* name;
        std::vector<uint16_t> code;
        unsigned reg;
        // Byte accesses through A7 move it by 2 so that the stack pointer stays even; the other
        // address registers move by 1.
        int32_t step;
        uint32_t address;  // of the byte used
    };
    const Step steps[] = {
        {"BSET #7,(A7)+", {0x08DF, 0x0007}, 7, 2, DATA},
        {"BSET #7,(A6)+", {0x08DE, 0x0007}, 6, 1, DATA},
        {"BTST #0,-(A7)", {0x0827, 0x0000}, 7, -2, DATA - 2},
        {"BCHG D0,-(A5)", {0x0165}, 5, -1, DATA - 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        reset_machine();
        cpu.a[s.reg] = DATA;
        // 0x81 has bits 7 and 0 set, the ones the static forms name, so reading this byte makes Z
        // 0.
        put_ram_byte(s.address, 0x81);
        run(s.code);
        // The cast turns a negative step into its 32-bit wrap: adding 0xFFFFFFFE is the same as
        // subtracting 2.
        EXPECT_EQ(cpu.a[s.reg], DATA + static_cast<uint32_t>(s.step));
        EXPECT_EQ(cpu.z, 0);
    }
}

TEST(BitOperation, CyclesByMode) {
    struct Row {
        Op op;
        bool immediate;
        // The length of the list decides which modes are run: 7 entries for operations that write,
        // 9 for static BTST with the PC-relative modes, 10 for dynamic BTST, which also accepts an
        // immediate operand.
        std::vector<int> cycles;  // (An), (An)+, -(An), d16(An), d8(An,Xn), abs.w, abs.l [, d16(PC), d8(PC,Xn) [, #imm]]
    };
    const Row rows[] = {
        {TST, false, {8, 8, 12, 12, 16, 8, 12, 8, 12, 8}},
        {CHG, false, {12, 12, 16, 16, 20, 16, 20}},
        {CLR, false, {12, 12, 16, 16, 20, 16, 20}},
        {SET, false, {12, 12, 16, 16, 20, 16, 20}},
        {TST, true, {12, 12, 16, 16, 20, 12, 16, 12, 16}},
        {CHG, true, {16, 16, 20, 20, 24, 20, 24}},
        {CLR, true, {16, 16, 20, 20, 24, 20, 24}},
        {SET, true, {16, 16, 20, 20, 24, 20, 24}},
    };
    for (const auto& row : rows) {
        std::vector<Ea> modes = memory_modes();
        if (row.cycles.size() > modes.size())
            for (const Ea& ea : pc_relative_modes()) modes.push_back(ea);
        if (row.cycles.size() > modes.size()) modes.push_back({"#imm", 0x3C, {0x00FF}});
        // Stops before a list of the wrong length could pair cycles with the wrong mode or be read
        // past its end.
        ASSERT_EQ(modes.size(), row.cycles.size());
        for (size_t i = 0; i < modes.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << op_names[row.op] << (row.immediate ? " #n," : " D1,") << modes[i].name);
            reset_machine();
            cpu.a[2] = DATA;
            // The static form's bit-number word must come before the words of the addressing mode,
            // because the CPU reads them in that order.
            std::vector<uint16_t> code = row.immediate
                                             ? concat({static_opcode(row.op, modes[i].bits), 0x0003}, modes[i].ext)
                                             : concat({dynamic_opcode(row.op, 1, modes[i].bits)}, modes[i].ext);
            EXPECT_EQ(run(code), row.cycles[i]);
            EXPECT_EQ(cpu.pc, CODE + 2 * code.size());
        }
    }
}

TEST(BitOperation, InvalidModeSevenSubModes) {
    struct Invalid {
        uint16_t opcode;
        int cycles;
        uint32_t stacked;
    };
    // Operations that write reject PC-relative and immediate operands, and static BTST rejects an
    // immediate one. In these rows the dynamic forms stack the opcode address, while the static
    // forms have already passed the bit-number word and stack CODE + 2.
    const Invalid cases[] = {
        {0x017A, 16, CODE},     {0x01FC, 16, CODE},     {0x013D, 8, CODE},      {0x01BB, 16, CODE},
        {0x08FB, 20, CODE + 2}, {0x083C, 12, CODE + 2}, {0x087A, 20, CODE + 2}, {0x083F, 12, CODE + 2},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.opcode);
        reset_machine();
        cpu.d[0] = 0xFFFFFFFF;
        // Z starts at 1 and must still be 1 afterwards, as an illegal mode may not touch the
        // flags.
        set_flags({0, 0, 1, 0, 0});
        const uint32_t guard = ram_long(CODE + 0x100);
        EXPECT_EQ(run({t.opcode, 0x0001, 0x0100, 0x0100}), t.cycles);
        expect_illegal(t.stacked);
        EXPECT_EQ(cpu.z, 1);
        EXPECT_EQ(cpu.d[0], 0xFFFFFFFFu);
        EXPECT_EQ(ram_long(CODE + 0x100), guard);
    }
}

// The result is written back even when unchanged: in user mode a bit set in
// protected memory faults on the write, after Z was stored from the read.
TEST(BitOperation, WriteBackOfAnUnchangedByte) {
    for (Op op : {SET, CLR, CHG}) {
        SCOPED_TRACE(op_names[op]);
        reset_machine();
        enter_user_mode();
        cpu.a[0] = 0x400;
        cpu.d[0] = 0;
        // For BSET and BCLR the byte already has the state they would give it. BCHG would turn
        // 0x01 into 0x00, so finding 0x01 afterwards shows that the faulting write did not land.
        put_ram_byte(0x400, op == CLR ? 0x00 : 0x01);
        EXPECT_EQ(run({dynamic_opcode(op, 0, 0x10)}), 12);
        EXPECT_EQ(cpu.pc, BUS_ERROR_HANDLER);
        EXPECT_EQ(ram_byte(0x400), op == CLR ? 0x00 : 0x01);
        EXPECT_EQ(cpu.z, op == CLR ? 1 : 0);
    }
    // BTST writes nothing, so no fault.
    reset_machine();
    enter_user_mode();
    cpu.a[0] = 0x400;
    EXPECT_EQ(run({0x0110}), 8);
    EXPECT_EQ(cpu.pc, CODE + 2);
}

}  // namespace

// Shifts and rotates of data registers and of words in memory, checked
// against a model that moves one bit at a time.
#include <gtest/gtest.h>

#include <random>

#include "logic_fixture.h"

using namespace logic_test;

namespace {

// The values are the two-bit kind field of the opcode, put at bits 3-4 for registers and bits 9-10
// for memory. They also index kind_names, so the order must stay.
enum Kind { AS = 0, LS = 1, ROX = 2, RO = 3 };
const char* const kind_names[] = {"AS", "LS", "ROX", "RO"};

struct Model {
    // Holds only the operand's own bits; callers that shift a byte or word in a register merge the
    // upper bits of the old value back in.
    uint32_t result;
    Flags flags;
};

// One step per bit of the count. X is changed by every kind but RO, and only
// when the count is not 0.
Model shift_one_bit_at_a_time(Kind kind, bool left, int bits, uint32_t value, unsigned count, int x) {
    const uint32_t top = 1u << (bits - 1);
    // Shifting a 32-bit 1 by 32 is undefined in C++, so the long mask is written out.
    const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    uint32_t v = value & mask;
    int carry = 0, overflow = 0;
    for (unsigned i = 0; i < count; ++i) {
        // The leaving bit is read before v moves, because it becomes the carry and, for RO, the
        // bit that enters at the other end.
        const int out = left ? (v & top) != 0 : (v & 1) != 0;
        const uint32_t before_top = v & top;
        uint32_t in;
        switch (kind) {
            case AS: in = left ? 0 : before_top; break;
            case LS: in = 0; break;
            // X still holds the bit from the previous step here, which makes the rotate one
            // position longer than the operand: ROXL.W by 17 restores both the word and X.
            case ROX: in = static_cast<uint32_t>(x); break;
            default: in = static_cast<uint32_t>(out); break;
        }
        if (left)
            v = ((v << 1) & mask) | (in ? 1u : 0u);
        else
            v = (v >> 1) | (in ? top : 0u);
        // V sticks once any step changes the sign, even if a later step changes it back: byte 0xA0
        // goes to 0x40 and then 0x80, so ASL by 2 sets V though both ends are negative.
        if (kind == AS && left && (v & top) != before_top) overflow = 1;
        carry = out;
        if (kind != RO) x = out;
    }
    // A count of 0 moves nothing, so C is cleared, or copied from X for ROX; X itself stays.
    if (count == 0) carry = kind == ROX ? x : 0;
    return {v, {x, (v & top) != 0, v == 0, overflow, carry}};
}

// field is the count register's number when by_register is set, else the count itself with 0 for
// 8. LSL.B #8,D1 comes out as 0xE000 + 0x100 + 8 + 1 = 0xE109.
uint16_t shift_opcode(Kind kind, bool left, int size_field, bool by_register, unsigned field, unsigned dy) {
    return static_cast<uint16_t>(0xE000 | field << 9 | (left ? 0x100 : 0) | size_field << 6 | (by_register ? 0x20 : 0) |
                                 kind << 3 | dy);
}

// Byte and word cost 6 cycles, long 8, plus 2 per bit, rounded up to a multiple of 4. A byte moved
// by 2 takes 6 + 4 = 10, so 12; a long moved by 33 takes 74, so 76.
int expected_register_cycles(int bits, unsigned count) {
    const int t = (bits == 32 ? 8 : 6) + 2 * static_cast<int>(count);
    return (t + 3) / 4 * 4;
}

TEST(ShiftRegister, EveryCountSizeAndKindAgainstTheBitModel) {
    std::mt19937 random(12345);
    reset_machine();
    const int sizes[] = {8, 16, 32};
    for (int kind = 0; kind < 4; ++kind) {
        for (bool left : {false, true}) {
            for (int size_field = 0; size_field < 3; ++size_field) {
                const int bits = sizes[size_field];
                const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
                for (unsigned count = 0; count < 64; ++count) {
                    for (int sample = 0; sample < 12; ++sample) {
                        uint32_t value = random();
                        // The first four samples pin zero, all ones, the sign bit alone and the
                        // low bit alone, where Z, N, V and the carry turn; the rest are random.
                        if (sample == 0) value = 0;
                        if (sample == 1) value = 0xFFFFFFFF;
                        if (sample == 2) value = 1u << (bits - 1);
                        if (sample == 3) value = 1;
                        const int x = static_cast<int>(random() & 1);
                        const Model want = shift_one_bit_at_a_time(static_cast<Kind>(kind), left, bits, value, count, x);
                        reset_registers();
                        cpu.d[5] = value;
                        cpu.d[2] = count | (random() << 6);  // only the low six bits count
                        // V starts at 1 because only ASL can set it: a handler that forgets to
                        // clear it would fail here.
                        set_flags({x, static_cast<int>(random() & 1), static_cast<int>(random() & 1), 1,
                                   static_cast<int>(random() & 1)});
                        const uint32_t count_register = cpu.d[2];
                        const int cycles = run({shift_opcode(static_cast<Kind>(kind), left, size_field, true, 2, 5)});
                        SCOPED_TRACE(::testing::Message() << kind_names[kind] << (left ? "L" : "R") << " bits " << bits
                                                          << " count " << count << " value " << std::hex << value
                                                          << " X " << x);
                        // The bits above the operand size must survive, so they come from the old
                        // value.
                        EXPECT_EQ(cpu.d[5], (value & ~mask) | want.result);
                        EXPECT_EQ(flags(), want.flags);
                        EXPECT_EQ(cycles, expected_register_cycles(bits, count));
                        EXPECT_EQ(cpu.d[2], count_register);
                        EXPECT_EQ(cpu.pc, CODE + 2);
                        // Immediate forms encode only 1 to 8. The value and X are the same as in
                        // the register run, so want serves both.
                        if (count >= 1 && count <= 8) {
                            // The same count as an immediate: field 0 stands for 8.
                            reset_registers();
                            cpu.d[5] = value;
                            set_flags({x, 0, 0, 1, 0});
                            const int immediate_cycles =
                                run({shift_opcode(static_cast<Kind>(kind), left, size_field, false, count & 7, 5)});
                            EXPECT_EQ(cpu.d[5], (value & ~mask) | want.result);
                            EXPECT_EQ(flags(), want.flags);
                            EXPECT_EQ(immediate_cycles, expected_register_cycles(bits, count));
                        }
                        // EXPECT does not stop the test, so this ends it at the first combination
                        // that differs rather than flooding the log.
                        if (::testing::Test::HasFailure()) return;
                    }
                }
            }
        }
    }
}

// Cases from the timing and flag tables, written out by hand.
TEST(ShiftRegister, Examples) {
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t d0, d1;
        int x;
        uint32_t want_d1;
        Flags want;
        int cycles;
    };
    // Flags are in the order X, N, Z, V, C. ASL.B #2 takes 0x40 to 0x80 and then 0: the sign
    // changes, so V is set, and the last bit out is 1, so X and C are set. Only six bits of D0
    // count, so 64 and 0xFFFFFFC0 act as 0 and 0x41 as 1.
    const Case cases[] = {
        {"ASR.B #8,D1", 0xE001, 0, 0x80, 0, 0xFF, {1, 1, 0, 0, 1}, 24},
        {"LSL.B #8,D1", 0xE109, 0, 0x01, 0, 0, {1, 0, 1, 0, 1}, 24},
        {"ASR.B #1,D1", 0xE201, 0, 0x12345681, 0, 0x123456C0, {1, 1, 0, 0, 1}, 8},
        {"ASL.B #1,D1", 0xE301, 0, 0x40, 1, 0x80, {0, 1, 0, 1, 0}, 8},
        {"ASL.B #2,D1", 0xE501, 0, 0x40, 0, 0, {1, 0, 1, 1, 1}, 12},
        {"ASL.B D0,D1 by 3", 0xE121, 3, 0xF0, 0, 0x80, {1, 1, 0, 0, 1}, 12},
        {"ASL.B D0,D1 by 3 overflow", 0xE121, 3, 0xE0, 0, 0, {1, 0, 1, 1, 1}, 12},
        {"ASL.B D0,D1 by 8", 0xE121, 8, 0xFF, 0, 0, {1, 0, 1, 1, 1}, 24},
        {"ASL.W #8,D1", 0xE141, 0, 0xFF80, 0, 0x8000, {1, 1, 0, 0, 1}, 24},
        {"ASL.L D0,D1 by 32", 0xE1A1, 32, 1, 0, 0, {1, 0, 1, 1, 1}, 72},
        {"ASL.L D0,D1 by 33", 0xE1A1, 33, 1, 1, 0, {0, 0, 1, 1, 0}, 76},
        {"ASL.L D0,D1 by 63 of 0", 0xE1A1, 63, 0, 1, 0, {0, 0, 1, 0, 0}, 136},
        {"ASR.W D0,D1 by 63", 0xE061, 63, 0x8000, 0, 0xFFFF, {1, 1, 0, 0, 1}, 132},
        {"ASR.L D0,D1 by 40", 0xE0A1, 40, 0x80000000, 0, 0xFFFFFFFF, {1, 1, 0, 0, 1}, 88},
        {"LSL.W D0,D1 by 16", 0xE169, 16, 0xC001, 0, 0, {1, 0, 1, 0, 1}, 40},
        {"LSL.W D0,D1 by 17", 0xE169, 17, 0xC001, 1, 0, {0, 0, 1, 0, 0}, 40},
        {"LSR.B D0,D1 by 8", 0xE029, 8, 0xFFFFFF80, 0, 0xFFFFFF00, {1, 0, 1, 0, 1}, 24},
        {"LSR.L D0,D1 by 32", 0xE0A9, 32, 0x80000000, 0, 0, {1, 0, 1, 0, 1}, 72},
        {"LSR.L D0,D1 by 33", 0xE0A9, 33, 0x80000000, 1, 0, {0, 0, 1, 0, 0}, 76},
        {"LSR.B D0,D1 by 64 is 0", 0xE029, 64, 0x80, 1, 0x80, {1, 1, 0, 0, 0}, 8},
        {"LSR.B D0,D1 by $FFFFFFC0 is 0", 0xE029, 0xFFFFFFC0, 0, 0, 0, {0, 0, 1, 0, 0}, 8},
        {"LSR.B D0,D1 by $41 is 1", 0xE029, 0x41, 0x02, 0, 0x01, {0, 0, 0, 0, 0}, 8},
        {"ROXL.B #1,D1", 0xE311, 0, 0x80, 1, 0x01, {1, 0, 0, 0, 1}, 8},
        {"ROXR.B #8,D1", 0xE011, 0, 0x81, 0, 0x02, {1, 0, 0, 0, 1}, 24},
        {"ROXL.B D0,D1 by 0", 0xE131, 0, 0x42, 1, 0x42, {1, 0, 0, 0, 1}, 8},
        {"ROXL.W D0,D1 by 17", 0xE171, 17, 0x1234, 1, 0x1234, {1, 0, 0, 0, 1}, 40},
        {"ROXR.L D0,D1 by 33", 0xE0B1, 33, 0x80000001, 0, 0x80000001, {0, 1, 0, 0, 0}, 76},
        {"ROXL.L D0,D1 by 32", 0xE1B1, 32, 1, 1, 0x80000000, {1, 1, 0, 0, 1}, 72},
        {"ROXR.W D0,D1 by 18", 0xE071, 18, 1, 0, 0, {1, 0, 1, 0, 1}, 44},
        {"ROL.W D0,D1 by 16", 0xE179, 16, 0x8001, 0, 0x8001, {0, 1, 0, 0, 1}, 40},
        {"ROL.B D0,D1 by 63", 0xE139, 63, 0x01, 1, 0x80, {1, 1, 0, 0, 0}, 132},
        {"ROR.L D0,D1 by 0", 0xE0B9, 0, 0x80000000, 1, 0x80000000, {1, 1, 0, 0, 0}, 8},
        {"ROL.L #8,D1", 0xE199, 0, 0x12345678, 0, 0x34567812, {0, 0, 0, 0, 0}, 24},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        reset_machine();
        cpu.d[0] = t.d0;
        cpu.d[1] = t.d1;
        set_flags({t.x, 0, 0, 1, 0});
        EXPECT_EQ(run({t.opcode}), t.cycles);
        EXPECT_EQ(cpu.d[1], t.want_d1);
        EXPECT_EQ(flags(), t.want);
    }
    // The count register may be the operand: its value before the shift counts.
    reset_machine();
    cpu.d[3] = 3;
    EXPECT_EQ(run({0xE76B}), 12);  // LSL.W D3,D3
    EXPECT_EQ(cpu.d[3], 0x18u);
}

// Size bits 3 (0xC0) mark the memory form, which has no count and moves a word by one bit. ROXR
// (A0) is 0xE0C0 + 0x400 + 0x10 = 0xE4D0.
uint16_t memory_shift_opcode(Kind kind, bool left, unsigned ea_bits) {
    return static_cast<uint16_t>(0xE0C0 | kind << 9 | (left ? 0x100 : 0) | ea_bits);
}

TEST(ShiftMemory, EveryKindAndModeAgainstTheBitModel) {
    std::mt19937 random(777);
    reset_machine();
    // Read by the same index m as memory_modes(), so a mode added there needs an entry here, or
    // the lookup runs past the end.
    const int cycles_by_mode[] = {12, 12, 16, 16, 20, 20, 24};  // as memory_modes() lists them
    for (int kind = 0; kind < 4; ++kind) {
        for (bool left : {false, true}) {
            for (size_t m = 0; m < memory_modes().size(); ++m) {
                const Ea& ea = memory_modes()[m];
                for (int sample = 0; sample < 16; ++sample) {
                    const uint16_t value = sample == 0 ? 0x8000 : sample == 1 ? 0x0001 : static_cast<uint16_t>(random());
                    const int x = static_cast<int>(random() & 1);
                    const Model want = shift_one_bit_at_a_time(static_cast<Kind>(kind), left, 16, value, 1, x);
                    reset_registers();
                    cpu.a[2] = DATA;
                    uint32_t address = DATA;
                    // ea.bits is mode << 3 | register: 0x22 is -(A2), which works 2 below, and
                    // 0x2A and 0x32 are the displacement and index modes, which reach 0x10 above.
                    // Every other mode in the list is expected at DATA.
                    if (ea.bits == 0x22) address = DATA - 2;
                    if (ea.bits == 0x2A || ea.bits == 0x32) address = DATA + 0x10;
                    // Marker words on both sides of the operand reveal a write that is too wide or
                    // misplaced.
                    put_ram_words(address, {value, 0x5A5A});
                    put_ram_words(address - 2, {0xA5A5});
                    set_flags({x, 0, 0, 1, 0});
                    const auto code = concat({memory_shift_opcode(static_cast<Kind>(kind), left, ea.bits)}, ea.ext);
                    SCOPED_TRACE(::testing::Message() << kind_names[kind] << (left ? "L " : "R ") << ea.name << " "
                                                      << std::hex << value << " X " << x);
                    EXPECT_EQ(run(code), cycles_by_mode[m]);
                    EXPECT_EQ(ram_word(address), want.result);
                    EXPECT_EQ(ram_word(address + 2), 0x5A5A);
                    EXPECT_EQ(ram_word(address - 2), 0xA5A5);
                    EXPECT_EQ(flags(), want.flags);
                    EXPECT_EQ(cpu.pc, CODE + 2 * code.size());
                    const uint32_t want_a2 = ea.bits == 0x1A ? DATA + 2 : ea.bits == 0x22 ? DATA - 2 : DATA;
                    EXPECT_EQ(cpu.a[2], want_a2);
                    if (::testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

TEST(ShiftMemory, Examples) {
    struct Case {
        const char* name;
        uint16_t opcode;
        uint16_t value;
        int x;
        uint16_t want;
        Flags flags;
    };
    // ASL of 0x4000 moves bit 14 into the sign, which sets V, while the bit out is 0, so X drops
    // from 1 to 0. ROL of 0x8000 sets C but leaves X at 0.
    const Case cases[] = {
        {"ASL (A0) $4000", 0xE1D0, 0x4000, 1, 0x8000, {0, 1, 0, 1, 0}},
        {"ASL (A0) $C000", 0xE1D0, 0xC000, 0, 0x8000, {1, 1, 0, 0, 1}},
        {"ASL (A0) $8000", 0xE1D0, 0x8000, 0, 0x0000, {1, 0, 1, 1, 1}},
        {"ASR (A0) $8001", 0xE0D0, 0x8001, 0, 0xC000, {1, 1, 0, 0, 1}},
        {"LSR (A0) $8000", 0xE2D0, 0x8000, 1, 0x4000, {0, 0, 0, 0, 0}},
        {"LSL (A0) $8000", 0xE3D0, 0x8000, 0, 0x0000, {1, 0, 1, 0, 1}},
        {"ROXL (A0) $8000 X", 0xE5D0, 0x8000, 1, 0x0001, {1, 0, 0, 0, 1}},
        {"ROXR (A0) $0001", 0xE4D0, 0x0001, 0, 0x0000, {1, 0, 1, 0, 1}},
        {"ROL (A0) $8000", 0xE7D0, 0x8000, 0, 0x0001, {0, 0, 0, 0, 1}},
        {"ROR (A0) $0001 X", 0xE6D0, 0x0001, 1, 0x8000, {1, 1, 0, 0, 1}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        reset_machine();
        cpu.a[0] = DATA;
        put_ram_words(DATA, {t.value});
        set_flags({t.x, 0, 0, 1, 0});
        EXPECT_EQ(run({t.opcode}), 12);
        EXPECT_EQ(ram_word(DATA), t.want);
        EXPECT_EQ(flags(), t.flags);
    }
}

TEST(ShiftMemory, AddressingAndFaults) {
    // (A7)+ and -(A7) step by 2 like any address register.
    reset_machine();
    cpu.a[7] = DATA;
    run({0xE1DF});  // ASL (A7)+
    EXPECT_EQ(cpu.a[7], DATA + 2);
    run({0xE2E7});  // LSR -(A7)
    EXPECT_EQ(cpu.a[7], DATA);
    // LSL abs.w $8000 works on 0xFF8000 (an I/O address no register uses, where writes are ignored).
    reset_machine();
    EXPECT_EQ(run({0xE3F8, 0x8000}), 20);
    EXPECT_EQ(cpu.pc, CODE + 4);
    // LSR (A0) with A0 odd: the read gives 0xFFFF, the write is dropped.
    reset_machine();
    cpu.a[0] = DATA + 1;
    put_ram_words(DATA, {0x1234, 0x5678});
    EXPECT_EQ(run({0xE2D0}), 12);
    // LSR of the 0xFFFF that was read gives 0x7FFF with a 1 out, so X and C are set and N and Z
    // are clear.
    EXPECT_EQ(flags(), (Flags{1, 0, 0, 0, 1}));
    EXPECT_EQ(ram_word(DATA), 0x1234);
    EXPECT_EQ(ram_word(DATA + 2), 0x5678);
    EXPECT_EQ(cpu.pc, ADDRESS_ERROR_HANDLER);
}

TEST(ShiftMemory, InvalidModeSevenSubModes) {
    // Sub-modes 2 and 3 are PC-relative, 4 is immediate and 5 to 7 name no mode; none can be
    // written to.
    for (uint16_t opcode : {0xE0FA, 0xE7FC, 0xE1FB, 0xE3FD, 0xE6FF}) {
        SCOPED_TRACE(opcode);
        reset_machine();
        set_flags({1, 0, 1, 1, 0});
        put_ram_words(0x2000, {0x4444});
        // Both extension words point at the marker: as a short address 0x2000, or as the long
        // 0x20002000 cut to 24 bits. The call still returns 20 cycles although nothing is shifted.
        EXPECT_EQ(run({opcode, 0x2000, 0x2000}), 20);
        expect_illegal(CODE);
        EXPECT_EQ(flags(), (Flags{1, 0, 1, 1, 0}));
        EXPECT_EQ(ram_word(0x2000), 0x4444);
    }
}

}  // namespace

// MOVEP between a data register and alternate bytes of memory.
#include <gtest/gtest.h>

#include <cstring>

#include "logic_fixture.h"

using namespace logic_test;

namespace {

TEST(Movep, MemoryToRegister) {
    reset_machine();
    cpu.a[0] = DATA;
    cpu.d[0] = 0x12345678;
    put_ram_byte(DATA + 2, 0xAB);
    put_ram_byte(DATA + 3, 0xEE);
    put_ram_byte(DATA + 4, 0xCD);
    set_flags({1, 0, 1, 0, 1});
    EXPECT_EQ(run({0x0108, 0x0002}), 16);  // MOVEP.W 2(A0),D0
    EXPECT_EQ(cpu.d[0], 0x1234ABCDu);
    EXPECT_EQ(flags(), (Flags{1, 0, 1, 0, 1}));
    EXPECT_EQ(cpu.pc, CODE + 4);
    EXPECT_EQ(cpu.a[0], DATA);

    reset_machine();
    cpu.a[1] = DATA + 1;  // odd: no address error
    const uint8_t bytes[] = {0x01, 0xEE, 0x02, 0xEE, 0x03, 0xEE, 0x04};
    for (int i = 0; i < 7; ++i) put_ram_byte(DATA - 1 + i, bytes[i]);
    EXPECT_EQ(run({0x0749, 0xFFFE}), 24);  // MOVEP.L -2(A1),D3
    EXPECT_EQ(cpu.d[3], 0x01020304u);
    EXPECT_EQ(cpu.pc, CODE + 4);

    // The unmapped range reads as all ones.
    reset_machine();
    cpu.a[2] = 0x200000;
    EXPECT_EQ(run({0x014A, 0x0000}), 24);
    EXPECT_EQ(cpu.d[0], 0xFFFFFFFFu);
}

TEST(Movep, RegisterToMemory) {
    reset_machine();
    cpu.a[2] = DATA;
    cpu.d[0] = 0x11223344;
    for (uint32_t i = 0; i < 10; ++i) put_ram_byte(DATA + i, 0xEE);
    EXPECT_EQ(run({0x01CA, 0x0001}), 24);  // MOVEP.L D0,1(A2)
    const uint8_t want[] = {0xEE, 0x11, 0xEE, 0x22, 0xEE, 0x33, 0xEE, 0x44, 0xEE, 0xEE};
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(ram_byte(DATA + i), want[i]) << i;
    EXPECT_EQ(cpu.pc, CODE + 4);

    reset_machine();
    cpu.a[0] = DATA;
    cpu.d[5] = 0xFFFF1234;
    set_flags({0, 1, 0, 1, 0});
    EXPECT_EQ(run({0x0B88, 0x0000}), 16);  // MOVEP.W D5,0(A0)
    EXPECT_EQ(ram_byte(DATA), 0x12);
    EXPECT_EQ(ram_byte(DATA + 1), 0x00);
    EXPECT_EQ(ram_byte(DATA + 2), 0x34);
    EXPECT_EQ(ram_byte(DATA + 3), 0x00);
    EXPECT_EQ(flags(), (Flags{0, 1, 0, 1, 0}));
}

TEST(Movep, EndOfRamSpillsIntoTheSpillBytes) {
    reset_machine();
    cpu.a[0] = RAM_SIZE - 3;
    cpu.d[0] = 0xA1B2C3D4;
    EXPECT_EQ(run({0x01C8, 0x0000}), 24);  // MOVEP.L D0,0(A0)
    EXPECT_EQ(ram_byte(RAM_SIZE - 3), 0xA1);
    EXPECT_EQ(ram_byte(RAM_SIZE - 1), 0xB2);
    EXPECT_EQ(ram_byte(RAM_SIZE + 1), 0xC3);
    EXPECT_EQ(ram_byte(RAM_SIZE + 3), 0xD4);
    EXPECT_EQ(ram_byte(RAM_SIZE - 2), 0x00);
    EXPECT_EQ(ram_byte(RAM_SIZE), 0x00);
    EXPECT_EQ(ram_byte(RAM_SIZE + 2), 0x00);
    // The emulated bus sees nothing there.
    EXPECT_EQ(mem_read_byte(RAM_SIZE + 1), 0xFFu);
}

TEST(Movep, ToTheIoAreaLeavesRamAlone) {
    for (uint32_t base : {0xFFFF8800u, 0x00FFFA01u}) {
        SCOPED_TRACE(base);
        reset_machine();
        put_ram_words(CODE, {0x03CB, 0x0000, 0x038B, 0x0000});  // MOVEP.L D1,0(A3); MOVEP.W D1,0(A3)
        const std::vector<uint8_t> before(ram_buffer, ram_buffer + RAM_SIZE + RAM_SPILL);
        cpu.a[3] = base;
        cpu.d[1] = 0x55AA55AA;
        EXPECT_EQ(step_instruction(), 24);
        EXPECT_EQ(cpu.pc, CODE + 4);
        EXPECT_EQ(step_instruction(), 16);
        EXPECT_EQ(cpu.pc, CODE + 8);
        // No fault was taken and no byte landed in RAM or the spill bytes.
        EXPECT_EQ(cpu.a[7], SUPERVISOR_STACK);
        EXPECT_EQ(exception_taken, 0);
        EXPECT_EQ(std::memcmp(before.data(), ram_buffer, RAM_SIZE + RAM_SPILL), 0);
    }

    // At the top of the area no chip answers: the first byte takes a bus error,
    // and the bytes whose addresses pass 0xFFFFFF do not wrap into RAM.
    reset_machine();
    put_ram_words(CODE, {0x03CB, 0x0000});  // MOVEP.L D1,0(A3)
    const std::vector<uint8_t> low(ram_buffer, ram_buffer + 0x800);
    cpu.a[3] = 0x00FFFFFE;
    cpu.d[1] = 0x55AA55AA;
    step_instruction();
    EXPECT_EQ(exception_taken, 1);
    EXPECT_EQ(cpu.a[7], SUPERVISOR_STACK - 14);  // one frame
    EXPECT_EQ(ram_long(cpu.a[7] + 2), 0xFFFFFEu);
    EXPECT_EQ(std::memcmp(low.data(), ram_buffer, low.size()), 0);
}

TEST(Movep, UserModeStoreToProtectedMemory) {
    reset_machine();
    enter_user_mode();
    cpu.a[0] = 0x400;
    cpu.d[0] = 0x1234;
    EXPECT_EQ(run({0x0188, 0x0000}), 16);
    EXPECT_EQ(cpu.pc, BUS_ERROR_HANDLER);
    EXPECT_EQ(ram_byte(0x400), 0x00);
    EXPECT_EQ(ram_byte(0x402), 0x00);
}

// MOVEP to memory takes its displacement from prefetch, MOVEP to a register
// fetches it from memory: the same word.
TEST(Movep, DisplacementSources) {
    reset_machine();
    cpu.a[0] = DATA;
    put_ram_byte(DATA + 0x10, 0x12);
    put_ram_byte(DATA + 0x12, 0x34);
    run_with_prefetch(0x0108, 0x0010, 0x0020);  // MOVEP.W 16(A0),D0: memory
    EXPECT_EQ(cpu.d[0] & 0xFFFF, 0x1234u);
    run_with_prefetch(0x0188, 0x0010, 0x0020);  // MOVEP.W D0,32(A0): prefetch
    EXPECT_EQ(ram_byte(DATA + 0x20), 0x12);
    EXPECT_EQ(ram_byte(DATA + 0x22), 0x34);
    EXPECT_EQ(cpu.pc, CODE + 4);
}

}  // namespace

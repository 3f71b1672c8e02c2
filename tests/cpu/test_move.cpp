// MOVE, MOVEA and MOVEQ.
#include "handler_fixture.h"

using namespace fixture;

namespace {

// Cycle tables: rows are the source modes (Am order), columns the destination
// modes Dn, An, (An), (An)+, -(An), (d16,An), (d8,An,Xn), (xxx).W, (xxx).L.
constexpr int MOVE_BW_CYCLES[12][9] = {
    {4, 4, 8, 8, 12, 12, 16, 12, 16},       {4, 4, 8, 8, 12, 12, 16, 12, 16},
    {8, 8, 12, 12, 16, 16, 20, 16, 20},     {8, 8, 12, 12, 16, 16, 20, 16, 20},
    {12, 12, 16, 16, 16, 20, 20, 20, 24},   {12, 12, 16, 16, 20, 20, 24, 20, 24},
    {16, 16, 20, 20, 20, 24, 24, 24, 28},   {12, 12, 16, 16, 20, 20, 24, 20, 28},
    {16, 16, 20, 20, 24, 24, 28, 24, 32},   {12, 12, 16, 16, 20, 20, 24, 20, 28},
    {16, 16, 20, 20, 20, 24, 24, 24, 32},   {8, 8, 12, 12, 16, 16, 20, 16, 24},
};
constexpr int MOVE_L_CYCLES[12][9] = {
    {4, 4, 12, 12, 16, 16, 20, 16, 20},     {4, 4, 12, 12, 16, 16, 20, 16, 20},
    {12, 12, 20, 20, 24, 24, 28, 24, 28},   {12, 12, 20, 20, 24, 24, 28, 24, 28},
    {16, 16, 24, 24, 24, 28, 28, 28, 32},   {16, 16, 24, 24, 28, 28, 32, 28, 32},
    {20, 20, 28, 28, 28, 32, 32, 32, 36},   {16, 16, 24, 24, 28, 28, 32, 28, 36},
    {20, 20, 28, 28, 32, 32, 36, 32, 40},   {16, 16, 24, 24, 28, 28, 32, 28, 36},
    {20, 20, 28, 28, 28, 32, 32, 32, 40},   {12, 12, 20, 20, 24, 24, 28, 24, 32},
};
int move_cycles(int sz, int src, int dst) { return sz == 4 ? MOVE_L_CYCLES[src][dst] : MOVE_BW_CYCLES[src][dst]; }

uint16_t move_opcode(int sz, int dst, unsigned dst_reg, int src, unsigned src_reg) {
    const unsigned line = sz == 1 ? 1 : sz == 2 ? 3 : 2;
    const unsigned d = ea_bits(dst, dst_reg);  // mode << 3 | reg, reversed in the opcode
    const unsigned dst_field = (d & 7) << 3 | d >> 3;
    return static_cast<uint16_t>(line << 12 | dst_field << 6 | ea_bits(src, src_reg));
}

// Negative values that, as an address register's contents, still address RAM.
uint32_t negative_value(int sz) { return sz == 1 ? 0x9C : sz == 2 ? 0x9C3A : 0x800A5E70; }

class Move : public HandlerTest {};

// Every size, source mode and destination (mode and register): value, flags,
// register steps, pc and cycles against the model.
TEST_F(Move, EveryModeCombination) {
    for (int sz : {1, 2, 4}) {
        for (int src = DN; src <= IMM; ++src) {
            if (sz == 1 && src == AN) continue;
            for (int dst : {DN, IND, POSTINC, PREDEC, D16, INDEX, ABSW, ABSL}) {
                for (unsigned dreg = 0; dreg < 8; ++dreg) {
                    if (dst >= ABSW && dreg > 0) break;
                    for (uint32_t v : {negative_value(sz), 0u}) {
                        SCOPED_TRACE(testing::Message() << "size " << sz << " " << am_name(src) << " -> "
                                                        << am_name(dst) << " reg " << dreg << " value " << v);
                        reset_cpu();
                        spread_registers();
                        const unsigned sreg = (dreg + 3) & 7;
                        if (src == DN) cpu.d[sreg] = (0x5A5A5A5A & ~mask_of(sz)) | v;
                        if (src == AN) cpu.a[sreg] = (0x00010000 & ~mask_of(sz)) | v;
                        cpu_set_ccr(v ? 0x17 : 0x1B);  // X kept; N or Z opposite to the result; V, C set
                        Regs m = Regs::of_cpu();
                        const Operand s = model_operand(m, src, sz, sreg, CODE + 2, 0, v);
                        const uint32_t dst_ext = CODE + 2 + 2 * static_cast<uint32_t>(s.ext.size());
                        const Operand d = model_operand(m, dst, sz, dreg, dst_ext, 1);
                        const auto words = instruction(move_opcode(sz, dst, dreg, src, sreg), s.ext, d.ext);
                        if (src >= IND && src != IMM) poke(s.address, sz, v);
                        if (dst != DN && d.address != s.address) poke(d.address, sz, ~v);
                        if (dst == DN) m.d(dreg) = merge(m.d(dreg), v, sz);

                        EXPECT_EQ(run(words), move_cycles(sz, src, dst));
                        EXPECT_EQ(cpu.pc, CODE + 2 * words.size());
                        EXPECT_EQ(ccr(), 0x10 | (v ? 8 : 4));
                        expect_registers(m);
                        if (dst != DN) {
                            EXPECT_EQ(peek(d.address, sz), v);
                        }
                        expect_no_exception();
                    }
                }
            }
        }
    }
}

TEST_F(Move, MoveaEverySourceSignExtendsAndKeepsFlags) {
    for (int sz : {2, 4}) {
        for (int src = DN; src <= IMM; ++src) {
            for (unsigned dreg = 0; dreg < 8; ++dreg) {
                SCOPED_TRACE(testing::Message() << "size " << sz << " " << am_name(src) << " -> A" << dreg);
                reset_cpu();
                spread_registers();
                const unsigned sreg = (dreg + 3) & 7;
                const uint32_t v = sz == 2 ? 0x8421 : 0x87654321;
                if (src == DN) cpu.d[sreg] = (0x12340000 & ~mask_of(sz)) | v;
                if (src == AN) cpu.a[sreg] = (0x12340000 & ~mask_of(sz)) | v;
                cpu_set_ccr(0x15);
                Regs m = Regs::of_cpu();
                const Operand s = model_operand(m, src, sz, sreg, CODE + 2, 0, v);
                if (src >= IND && src != IMM) poke(s.address, sz, v);
                const uint16_t op = static_cast<uint16_t>((sz == 2 ? 0x3040 : 0x2040) | dreg << 9 | ea_bits(src, sreg));
                const auto words = instruction(op, s.ext);
                m.a(dreg) = sz == 2 ? sx16(v) : v;

                EXPECT_EQ(run(words), move_cycles(sz, src, AN));
                EXPECT_EQ(cpu.pc, CODE + 2 * words.size());
                EXPECT_EQ(ccr(), 0x15);
                expect_registers(m);
            }
        }
    }
}

// Sub-modes 5-7 of a mode-7 source: VECTOR_ILLEGAL at the opcode's address,
// the #<data> count, nothing else changed.
TEST_F(Move, InvalidSourceSubModes) {
    for (int sz : {1, 2, 4}) {
        for (int dst : {DN, AN, IND, POSTINC, PREDEC, D16, INDEX, ABSW, ABSL}) {
            if (sz == 1 && dst == AN) continue;
            for (unsigned sub = 5; sub < 8; ++sub) {
                SCOPED_TRACE(testing::Message() << "size " << sz << " to " << am_name(dst) << " sub-mode " << sub);
                reset_cpu();
                spread_registers();
                cpu.a[7] = SSP;
                cpu_set_ccr(0x0A);
                Regs m = Regs::of_cpu();
                const unsigned dreg = dst == ABSL ? 1 : dst == ABSW ? 0 : 2;
                const Operand d = model_operand(m, dst, sz, dreg, CODE + 2, 0);
                Regs before = Regs::of_cpu();
                if (dst != DN && dst != AN) poke(d.address, sz, 0x5555AAAA);
                uint16_t op = dst == AN ? static_cast<uint16_t>((sz == 2 ? 0x3040 : 0x2040) | dreg << 9 | 0x38 | sub)
                                        : static_cast<uint16_t>((move_opcode(sz, dst, dreg, DN, 0) & ~0x3F) | 0x38 | sub);
                EXPECT_EQ(run(instruction(op, d.ext)), move_cycles(sz, IMM, dst));
                expect_exception(VECTOR_ILLEGAL, CODE, 0x270A);
                before.a(7) = SSP - 6;
                expect_registers(before);
                if (dst != DN && dst != AN) {
                    EXPECT_EQ(peek(d.address, sz), 0x5555AAAA & mask_of(sz));
                }
            }
        }
    }
}

struct StepCase {
    const char* name;
    uint16_t opcode;
    uint32_t a0_before;      // register under test, A0 or A7
    unsigned reg;            // which address register
    uint32_t read_at;        // where the source value lies
    uint32_t write_at;       // where the value must land
    uint32_t reg_after;
    int sz;
};

TEST_F(Move, SameRegisterSourceAndDestinationStepInTurn) {
    const StepCase cases[] = {
        {"MOVE.B (A7)+,D0", 0x101F, 0x4000, 7, 0x4000, 0, 0x4002, 1},
        {"MOVE.B (A0)+,D0", 0x1018, 0x4000, 0, 0x4000, 0, 0x4001, 1},
        {"MOVE.B D0,-(A7)", 0x1F00, 0x4000, 7, 0, 0x3FFE, 0x3FFE, 1},
        {"MOVE.B (A7)+,-(A7)", 0x1F1F, 0x4000, 7, 0x4000, 0x4000, 0x4000, 1},
        {"MOVE.L (A0)+,(A0)+", 0x20D8, 0x4000, 0, 0x4000, 0x4004, 0x4008, 4},
        {"MOVE.L -(A0),-(A0)", 0x2120, 0x4000, 0, 0x3FFC, 0x3FF8, 0x3FF8, 4},
        {"MOVE.W -(A0),(A0)+", 0x30E0, 0x4000, 0, 0x3FFE, 0x3FFE, 0x4000, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        reset_cpu();
        cpu.a[k.reg] = k.a0_before;
        cpu.d[0] = 0xCAFEBABE;
        const uint32_t v = k.read_at ? (0x8BADF00D & mask_of(k.sz)) : (0xCAFEBABE & mask_of(k.sz));
        if (k.read_at) poke(k.read_at, k.sz, v);
        if (k.write_at && k.write_at != k.read_at) poke(k.write_at, k.sz, 0);
        run({k.opcode});
        EXPECT_EQ(cpu.a[k.reg], k.reg_after);
        if (k.write_at)
            EXPECT_EQ(peek(k.write_at, k.sz), v);
        else
            EXPECT_EQ(cpu.d[0] & mask_of(k.sz), v);
    }
}

TEST_F(Move, AddressRegisterSourceAndDestinationInteract) {
    cpu.a[0] = 0x4000;
    run({0x2108});  // MOVE.L A0,-(A0): the value from before the step
    EXPECT_EQ(cpu.a[0], 0x3FFCu);
    EXPECT_EQ(ram_long(0x3FFC), 0x4000u);

    reset_cpu();
    cpu.a[0] = 0x4000;
    put_ram_words(0x4000, {0x9234});
    run({0x3058});  // MOVEA.W (A0)+,A0: the value read, not the incremented address
    EXPECT_EQ(cpu.a[0], 0xFFFF9234u);

    reset_cpu();
    cpu.a[7] = 0x00400123;
    run({0x2C4F});  // MOVEA.L A7,A6
    EXPECT_EQ(cpu.a[6], 0x00400123u);
}

TEST_F(Move, RegisterDestinationsKeepTheirOtherBits) {
    struct Case {
        uint16_t opcode;
        uint32_t d0, d1_before, d1_after;
        int ccr;
    } cases[] = {
        {0x3200, 0x0000ABCD, 0x11112222, 0x1111ABCD, 0x08},  // MOVE.W D0,D1
        {0x1200, 0x000000CD, 0x11112222, 0x111122CD, 0x08},  // MOVE.B D0,D1
        {0x2200, 0x80000000, 0x11112222, 0x80000000, 0x08},  // MOVE.L D0,D1
        {0x1200, 0xFFFFFF00, 0x111122FF, 0x11112200, 0x04},  // MOVE.B D0,D1: zero byte
    };
    for (const auto& k : cases) {
        reset_cpu();
        cpu.d[0] = k.d0;
        cpu.d[1] = k.d1_before;
        cpu_set_ccr(0x03);
        EXPECT_EQ(run({k.opcode}), 4);
        EXPECT_EQ(cpu.d[1], k.d1_after) << std::hex << k.opcode;
        EXPECT_EQ(ccr(), k.ccr);
    }
}

TEST_F(Move, ImmediateSources) {
    cpu.d[0] = 0x12345678;
    cpu_set_ccr(0x1F);
    EXPECT_EQ(run({0x303C, 0x0000}), 8);  // MOVE.W #0,D0
    EXPECT_EQ(cpu.d[0], 0x12340000u);
    EXPECT_EQ(ccr(), 0x14);  // X kept, Z set, N V C cleared

    reset_cpu();
    EXPECT_EQ(run({0x123C, 0x1280}), 8);  // MOVE.B #0x80,D1: the extension word's low byte
    EXPECT_EQ(cpu.d[1], 0x80u);
    EXPECT_EQ(ccr(), 0x08);

    reset_cpu();
    EXPECT_EQ(run({0x203C, 0x1234, 0x5678}), 12);  // MOVE.L #imm,D0
    EXPECT_EQ(cpu.d[0], 0x12345678u);
    EXPECT_EQ(cpu.pc, CODE + 6);
}

// The first extension word comes from prefetch, later ones from memory; the
// emulation loop's opcode, slot and pc arguments do not matter.
TEST_F(Move, FirstExtensionWordFromPrefetchLaterOnesFetched) {
    cpu.a[0] = 0x4000;
    cpu.a[1] = 0x5000;
    put_ram_words(0x4004, {0x4321});
    put_ram_words(CODE, {0x3368, 0x0099, 0x0006});  // MOVE.W 4(A0),6(A1) with a decoy word at +2
    cpu.prefetch = 0x3368 | 0x0004u << 16;
    cpu.pc = CODE + 2;
    EXPECT_EQ(opcode_table[0x3368 >> 3](&cpu, 0xFFFF, 7, 0xDEADBEEF), 20);
    EXPECT_EQ(ram_word(0x5006), 0x4321u);
    EXPECT_EQ(cpu.pc, CODE + 6);

    // MOVE.L D0,(xxx).L: the address long is fetched at opcode + 2, not from prefetch.
    reset_cpu();
    cpu.d[0] = 0xA1B2C3D4;
    put_ram_words(CODE, {0x23C0, 0x0000, 0x6000});
    cpu.prefetch = 0x23C0 | 0x0001u << 16;
    cpu.pc = CODE + 2;
    EXPECT_EQ(opcode_table[0x23C0 >> 3](&cpu, 0, 0, 0), 20);
    EXPECT_EQ(ram_long(0x6000), 0xA1B2C3D4u);
    EXPECT_EQ(cpu.pc, CODE + 6);
}

TEST_F(Move, AddressingDetails) {
    // Brief word 0x8F34 addresses as 0x8834: A0 long index plus 0x34.
    cpu.a[1] = 0x3000;
    cpu.a[0] = 0x100;
    put_ram_words(0x3134, {0x7777});
    run({0x3031, 0x8F34});  // MOVE.W (d8,A1,A0.L),D0
    EXPECT_EQ(cpu.d[0] & 0xFFFF, 0x7777u);

    // With bit 11 clear, D3 = 0x12348000 contributes 0xFFFF8000.
    reset_cpu();
    cpu.a[1] = 0x13000;
    cpu.d[3] = 0x12348000;
    put_ram_words(0x13000 - 0x8000 + 0x10, {0x6666});
    run({0x3031, 0x3010});  // MOVE.W (0x10,A1,D3.W),D0
    EXPECT_EQ(cpu.d[0] & 0xFFFF, 0x6666u);

    // (d16,PC) is relative to its extension word; after a source word it is the second one.
    reset_cpu();
    put_ram_words(CODE + 2 + 0x40, {0x1357});
    run({0x303A, 0x0040});  // MOVE.W (0x40,PC),D0
    EXPECT_EQ(cpu.d[0] & 0xFFFF, 0x1357u);
}

TEST_F(Move, SourceReadFaultCompletesTheMove) {
    // MOVE.W 2(A0),D0 with an odd address: the read is made with pc at the
    // displacement word, pc passes it after the entry set pc.
    cpu.a[0] = 0x2001;
    cpu.d[0] = 0x12345678;
    EXPECT_EQ(run({0x3028, 0x0002}), 12);
    EXPECT_EQ(cpu.pc, vector_target(VECTOR_ADDRESS_ERROR) + 2);
    EXPECT_EQ(cpu.d[0], 0x1234FFFFu);
    EXPECT_EQ(cpu.n, 1);
    EXPECT_EQ(cpu.z, 0);
    EXPECT_EQ(cpu.a[7], SSP - 14);
    EXPECT_EQ(ram_long(SSP - 14 + 2), 0x2003u);     // access address
    EXPECT_EQ(ram_long(SSP - 14 + 10), CODE + 2);   // pc at the read

    // (d8,A0,Xn) moves pc first.
    reset_cpu();
    cpu.a[0] = 0x2001;
    run({0x3030, 0x0002});
    EXPECT_EQ(ram_long(SSP - 14 + 10), CODE + 4);
    EXPECT_EQ(cpu.pc, vector_target(VECTOR_ADDRESS_ERROR));

    // MOVE.W (A0),6(A1): the destination's word is the instruction's first, from prefetch.
    reset_cpu();
    cpu.a[0] = 0x2001;
    cpu.a[1] = 0x5000;
    run({0x3350, 0x0006});
    EXPECT_EQ(ram_word(0x5006), 0xFFFFu);
    EXPECT_EQ(cpu.pc, vector_target(VECTOR_ADDRESS_ERROR) + 2);

    // MOVE.W (8,A0,D3.W),6(A1): the destination's word is fetched at the pc the entry set.
    reset_cpu();
    cpu.a[0] = 0x2001;
    cpu.a[1] = 0x5000;
    put_ram_words(vector_target(VECTOR_ADDRESS_ERROR), {0x0010});
    put_ram_words(0x5006, {0});
    run({0x3370, 0x3008, 0x0006});
    EXPECT_EQ(ram_word(0x5010), 0xFFFFu);
    EXPECT_EQ(ram_word(0x5006), 0u);
    EXPECT_EQ(cpu.pc, vector_target(VECTOR_ADDRESS_ERROR) + 2);
    EXPECT_EQ(ccr() & 0x0F, 0x08);
}

TEST_F(Move, DestinationWriteFaultKeepsFlagsAndStep) {
    cpu.a[1] = 0x2001;
    cpu.d[0] = 0;
    cpu_set_ccr(0x0B);
    EXPECT_EQ(run({0x3300}), 12);  // MOVE.W D0,-(A1)
    EXPECT_EQ(cpu.a[1], 0x1FFFu);
    EXPECT_EQ(ccr(), 0x04);
    EXPECT_EQ(cpu.pc, vector_target(VECTOR_ADDRESS_ERROR));
    EXPECT_EQ(ram_long(SSP - 14 + 2), 0x1FFFu);
}

TEST_F(Move, Moveq) {
    struct Case {
        uint16_t opcode;
        unsigned reg;
        uint32_t result;
        int ccr;
    } cases[] = {
        {0x76FF, 3, 0xFFFFFFFF, 0x18}, {0x7600, 3, 0, 0x14},        {0x707F, 0, 0x7F, 0x10},
        {0x7E80, 7, 0xFFFFFF80, 0x18}, {0x7201, 1, 1, 0x10},
    };
    for (const auto& k : cases) {
        reset_cpu();
        cpu.d[k.reg] = 0x55555555;
        cpu_set_ccr(0x17);
        EXPECT_EQ(run({k.opcode}), 4);
        EXPECT_EQ(cpu.d[k.reg], k.result) << std::hex << k.opcode;
        EXPECT_EQ(ccr(), k.ccr);
        EXPECT_EQ(cpu.pc, CODE + 2);
    }
    // Bit 8 set is no MOVEQ.
    reset_cpu();
    EXPECT_EQ(run({0x7700}), 0);
    expect_exception(VECTOR_ILLEGAL, CODE, 0x2700);
}

}  // namespace

// MOVEM, LEA, PEA, JMP, JSR and CHK.
#include <bit>
#include <cstring>

#include "handler_fixture.h"

using namespace fixture;

namespace {

// Checks address-only instructions, bound checks and block register moves by executing opcode
// words on the shared cpu and RAM, then comparing registers, memory, pc and cycle counts. The
// sweeping tests copy the CPU into a Regs model, let model_operand work out the address and
// extension words, change the model as the instruction should, and only then run. The copy has to
// come before the run, or the result would be compared with itself. The remaining tests use fixed
// opcodes and literal results for overlapping registers, faults and the ends of RAM. Cases within
// one test share the CPU, so reset_cpu separates those that need a fresh state.
class Control : public HandlerTest {};

// Only modes that name a memory address without stepping a register. Register direct, (An)+, -(An)
// and immediate are left out, and their cycle entries below are 0 because no test reads them.
const int CONTROL_MODES[] = {IND, D16, INDEX, ABSW, ABSL, PCD16, PCINDEX};

struct ControlInstruction {
    const char* name;
    uint16_t base;
    int cycles[12];  // by Am; the invalid sub-modes take the (xxx).W count
};
const ControlInstruction CONTROL_INSTRUCTIONS[] = {
    {"LEA", 0x41C0, {0, 0, 4, 0, 0, 8, 12, 8, 12, 8, 12, 0}},
    {"PEA", 0x4840, {0, 0, 12, 0, 0, 16, 20, 16, 20, 16, 20, 0}},
    {"JMP", 0x4EC0, {0, 0, 8, 0, 0, 12, 16, 12, 16, 12, 12, 0}},
    {"JSR", 0x4E80, {0, 0, 16, 0, 0, 20, 24, 20, 24, 20, 20, 0}},
};

// LEA alone has a destination register, so it runs once for each of A0-A7, while the others make a
// single pass per source.
TEST_F(Control, LeaPeaJmpJsrEveryMode) {
    for (const auto& ins : CONTROL_INSTRUCTIONS) {
        const bool lea = ins.base == 0x41C0;
        for (int am : CONTROL_MODES) {
            for (unsigned reg = 0; reg < 8; ++reg) {
                // Absolute and PC-relative modes encode their sub-mode where the register number
                // would be, so one pass covers them.
                if (am >= ABSW && reg > 0) break;
                for (unsigned ar = 0; ar < (lea ? 8u : 1u); ++ar) {
                    SCOPED_TRACE(testing::Message() << ins.name << " " << am_name(am) << " reg " << reg << " A" << ar);
                    reset_cpu();
                    spread_registers();
                    Regs m = Regs::of_cpu();
                    const Operand o = model_operand(m, am, 4, reg, CODE + 2, 0);
                    const uint16_t op = static_cast<uint16_t>(ins.base | (lea ? ar << 9 : 0) | ea_bits(am, reg));
                    const auto words = instruction(op, o.ext);
                    const uint32_t next = CODE + 2 * static_cast<uint32_t>(words.size());
                    // Taken before the model's A7 is lowered, so that sp - 4 below is the slot a
                    // push must fill.
                    const uint32_t sp = m.a(7);
                    // The operand address was computed first, so LEA (A0),A0 and PEA (A7) are
                    // expected to use the register's old contents.
                    if (ins.base == 0x41C0) m.a(ar) = o.address;
                    if (ins.base == 0x4840 || ins.base == 0x4E80) m.a(7) -= 4;
                    EXPECT_EQ(run(words), ins.cycles[am]);
                    expect_registers(m);
                    if (ins.base == 0x4840) {
                        EXPECT_EQ(ram_long(sp - 4), o.address);
                    }
                    if (ins.base == 0x4E80) {
                        EXPECT_EQ(ram_long(sp - 4), next);
                    }
                    const bool jumps = ins.base == 0x4EC0 || ins.base == 0x4E80;
                    EXPECT_EQ(cpu.pc, jumps ? o.address : next);
                }
            }
        }
        // Sub-mode 4 is immediate, which has no address, and 5-7 name no mode. For JMP the first
        // of these is 0x4EC0 | 0x38 | 4 = 0x4EFC. A0 holds a marker because LEA's opcode here
        // selects A0 as its destination.
        for (unsigned sub = 4; sub < 8; ++sub) {
            reset_cpu();
            cpu.a[0] = 0x5555;
            EXPECT_EQ(run({static_cast<uint16_t>(ins.base | 0x38 | sub), 0x1234, 0x5678}), ins.cycles[ABSW]) << ins.name;
            expect_exception(VECTOR_ILLEGAL, CODE, 0x2700);
            EXPECT_EQ(cpu.a[0], 0x5555u);
        }
    }
}

TEST_F(Control, AddressDetails) {
    run({0x41F8, 0x8834});  // LEA (0x8834).W,A0: sign-extended, never masked
    EXPECT_EQ(cpu.a[0], 0xFFFF8834u);
    reset_cpu();
    cpu.a[0] = 0x3000;
    EXPECT_EQ(run({0x41D0}), 4);  // LEA (A0),A0
    EXPECT_EQ(cpu.a[0], 0x3000u);
    reset_cpu();
    put_ram_long(SSP - 4, 0x99999999);
    run({0x4FEF, 0xFFFC});  // LEA -4(A7),A7 moves A7 and touches no memory
    EXPECT_EQ(cpu.a[7], SSP - 4);
    EXPECT_EQ(ram_long(SSP - 4), 0x99999999u);
    reset_cpu();
    run({0x4857});  // PEA (A7) pushes the old A7
    EXPECT_EQ(ram_long(SSP - 4), SSP);
    reset_cpu();
    run({0x4E97});  // JSR (A7) jumps to the old A7
    EXPECT_EQ(cpu.pc, SSP);
    EXPECT_EQ(ram_long(SSP - 4), CODE + 2);
    reset_cpu();
    // The two results have different bases: the target counts from the displacement word at CODE +
    // 2, the return address is the word after it, CODE + 4.
    run({0x4EBA, 0x0100});  // JSR (d16,PC): pushes the address past the displacement
    EXPECT_EQ(cpu.pc, CODE + 2 + 0x100);
    EXPECT_EQ(ram_long(SSP - 4), CODE + 4);
}

// JSR still jumps when its push faults.
TEST_F(Control, JsrPushFault) {
    // In user mode the push goes to 0x400, inside the protected low memory, and faults. saved_ssp
    // must be set as well, because the exception frame is built on the supervisor stack.
    cpu.s = 0;
    cpu.saved_ssp = SSP;
    cpu.a[7] = 0x404;
    cpu.a[1] = 0x5000;
    EXPECT_EQ(run({0x4E91}), 16);
    // The jump target is written after the fault has set pc, so it replaces the handler address.
    // The user A7 was already lowered to 0x400 when the exception saved it, and the 14-byte frame
    // holds that same access address at offset 2.
    EXPECT_EQ(cpu.pc, 0x5000u);
    EXPECT_EQ(cpu.saved_usp, 0x400u);
    EXPECT_EQ(ram_long(SSP - 14 + 2), 0x400u);
}

TEST_F(Control, ChkCases) {
    // Both operands are signed words: 0xFFFF is -1 and traps with N set, while bound 0x8000 is
    // -32768, so even 0 lies above it and traps with N clear.
    struct Case {
        const char* name;
        uint32_t d0;
        uint16_t bound;
        bool traps;
        int n;
    } cases[] = {
        {"in bounds", 0x12340005, 0x0010, false, 0}, {"above", 0x00000011, 0x0010, true, 0},
        {"negative", 0x0000FFFF, 0x0010, true, 1},   {"zero bound, zero", 0, 0, false, 0},
        {"equal bound", 0x7FFF, 0x7FFF, false, 0},   {"negative bound", 0, 0x8000, true, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        reset_cpu();
        cpu.d[0] = k.d0;
        // The upper half is filler that must not affect the comparison, as with 0x1234 in the
        // first case's D0.
        cpu.d[1] = 0xABCD0000u | k.bound;
        // N starts as the opposite of the expected result, so a handler that left it alone would
        // fail, including in the cases that do not trap.
        cpu_set_ccr(k.n ? 0x17 : 0x1F);  // Z V C X kept, N written
        EXPECT_EQ(run({0x4181}), 12);    // CHK D1,D0
        EXPECT_EQ(ccr(), k.n ? 0x1F : 0x17);
        if (k.traps) {
            EXPECT_EQ(cpu.pc, vector_target(VECTOR_CHK));
            // The trap frame is 6 bytes, SR at SSP - 6 and pc at SSP - 4. The stacked pc is the
            // next instruction, and the stacked SR already has the new N.
            EXPECT_EQ(ram_long(SSP - 4), CODE + 2);
            EXPECT_EQ(ram_word(SSP - 6), 0x2700 | (k.n ? 0x1F : 0x17));
        } else {
            EXPECT_EQ(cpu.pc, CODE + 2);
            EXPECT_EQ(cpu.a[7], SSP);
        }
    }
}

TEST_F(Control, ChkEveryBoundSource) {
    const int cycles[12] = {12, 0, 16, 16, 16, 20, 20, 16, 20, 16, 16, 16};
    for (int am = DN; am <= IMM; ++am) {
        if (am == AN) continue;
        for (unsigned dr = 0; dr < 8; ++dr) {
            for (bool fail : {false, true}) {
                SCOPED_TRACE(testing::Message() << am_name(am) << " D" << dr << (fail ? " fails" : " passes"));
                reset_cpu();
                spread_registers();
                // spread_registers gives A7 another value, and the frame checks below need a known
                // stack top.
                cpu.a[7] = SSP;
                // Keeps the bound's register apart from the checked one. With D2 under test, D2 as
                // the source would compare the value with itself and never fail.
                const unsigned er = dr == 2 ? 4 : 2;
                const uint32_t bound = 100;
                // Set before the model is copied, since for D3 this value also enters the indexed
                // address, and an odd one would make the word read fault.
                cpu.d[dr] = fail ? 102 : 100;  // even: D3 is also the index register
                if (am == DN) cpu.d[er] = 0xFFFF0000 | bound;
                Regs m = Regs::of_cpu();
                const Operand o = model_operand(m, am, 2, er, CODE + 2, 0, bound);
                if (am != DN && am != IMM) poke(o.address, 2, bound);
                const auto words = instruction(static_cast<uint16_t>(0x4180 | dr << 9 | ea_bits(am, er)), o.ext);
                const uint32_t next = CODE + 2 * static_cast<uint32_t>(words.size());
                if (fail) m.a(7) = SSP - 6;
                EXPECT_EQ(run(words), cycles[am]);
                expect_registers(m);
                if (fail) {
                    EXPECT_EQ(cpu.pc, vector_target(VECTOR_CHK));
                    EXPECT_EQ(ram_long(SSP - 4), next);
                } else {
                    EXPECT_EQ(cpu.pc, next);
                }
            }
        }
    }
    // Starts at 5 because immediate, sub-mode 4, is a valid bound source. D0 is negative, so a
    // handler that went on to compare would set N or take the CHK vector instead of the illegal
    // one.
    for (unsigned sub = 5; sub < 8; ++sub) {
        reset_cpu();
        cpu.d[0] = 0xFFFF;
        cpu_set_ccr(0);
        EXPECT_EQ(run({static_cast<uint16_t>(0x41B8 | sub), 0x0000}), 16);
        expect_exception(VECTOR_ILLEGAL, CODE, 0x2700);
    }
    // CHK (A0)+ and -(A1) step by 2; A7 too.
    reset_cpu();
    // Bound 10 must pass here: a trap would push a frame and move A7 before the second run, which
    // continues from the same CPU state.
    cpu.a[0] = 0x3000;
    cpu.a[7] = 0x4000;
    put_ram_words(0x3000, {10});
    run({0x4198});
    EXPECT_EQ(cpu.a[0], 0x3002u);
    run({0x41A7});
    EXPECT_EQ(cpu.a[7], 0x3FFEu);
}

// ---- MOVEM ----

struct MovemForm {
    // True loads registers from memory, false stores them.
    bool to_regs;
    int sz;
    int am;
};

// Expected count: a base for the mode, 4 more for a load, then a charge per register. Words cost 4
// each and longs 8, except that a long load from plain (An) also counts 4. Two longs from (A2)
// give 8 + 4 + 2 * 4 = 20, from (A2)+ 8 + 4 + 2 * 8 = 28.
int movem_cycles(const MovemForm& f, int n) {
    int base = 0;
    switch (f.am) {
        case IND: case POSTINC: case PREDEC: base = 8; break;
        case D16: case ABSW: case PCD16: base = 12; break;
        default: base = 16; break;
    }
    if (f.to_regs) base += 4;
    const int per = f.sz == 2 || (f.to_regs && f.am == IND) ? 4 : 8;
    return base + per * n;
}

// Bit 6 selects long. A long load from (A7)+ is 0x4C80 | 0x40 | 0x1F = 0x4CDF.
uint16_t movem_opcode(const MovemForm& f, unsigned reg) {
    return static_cast<uint16_t>((f.to_regs ? 0x4C80 : 0x4880) | (f.sz == 4 ? 0x40 : 0) | ea_bits(f.am, reg));
}

// The two directions differ in modes: stores take -(An) but not (An)+ or PC-relative, loads the
// reverse.
TEST_F(Control, MovemEveryModeSizeAndMask) {
    std::vector<MovemForm> forms;
    for (int sz : {2, 4}) {
        for (int am : {IND, PREDEC, D16, INDEX, ABSW, ABSL}) forms.push_back({false, sz, am});
        for (int am : {IND, POSTINC, D16, INDEX, ABSW, ABSL, PCD16, PCINDEX}) forms.push_back({true, sz, am});
    }
    for (const auto& f : forms) {
        // Covers no register, each end of the mask, all sixteen, and mixtures. In ascending order
        // 0x0404 is D2 and A2, so a load also targets its own base register.
        for (uint16_t mask : {0x0000, 0x0001, 0x8000, 0xFFFF, 0x5A3C, 0x0404}) {
            SCOPED_TRACE(testing::Message() << (f.to_regs ? "to registers " : "to memory ") << f.sz << " "
                                            << am_name(f.am) << " mask " << std::hex << mask);
            reset_cpu();
            spread_registers();
            const unsigned reg = 2;
            Regs m = Regs::of_cpu();
            const Regs before = m;
            Operand o;
            // The address is read straight from An, because these forms step by the whole block
            // and not by one operand. The other modes have their extension after the mask, hence
            // CODE + 4, which is also the base for PC-relative ones.
            if (f.am == IND || f.am == POSTINC || f.am == PREDEC)
                o.address = m.a(reg);
            else
                o = model_operand(m, f.am, f.sz, reg, CODE + 4, 0);
            const int n = std::popcount(mask);
            uint32_t address = o.address;
            if (f.to_regs) {
                for (unsigned i = 0; i < 16; ++i) {
                    if (!(mask >> i & 1)) continue;
                    // Each register gets its own value with the sign bit set, so swapped registers
                    // and missing sign extension both show: word 3 is 0x8333 and must load as
                    // 0xFFFF8333.
                    const uint32_t v = f.sz == 2 ? 0x8000u + 0x111 * i : 0x80000000u + 0x01010101u * i;
                    poke(address, f.sz, v);
                    m.r[i] = f.sz == 2 ? sx16(v) : v;
                    address += f.sz;
                }
                // Done after the loop, so the stepped address replaces whatever the mask loaded
                // into A2.
                if (f.am == POSTINC) m.a(reg) = address;
            } else {
                // Clears 64 bytes on both sides, the size of sixteen longs, so values left by an
                // earlier form cannot satisfy the checks.
                for (uint32_t i = 0; i < 128; ++i) poke(o.address - 64 + i, 1, 0);
            }
            const auto words = instruction(movem_opcode(f, reg), {mask}, o.ext);
            EXPECT_EQ(run(words), movem_cycles(f, n));
            EXPECT_EQ(cpu.pc, CODE + 2 * words.size());
            if (!f.to_regs && f.am == PREDEC) {
                // Memory ends up in ascending register order below the old An.
                for (int i = 15, k = 0; i >= 0; --i) {
                    // The mask is reversed for -(An): bit 0 is A7 and bit 15 is D0. Walking down
                    // from register 15, k counts slots below the old An, so mask 0x8001 puts A7 at
                    // one slot below and D0 at two.
                    if (!(mask >> (15 - i) & 1)) continue;
                    ++k;
                    // Compares with the copy from before the run, since a stored A2 must hold its
                    // old value.
                    EXPECT_EQ(peek(o.address - k * f.sz, f.sz), before.r[i] & mask_of(f.sz)) << "register " << i;
                }
                m.a(reg) = o.address - n * f.sz;
            } else if (!f.to_regs) {
                for (unsigned i = 0; i < 16; ++i) {
                    if (!(mask >> i & 1)) continue;
                    EXPECT_EQ(peek(address, f.sz), before.r[i] & mask_of(f.sz)) << "register " << i;
                    address += f.sz;
                }
            }
            expect_registers(m);
            EXPECT_EQ(ccr(), 0);
        }
    }
}

TEST_F(Control, MovemEdgeCases) {
    // Save and restore D0-D7/A0-A6 through A7: A6 lands highest, D0 lowest.
    for (unsigned i = 0; i < 15; ++i) cpu.regs[i] = 0x01000000u * (i + 1) + i;
    cpu.a[7] = 0x6000;
    // 0xFFFE and the later 0x7FFF name the same fifteen registers, as each leaves out A7 in its
    // own bit order.
    EXPECT_EQ(run({0x48E7, 0xFFFE}), 8 + 8 * 15);
    EXPECT_EQ(cpu.a[7], 0x6000u - 60);
    EXPECT_EQ(ram_long(0x6000 - 4), cpu.a[6]);
    EXPECT_EQ(ram_long(0x6000 - 60), cpu.d[0]);
    uint32_t saved[15];
    std::memcpy(saved, cpu.regs, sizeof saved);
    // Clears the registers so that the restored values can only come from the stack. A7 is index
    // 15 and must survive as the pointer.
    for (unsigned i = 0; i < 15; ++i) cpu.regs[i] = 0;
    EXPECT_EQ(run({0x4CDF, 0x7FFF}), 12 + 8 * 15);
    EXPECT_EQ(cpu.a[7], 0x6000u);
    for (unsigned i = 0; i < 15; ++i) EXPECT_EQ(cpu.regs[i], saved[i]) << i;

    // MOVEM.W (A0)+,D0 sign-extends into the whole register.
    reset_cpu();
    cpu.a[0] = 0x3000;
    put_ram_words(0x3000, {0x8000});
    run({0x4C98, 0x0001});
    EXPECT_EQ(cpu.d[0], 0xFFFF8000u);
    EXPECT_EQ(cpu.a[0], 0x3002u);

    // MOVEM.W D0/A0,-(A0) stores A0's old value and leaves A0 4 lower.
    reset_cpu();
    cpu.a[0] = 0x3000;
    cpu.d[0] = 0x1111;
    // Reversed mask 0x8080 is D0 (bit 15) and A0 (bit 7). A0 goes first, to 0x2FFE, then D0 to
    // 0x2FFC.
    run({0x48A0, 0x8080});
    EXPECT_EQ(ram_word(0x2FFE), 0x3000u);
    EXPECT_EQ(ram_word(0x2FFC), 0x1111u);
    EXPECT_EQ(cpu.a[0], 0x2FFCu);

    // MOVEM.L (A0)+,A0: the final address wins over the loaded long.
    reset_cpu();
    cpu.a[0] = 0x3000;
    put_ram_long(0x3000, 0x00ABCDEF);
    run({0x4CD8, 0x0100});
    EXPECT_EQ(cpu.a[0], 0x3004u);

    // An empty mask still moves pc past it; (An) to memory takes 8.
    reset_cpu();
    cpu.a[0] = 0x3000;
    EXPECT_EQ(run({0x4890, 0x0000}), 8);
    EXPECT_EQ(cpu.pc, CODE + 4);

    // The mask is fetched from memory, not taken from prefetch.
    reset_cpu();
    put_ram_long(0x3000, 0);
    cpu.a[1] = 0x3000;
    cpu.d[2] = 0x2222;
    put_ram_words(CODE, {0x4891, 0x0004});
    // Prefetch offers mask 0xFFFF while RAM holds 0x0004. The right one stores only D2 and takes 8
    // + 4 = 12; the decoy would put D0 at 0x3000 and take 72.
    cpu.prefetch = 0x4891 | 0xFFFFu << 16;
    cpu.pc = CODE + 2;
    EXPECT_EQ(opcode_table[0x4891 >> 3](&cpu, 0, 0, 0), 12);
    EXPECT_EQ(ram_word(0x3000), 0x2222u);
    EXPECT_EQ(ram_word(0x3002), 0u);
}

// Invalid mode-7 sub-modes: raised after the mask, so the mask's address is stacked.
TEST_F(Control, MovemInvalidSubModes) {
    for (const MovemForm f : {MovemForm{false, 2, ABSW}, MovemForm{false, 4, ABSW}, MovemForm{true, 2, ABSW},
                              MovemForm{true, 4, ABSW}}) {
        // Loads start at 4 because sub-modes 2 and 3 are their PC-relative sources, which stores
        // cannot use.
        for (unsigned sub = f.to_regs ? 4 : 2; sub < 8; ++sub) {
            reset_cpu();
            const uint16_t op = static_cast<uint16_t>((movem_opcode(f, 0) & ~7) | sub);
            // The cycles are charged as if the three masked registers had moved: 12 + 3 * 4 = 24
            // for a word store, 16 + 3 * 8 = 40 for a long load.
            EXPECT_EQ(run({op, 0x0007, 0x3000}), movem_cycles(f, 3)) << std::hex << op;
            expect_exception(VECTOR_ILLEGAL, CODE + 2, 0x2700);
            EXPECT_EQ(cpu.d[0], 0u);
            EXPECT_EQ(ram_long(0x3000), 0u);
        }
    }
}

// A faulting read loads all ones and the transfer carries on.
TEST_F(Control, MovemReadFaultCarriesOn) {
    cpu.a[0] = 0x3001;
    run({0x4C98, 0x0003});  // MOVEM.W (A0)+,D0-D1
    // The failed word reads as 0xFFFF and is sign-extended like any other. A0 still steps 2 for
    // each register, from 0x3001 to 0x3005.
    EXPECT_EQ(cpu.d[0], 0xFFFFFFFFu);
    EXPECT_EQ(cpu.d[1], 0xFFFFFFFFu);
    EXPECT_EQ(cpu.a[0], 0x3005u);
    EXPECT_EQ(cpu.pc, vector_target(VECTOR_ADDRESS_ERROR));
}

}  // namespace

namespace {

// Blocks that run past the end of RAM or into the protected area: each
// access takes its own path, as a single MOVE would.
TEST_F(Control, MovemBlocksAtTheEdgesOfRam) {
    // MOVEM.L D0-D1,-(A0) in user mode from 0x804: 0x800 takes D1, 0x7FC faults.
    put_ram_long(0x7FC, 0xAAAAAAAA);
    // The low area is protected only from user mode, and saved_ssp gives the bus error a stack for
    // its frame.
    cpu.s = 0;
    cpu.saved_ssp = SSP;
    cpu.a[7] = 0x7000;
    cpu.a[0] = 0x804;
    cpu.d[0] = 0x11111111;
    cpu.d[1] = 0x22222222;
    // Reversed mask 0xC000 is D0 and D1. D1 is stored first, so its write at 0x800 stands although
    // the next one faults.
    run({0x48E0, 0xC000});
    EXPECT_EQ(ram_long(0x800), 0x22222222u);
    EXPECT_EQ(ram_long(0x7FC), 0xAAAAAAAAu);
    EXPECT_EQ(cpu.pc, vector_target(VECTOR_BUS_ERROR));

    // MOVEM.L (A0),D0-D1 from 0xFFFFC: the second long lies in the empty area.
    reset_cpu();
    put_ram_long(0xFFFFC, 0x12345678);
    cpu.a[0] = 0xFFFFC;
    // The block starts on the last long of RAM, so checking only its first address would not be
    // enough. The long past the end reads as all ones.
    run({0x4CD0, 0x0003});
    EXPECT_EQ(cpu.d[0], 0x12345678u);
    EXPECT_EQ(cpu.d[1], 0xFFFFFFFFu);

    // MOVEM.L D0-D1,(A0) to 0xFFFFC: the write at 0x100000 goes nowhere, not
    // into the bytes after RAM.
    reset_cpu();
    // The spill bytes are cleared first, so a block copy running over the end would leave 0x44
    // bytes for the final loop to find.
    std::memset(ram_base + RAM_SIZE, 0, RAM_SPILL);
    cpu.a[0] = 0xFFFFC;
    cpu.d[0] = 0x33333333;
    cpu.d[1] = 0x44444444;
    run({0x48D0, 0x0003});
    EXPECT_EQ(ram_long(0xFFFFC), 0x33333333u);
    for (uint32_t i = 0; i < RAM_SPILL; ++i) EXPECT_EQ(ram_base[RAM_SIZE + i], 0) << i;
}

}  // namespace

// NEGX, NEG, NOT, CLR, TST, TAS.
#include "handler_fixture.h"

using namespace fixture;

namespace {

// The order matters: op_name and op_base both index their tables by these values, so a new or
// moved entry has to change all three together.
enum Op { NEGX, CLR, NEG, NOT, TST, TAS };
const char* op_name(Op op) {
    static const char* names[] = {"NEGX", "CLR", "NEG", "NOT", "TST", "TAS"};
    return names[op];
}
uint16_t op_base(Op op) {
    static const uint16_t bases[] = {0x4000, 0x4200, 0x4400, 0x4600, 0x4A00, 0x4AC0};
    return bases[op];
}
uint16_t opcode(Op op, int sz, int am, unsigned reg) {
    // Bits 6-7 hold 0 for byte, 1 for word and 2 for long, so NEG.W is 0x4400 | 1 << 6 = 0x4440.
    // The TAS base 0x4AC0 already has both bits set, so TAS adds nothing here.
    const unsigned size_field = op == TAS ? 0 : sz == 1 ? 0 : sz == 2 ? 1 : 2;
    return static_cast<uint16_t>(op_base(op) | size_field << 6 | ea_bits(am, reg));
}

struct Outcome {
    uint32_t result;
    // False only for TST; the memory test then expects the operand to be left as it was.
    bool writes;
    int ccr;  // X N Z V C
};

// The operations in signed 64-bit arithmetic.
Outcome model(Op op, int sz, uint32_t d, int ccr_before) {
    const int bits = 8 * sz;
    const int64_t lo = -(int64_t{1} << (bits - 1)), hi = (int64_t{1} << (bits - 1)) - 1;
    // Sign-extends the operand by taking off 2^bits when its top bit is set: byte 0x80 becomes 128
    // - 256 = -128.
    const int64_t sd = static_cast<int64_t>(d & mask_of(sz)) - ((d >> (bits - 1) & 1) ? (int64_t{1} << bits) : 0);
    const int x = ccr_before >> 4 & 1;
    auto nz = [&](uint32_t r) { return ((r >> (bits - 1) & 1) ? 8 : 0) | ((r & mask_of(sz)) == 0 ? 4 : 0); };
    switch (op) {
        case NEG: case NEGX: {
            // Kept wide so that overflow shows as a value outside lo..hi. For NEG.B of 0x80, wide
            // is 128, above hi = 127, so V is set while the result wraps back to 0x80.
            const int64_t wide = -sd - (op == NEGX ? x : 0);
            const uint32_t r = static_cast<uint32_t>(wide) & mask_of(sz);
            // 0 - d - X borrows unless both d and X are zero; NEG ignores X. The borrow goes to
            // both X and C, hence 0x11 below.
            const bool carry = (d & mask_of(sz)) != 0 || (op == NEGX && x);
            const bool overflow = wide < lo || wide > hi;
            int z = r == 0 ? 4 : 0;
            // NEGX can clear Z but never set it: a zero result keeps the earlier Z, so after a
            // multi-word negation Z tells whether the whole number was zero.
            if (op == NEGX) z = r == 0 ? (ccr_before & 4) : 0;
            return {r, true, (carry ? 0x11 : 0) | (nz(r) & 8) | z | (overflow ? 2 : 0)};
        }
        case NOT: {
            const uint32_t r = ~d & mask_of(sz);
            return {r, true, (ccr_before & 0x10) | nz(r)};
        }
        case CLR: return {0, true, (ccr_before & 0x10) | 4};
        case TST: return {d & mask_of(sz), false, (ccr_before & 0x10) | nz(d)};
        // TAS takes N and Z from the byte before bit 7 is set: an operand of 0 writes 0x80 yet
        // reports Z, not N.
        default: return {(d | 0x80) & 0xFF, true, (ccr_before & 0x10) | nz(d)};
    }
}

// Values around zero and the sign change, where carry and overflow flip. EveryMemoryMode uses
// entry 4 (0x81, 0x8001, 0x80000001), so keep that one negative and non-zero.
std::vector<uint32_t> values(int sz) {
    if (sz == 1) return {0, 1, 0x7F, 0x80, 0x81, 0xFF, 0x3C};
    if (sz == 2) return {0, 1, 0x7FFF, 0x8000, 0x8001, 0xFFFF, 0x1234};
    return {0, 1, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF, 0x12345678};
}

// Each row is indexed by addressing mode, so its order must follow the mode constants. NEGX, NEG,
// NOT and CLR share the modify rows; TST has cheaper rows because it writes nothing back. No test
// here uses the 0 in column 1.
int cycles(Op op, int sz, int am) {
    static const int modify_bw[] = {4, 0, 12, 12, 16, 16, 20, 16, 20};
    static const int modify_l[] = {8, 0, 20, 20, 24, 24, 28, 24, 28};
    static const int tst_bw[] = {4, 0, 8, 8, 12, 12, 16, 8, 12};
    static const int tst_l[] = {4, 0, 12, 12, 16, 16, 20, 12, 16};
    static const int tas[] = {4, 0, 16, 16, 16, 20, 20, 20, 24};
    if (op == TAS) return tas[am];
    if (op == TST) return sz == 4 ? tst_l[am] : tst_bw[am];
    return sz == 4 ? modify_l[am] : modify_bw[am];
}

const Op OPS[] = {NEGX, CLR, NEG, NOT, TST, TAS};

class Unary : public HandlerTest {};

TEST_F(Unary, ResultsAndFlagsOnDataRegisters) {
    for (Op op : OPS) {
        for (int sz : {1, 2, 4}) {
            if (op == TAS && sz != 1) continue;
            for (uint32_t v : values(sz)) {
                // The first four values give every combination of X and Z, the two flags NEGX
                // reads; 0x0B sets only N, V and C, and 0x1F sets all five.
                for (int ccr_before : {0x00, 0x04, 0x10, 0x14, 0x0B, 0x1F}) {
                    SCOPED_TRACE(testing::Message() << op_name(op) << " size " << sz << " value " << std::hex << v
                                                    << " ccr " << ccr_before);
                    reset_cpu();
                    const unsigned r = (v + static_cast<unsigned>(ccr_before)) & 7;
                    // The filler above the operand shows whether a byte or word operation touches
                    // the rest of the register: byte 0x7F starts as 0xA5A5A57F, and merge expects
                    // the upper 24 bits to survive.
                    cpu.d[r] = (0xA5A5A5A5 & ~mask_of(sz)) | v;
                    cpu_set_ccr(static_cast<uint32_t>(ccr_before));
                    const Outcome o = model(op, sz, v, ccr_before);
                    EXPECT_EQ(run({opcode(op, sz, DN, r)}), cycles(op, sz, DN));
                    EXPECT_EQ(cpu.d[r], merge(0xA5A5A5A5, o.result, sz));
                    EXPECT_EQ(ccr(), o.ccr);
                    EXPECT_EQ(cpu.pc, CODE + 2);
                }
            }
        }
    }
}

TEST_F(Unary, EveryMemoryMode) {
    for (Op op : OPS) {
        for (int sz : {1, 2, 4}) {
            if (op == TAS && sz != 1) continue;
            for (int am : {IND, POSTINC, PREDEC, D16, INDEX, ABSW, ABSL}) {
                for (unsigned reg = 0; reg < 8; ++reg) {
                    // The absolute modes use no address register, so one pass is enough. This
                    // relies on ABSW and ABSL being the last modes.
                    if (am >= ABSW && reg > 0) break;
                    SCOPED_TRACE(testing::Message() << op_name(op) << " size " << sz << " " << am_name(am) << " reg "
                                                    << reg);
                    reset_cpu();
                    spread_registers();
                    // X is set so that NEGX differs from NEG: byte 0x81 (-127) gives 127 - 1 =
                    // 0x7E instead of 0x7F.
                    cpu_set_ccr(0x10);
                    const uint32_t v = values(sz)[4];
                    // Copied before the run and compared after it, so the expected registers come
                    // from the model and not from the handler being tested.
                    Regs m = Regs::of_cpu();
                    const Operand d = model_operand(m, am, sz, reg, CODE + 2, 0);
                    poke(d.address, sz, v);
                    const Outcome o = model(op, sz, v, 0x10);
                    const auto words = instruction(opcode(op, sz, am, reg), d.ext);
                    EXPECT_EQ(run(words), cycles(op, sz, am));
                    EXPECT_EQ(peek(d.address, sz), o.writes ? o.result : v);
                    EXPECT_EQ(ccr(), o.ccr);
                    EXPECT_EQ(cpu.pc, CODE + 2 * words.size());
                    expect_registers(m);
                    expect_no_exception();
                }
            }
        }
    }
}

// Sub-modes 2-7 of mode 7 (TST included; 0x4AFC is ILLEGAL): VECTOR_ILLEGAL
// at the opcode, the (xxx).W count, no access, no flag change.
TEST_F(Unary, InvalidSubModes) {
    for (Op op : OPS) {
        for (int sz : {1, 2, 4}) {
            if (op == TAS && sz != 1) continue;
            for (unsigned sub = 2; sub < 8; ++sub) {
                reset_cpu();
                poke(0x2468, 4, 0x87654321);
                cpu_set_ccr(0x0A);
                // Keeps mode 7 and swaps the register field for the sub-mode. TAS with sub-mode 4
                // gives 0x4AC0 | 0x38 | 4 = 0x4AFC, the ILLEGAL opcode itself, which is run alone
                // below with the same count of 20.
                const uint16_t op_word = static_cast<uint16_t>((opcode(op, sz, ABSW, 0) & ~7) | sub);
                EXPECT_EQ(run({op_word, 0x2468, 0x2468}), cycles(op, sz, ABSW)) << std::hex << op_word;
                // The low byte of the expected status word is the 0x0A set above, which shows that
                // the flags were left alone.
                expect_exception(VECTOR_ILLEGAL, CODE, 0x270A);
                EXPECT_EQ(peek(0x2468, 4), 0x87654321u);
            }
        }
    }
    reset_cpu();
    EXPECT_EQ(run({0x4AFC}), 20);
    expect_exception(VECTOR_ILLEGAL, CODE, 0x2700);
}

// A byte step on A7 moves by 2 to keep the stack pointer even, so A7 goes from 0x4000 to 0x3FFE.
// Only the high byte of the word there is cleared: 0x1234 becomes 0x0034.
TEST_F(Unary, ByteStepsOnA7) {
    cpu.a[7] = 0x4000;
    poke(0x3FFE, 2, 0x1234);
    run({0x4227});  // CLR.B -(A7)
    EXPECT_EQ(cpu.a[7], 0x3FFEu);
    EXPECT_EQ(peek(0x3FFE, 2), 0x0034u);
}

// CLR reads its operand before it writes: at an odd address the read faults
// first (a read frame), then the write (a write frame below it).
TEST_F(Unary, ClrReadsBeforeWriting) {
    cpu.a[0] = 0x3001;
    run({0x4250});  // CLR.W (A0)
    // Each address error pushes 14 bytes, so the second frame starts at SSP - 28. The two status
    // words differ only in bit 4, which is set for a read.
    EXPECT_EQ(ram_word(SSP - 14), 0x1Du);  // read, supervisor data
    EXPECT_EQ(ram_word(SSP - 28), 0x0Du);  // write
    EXPECT_EQ(cpu.a[7], SSP - 28);

    reset_cpu();
    cpu.a[0] = 0x3001;
    run({0x4A50});  // TST.W (A0): a read only
    EXPECT_EQ(cpu.a[7], SSP - 14);
    EXPECT_EQ(ram_word(SSP - 14), 0x1Du);
}

// A faulting read gives all ones; the flags come from it and the step stays.
TEST_F(Unary, ReadFaultUsesAllOnes) {
    cpu.a[0] = 0x3001;
    // Z starts set, so the expected 0x11 also proves that the flags are rewritten after the fault.
    cpu_set_ccr(0x04);
    run({0x4458});  // NEG.W (A0)+
    EXPECT_EQ(cpu.a[0], 0x3003u);
    EXPECT_EQ(ccr(), 0x11);  // 0 - 0xFFFF = 1: X C
    EXPECT_EQ(cpu.pc, vector_target(VECTOR_ADDRESS_ERROR));
}

}  // namespace

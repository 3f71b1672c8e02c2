// AND, OR, EOR and ORI, ANDI, EORI with their CCR and SR forms.
#include <gtest/gtest.h>

#include "cpu/logic_shift_bit/entries.h"
#include "logic_fixture.h"

using namespace logic_test;

namespace {

// One instruction with the contents of D0-D3 before and after. Listing the registers that should
// stay the same catches a write to the wrong one.
struct RegisterCase {
    const char* name;
    std::vector<uint16_t> code;
    uint32_t d0, d1, d2, d3;
    uint32_t want_d0, want_d1, want_d2, want_d3;
    int n, z;
    int cycles;
    uint32_t length;  // bytes of the instruction
};

// V and C start set and X set: every case must clear V and C and keep X.
void check_register_case(const RegisterCase& t) {
    SCOPED_TRACE(t.name);
    reset_machine();
    cpu.d[0] = t.d0, cpu.d[1] = t.d1, cpu.d[2] = t.d2, cpu.d[3] = t.d3;
    // N and Z start as the opposite of what is expected, so a handler that forgets to store either
    // one fails. A case that wants N = 0 and Z = 1 starts with N = 1 and Z = 0.
    set_flags({1, 1 - t.n, 1 - t.z, 1, 1});
    EXPECT_EQ(run(t.code), t.cycles);
    EXPECT_EQ(cpu.d[0], t.want_d0);
    EXPECT_EQ(cpu.d[1], t.want_d1);
    EXPECT_EQ(cpu.d[2], t.want_d2);
    EXPECT_EQ(cpu.d[3], t.want_d3);
    EXPECT_EQ(flags(), (Flags{1, t.n, t.z, 0, 0}));
    EXPECT_EQ(cpu.pc, CODE + t.length);
}

TEST(LogicRegisterForms, Table) {
    // The operand size limits both the result and the flags. AND.B of 0xF0 and 0x0F gives zero and
    // sets Z although the upper 24 bits of D0 remain. EOR.B of 0x78 and 0xFF gives 0x87, and N
    // comes from bit 7. A long immediate has its high word first.
    const RegisterCase cases[] = {
        {"AND.B D1,D0", {0xC001}, 0x123456F0, 0x0F, 0, 0, 0x12345600, 0x0F, 0, 0, 0, 1, 4, 2},
        {"OR.W D1,D0", {0x8041}, 0xABCD0000, 0x8000, 0, 0, 0xABCD8000, 0x8000, 0, 0, 1, 0, 4, 2},
        {"AND.L D1,D0", {0xC081}, 0x80000001, 0x80000001, 0, 0, 0x80000001, 0x80000001, 0, 0, 1, 0, 8, 2},
        {"OR.L D2,D1", {0x8282}, 0, 0x00010000, 0x00000100, 0, 0, 0x00010100, 0x100, 0, 0, 0, 8, 2},
        {"AND.W D2,D1 to zero", {0xC242}, 0, 0xFFFF0F0F, 0x1234F0F0, 0, 0, 0xFFFF0000, 0x1234F0F0, 0, 0, 1, 4, 2},
        {"EOR.L D3,D3", {0xB783}, 0, 0, 0, 0xDEADBEEF, 0, 0, 0, 0, 0, 1, 8, 2},
        {"EOR.B D1,D0", {0xB300}, 0xAAAAAA78, 0xFF, 0, 0, 0xAAAAAA87, 0xFF, 0, 0, 1, 0, 4, 2},
        {"EOR.W D0,D1", {0xB141}, 0x00001234, 0x55551234, 0, 0, 0x1234, 0x55550000, 0, 0, 0, 1, 4, 2},
        {"AND.B #imm,D0", {0xC03C, 0xFF0F}, 0x111111FF, 0, 0, 0, 0x1111110F, 0, 0, 0, 0, 0, 8, 4},
        {"AND.W #imm,D0", {0xC07C, 0x8001}, 0x1111FFFF, 0, 0, 0, 0x11118001, 0, 0, 0, 1, 0, 8, 4},
        {"AND.L #imm,D0", {0xC0BC, 0x1234, 0x5678}, 0xFFFF00FF, 0, 0, 0, 0x12340078, 0, 0, 0, 0, 0, 16, 6},
        {"OR.L #imm,D0", {0x80BC, 0x8000, 0x0001}, 0x00000100, 0, 0, 0, 0x80000101, 0, 0, 0, 1, 0, 16, 6},
        {"OR.B #imm,D2 ignores the high byte", {0x843C, 0xFF00}, 0, 0, 0x12345600, 0, 0, 0, 0x12345600, 0, 0, 1, 8, 4},
        {"ORI.B #imm,D0", {0x0000, 0x12F0}, 0x1234560F, 0, 0, 0, 0x123456FF, 0, 0, 0, 1, 0, 8, 4},
        {"ANDI.W #0,D1", {0x0241, 0x0000}, 0, 0xABCD1234, 0, 0, 0, 0xABCD0000, 0, 0, 0, 1, 8, 4},
        {"EORI.L #-1,D2", {0x0A82, 0xFFFF, 0xFFFF}, 0, 0, 0x0F0F0F0F, 0, 0, 0, 0xF0F0F0F0, 0, 1, 0, 16, 6},
        {"ANDI.L #imm,D3", {0x0283, 0x0000, 0xFFFF}, 0, 0, 0, 0x12345678, 0, 0, 0, 0x5678, 0, 0, 16, 6},
        {"EORI.B #imm,D0 ignores the high byte", {0x0A00, 0x5580}, 0xFFFFFF00, 0, 0, 0, 0xFFFFFF80, 0, 0, 0, 1, 0, 8, 4},
    };
    for (const auto& t : cases) check_register_case(t);
}

// A Dn,<ea> form and an immediate form on each memory mode: value written,
// address-register step, pc after the instruction.
struct MemoryCase {
    const char* name;
    uint16_t opcode;                // EA bits clear
    std::vector<uint16_t> prefix;   // immediate words before the EA's words
    int size;
    // D0 is the source of the Dn,<ea> forms. The immediate forms ignore it, and their cases leave
    // it at 0.
    uint32_t memory, d0, want;
};

void check_memory_modes(const MemoryCase& t) {
    // Works out where the operand must lie for the mode, places the value there, runs the
    // instruction and reads the same place back. A wrong address calculation in the CPU thus
    // leaves the old value behind.
    for (const Ea& ea : memory_modes()) {
        SCOPED_TRACE(std::string(t.name) + " " + ea.name);
        reset_machine();
        cpu.a[2] = DATA;
        cpu.d[0] = t.d0;
        const bool predec = ea.bits == 0x22;
        uint32_t address = DATA;
        // -(A2) reaches the operand below DATA, so a long lies at DATA - 4. The register must end
        // at that same address.
        if (predec) address = DATA - t.size;
        // Modes 0x2A and 0x32 are d16(A2) and d8(A2,Xn), whose extension words come from
        // memory_modes. The 0x10 here has to agree with them.
        if (ea.bits == 0x2A || ea.bits == 0x32) address = DATA + 0x10;
        if (t.size == 4) put_ram_long(address, t.memory);
        else if (t.size == 2) put_ram_words(address, {static_cast<uint16_t>(t.memory)});
        else put_ram_byte(address, static_cast<uint8_t>(t.memory));
        // The order is opcode, immediate, address words. With the last two swapped, the CPU would
        // take a displacement for the immediate.
        const auto code = concat(concat({static_cast<uint16_t>(t.opcode | ea.bits)}, t.prefix), ea.ext);
        run(code);
        uint32_t got = t.size == 4 ? ram_long(address) : t.size == 2 ? ram_word(address) : ram_byte(address);
        EXPECT_EQ(got, t.want);
        // Shows that the instruction consumed its immediate and address words completely and
        // nothing beyond.
        EXPECT_EQ(cpu.pc, CODE + 2 * code.size());
        // 0x1A is (A2)+. The step equals the operand size even for bytes, because the register is
        // A2 and not A7; the remaining modes must leave A2 alone.
        if (ea.bits == 0x1A) EXPECT_EQ(cpu.a[2], DATA + t.size);
        else if (predec) EXPECT_EQ(cpu.a[2], DATA - t.size);
        else EXPECT_EQ(cpu.a[2], DATA);
    }
}

TEST(LogicMemoryForms, EveryMemoryMode) {
    // The expected values are worked out by hand: ORI.B uses only the low byte of 0x1281, and 0x81
    // | 0x18 = 0x99. In EORI.L the words 0x8000 and 0x0001 form 0x80000001, which cancels the same
    // value in memory to 0.
    const MemoryCase cases[] = {
        {"AND.B D0,<ea>", 0xC100, {}, 1, 0xF3, 0x3C, 0x30},
        {"OR.W D0,<ea>", 0x8140, {}, 2, 0x00F0, 0x0F00, 0x0FF0},
        {"AND.L D0,<ea>", 0xC180, {}, 4, 0x12345678, 0xFF00FF00, 0x12005600},
        {"EOR.B D0,<ea>", 0xB100, {}, 1, 0x78, 0xFF, 0x87},
        {"EOR.L D0,<ea>", 0xB180, {}, 4, 0xFFFF0000, 0xFFFFFFFF, 0x0000FFFF},
        {"ORI.B #imm,<ea>", 0x0000, {0x1281}, 1, 0x18, 0, 0x99},
        {"ANDI.W #imm,<ea>", 0x0240, {0x0FF0}, 2, 0x1234, 0, 0x0230},
        {"EORI.L #imm,<ea>", 0x0A80, {0x8000, 0x0001}, 4, 0x80000001, 0, 0},
        {"ORI.L #imm,<ea>", 0x0080, {0x0102, 0x0304}, 4, 0x10000000, 0, 0x11020304},
    };
    for (const auto& t : cases) check_memory_modes(t);
}

// Cycle counts by mode, as the timing tables give them.
struct CycleRow {
    const char* name;
    uint16_t opcode;
    std::vector<uint16_t> prefix;
    std::vector<int> cycles;  // Dn, (An), (An)+, -(An), d16(An), d8(An,Xn), abs.w, abs.l [, d16(PC), d8(PC,Xn), #imm]
};

// Builds the list of modes in the column order of the row and runs them one by one. with_register
// adds the Dn column in front, and imm_words is the number of words an immediate source takes,
// which matters only for rows that reach that column.
void check_cycles(const CycleRow& row, bool with_register, int imm_words) {
    std::vector<Ea> modes;
    if (with_register) modes.push_back({"D2", 0x02, {}});
    for (const Ea& ea : memory_modes()) modes.push_back(ea);
    // A row longer than the modes gathered so far is one whose operand is only read, so the two
    // PC-relative modes and the immediate are added together.
    if (row.cycles.size() > modes.size()) {
        for (const Ea& ea : pc_relative_modes()) modes.push_back(ea);
        modes.push_back({"#imm", 0x3C, std::vector<uint16_t>(imm_words, 0x1234)});
    }
    // A failed ASSERT leaves only this function, so the caller goes on with its next row. It also
    // keeps the loop below from reading past the end of the cycles.
    ASSERT_EQ(row.cycles.size(), modes.size()) << row.name;
    for (size_t i = 0; i < modes.size(); ++i) {
        SCOPED_TRACE(std::string(row.name) + " " + modes[i].name);
        reset_machine();
        cpu.a[2] = DATA;
        // A2 is loaded for the modes that address memory through it. Results are not compared
        // here, only the time and the final pc.
        EXPECT_EQ(run(concat(concat({static_cast<uint16_t>(row.opcode | modes[i].bits)}, row.prefix), modes[i].ext)),
                  row.cycles[i]);
        EXPECT_EQ(cpu.pc, CODE + 2 + 2 * (row.prefix.size() + modes[i].ext.size()));
    }
}

TEST(LogicCycles, AndOrToRegister) {
    // The two values are the AND and OR opcode groups, which share their timing. 0x0200 selects D1
    // and 0x40 or 0x80 the size. Long rows pass 2 for the immediate, as it fills two words.
    for (uint16_t line : {0xC000, 0x8000}) {
        check_cycles({"<ea>,D1 .B", static_cast<uint16_t>(line | 0x0200), {}, {4, 8, 8, 12, 12, 16, 12, 16, 12, 16, 8}}, true, 1);
        check_cycles({"<ea>,D1 .W", static_cast<uint16_t>(line | 0x0240), {}, {4, 8, 8, 12, 12, 16, 12, 16, 12, 16, 8}}, true, 1);
        check_cycles({"<ea>,D1 .L", static_cast<uint16_t>(line | 0x0280), {}, {8, 16, 16, 16, 20, 20, 20, 24, 20, 24, 16}}, true, 2);
    }
}

TEST(LogicCycles, AndOrEorToMemory) {
    // Bit 8 (the 0x0100 within 0x0300) turns the direction towards memory. For AND and OR that bit
    // with a data register operand encodes other instructions, so these rows have no register
    // column. Long operands cost 8 more than words in each mode, for the second word read and
    // written.
    for (uint16_t line : {0xC000, 0x8000, 0xB000}) {
        check_cycles({"D1,<ea> .B", static_cast<uint16_t>(line | 0x0300), {}, {12, 12, 16, 16, 20, 16, 20}}, false, 0);
        check_cycles({"D1,<ea> .W", static_cast<uint16_t>(line | 0x0340), {}, {12, 12, 16, 16, 20, 16, 20}}, false, 0);
        check_cycles({"D1,<ea> .L", static_cast<uint16_t>(line | 0x0380), {}, {20, 20, 24, 24, 28, 24, 28}}, false, 0);
    }
    // EOR, unlike AND and OR, has a data register destination in this encoding, so its byte and
    // long rows are run again with the Dn column in front.
    check_cycles({"EOR.B D1,<ea>", 0xB300, {}, {4, 12, 12, 16, 16, 20, 16, 20}}, true, 0);
    check_cycles({"EOR.L D1,<ea>", 0xB380, {}, {8, 20, 20, 24, 24, 28, 24, 28}}, true, 0);
}

TEST(LogicCycles, Immediate) {
    // The bases select ORI, ANDI and EORI. The immediate goes in as the prefix, one word for byte
    // and word size and two for long, ahead of the address words.
    for (uint16_t base : {0x0000, 0x0200, 0x0A00}) {
        check_cycles({"#imm,<ea> .B", base, {0x0012}, {8, 16, 16, 20, 20, 24, 20, 20}}, true, 0);
        check_cycles({"#imm,<ea> .W", static_cast<uint16_t>(base | 0x40), {0x1234}, {8, 16, 16, 20, 20, 24, 20, 20}}, true, 0);
        check_cycles({"#imm,<ea> .L", static_cast<uint16_t>(base | 0x80), {0x1234, 0x5678}, {16, 28, 28, 32, 32, 36, 32, 36}}, true, 0);
    }
}

TEST(LogicAddressing, ByteStepsOnA7AreTwo) {
    struct Step {
        const char* name;
        std::vector<uint16_t> code;
        unsigned reg;
        int32_t step;
    };
    // The A6 rows repeat byte forms with an ordinary register and expect a step of 1, which ties
    // the step of 2 to A7. The long row on A1 shows the step following the operand size.
    const Step steps[] = {
        {"AND.B (A7)+,D0", {0xC01F}, 7, 2},   {"AND.B (A6)+,D0", {0xC01E}, 6, 1},
        {"OR.B D0,-(A7)", {0x8127}, 7, -2},   {"EOR.B D0,(A7)+", {0xB11F}, 7, 2},
        {"EOR.B D0,(A6)+", {0xB11E}, 6, 1},   {"EOR.B D0,-(A7)", {0xB127}, 7, -2},
        {"EOR.L D0,-(A1)", {0xB1A1}, 1, -4},  {"ANDI.B #imm,(A7)+", {0x021F, 0x00FF}, 7, 2},
        {"ANDI.B #imm,(A6)+", {0x021E, 0x00FF}, 6, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        reset_machine();
        cpu.a[s.reg] = DATA;
        run(s.code);
        // Negative steps wrap as unsigned numbers, so adding 0xFFFFFFFC subtracts 4.
        EXPECT_EQ(cpu.a[s.reg], DATA + static_cast<uint32_t>(s.step));
    }
}

TEST(LogicAddressing, IndexAndAbsoluteShortAddresses) {
    // AND.W d8(A0,D3.W),D0 with bits 10-8 of the brief word set: the same address.
    reset_machine();
    cpu.a[0] = DATA + 0x40;
    cpu.d[3] = 0x1234FFF0;  // word index -16
    cpu.d[0] = 0xFFFF;
    // A0 contributes DATA + 0x40, the index -16 and the displacement 4, so the operand is at DATA
    // + 0x34. The upper half of D3, 0x1234, must not count, because the extension word selects a
    // word index.
    put_ram_words(DATA + 0x40 - 16 + 4, {0x0F0F});
    EXPECT_EQ(run({0xC070, 0x3704}), 16);
    EXPECT_EQ(cpu.d[0], 0x0F0Fu);
    // OR.W D0,abs.w 0x8000 reaches the I/O area at 0xFF8000: RAM at 0x8000 untouched.
    reset_machine();
    // A short absolute address is sign-extended: 0x8000 becomes 0xFFFF8000, of which the 24-bit
    // bus sees 0xFF8000.
    cpu.d[0] = 0x0001;
    put_ram_words(0x8000, {0x1111});
    EXPECT_EQ(run({0x8178, 0x8000}), 16);
    EXPECT_EQ(ram_word(0x8000), 0x1111);
    EXPECT_EQ(cpu.pc, CODE + 4);
}

// <ea>,Dn takes its first extension word from prefetch; Dn,<ea> fetches it
// from memory. Running the handler with a prefetch that disagrees with
// memory shows which one each form uses.
TEST(LogicAddressing, ExtensionWordSources) {
    reset_machine();
    cpu.a[1] = DATA;
    put_ram_words(DATA + 0x10, {0x00F0});
    put_ram_words(DATA + 0x20, {0x0F00});
    cpu.d[0] = 0xFFFF;
    // The second argument is the word in memory and the third the prefetched one. Using the
    // prefetched 0x0020 reads 0x0F00, whereas the word in memory would have led to 0x00F0.
    run_with_prefetch(0xC069, 0x0010, 0x0020);  // AND.W d16(A1),D0: prefetch
    EXPECT_EQ(cpu.d[0], 0x0F00u);
    cpu.d[0] = 0x000F;
    run_with_prefetch(0x8169, 0x0010, 0x0020);  // OR.W D0,d16(A1): memory
    // The word in memory, 0x0010, was used: 0x00F0 | 0x000F = 0x00FF. The other location has to
    // remain as it was.
    EXPECT_EQ(ram_word(DATA + 0x10), 0x00FF);
    EXPECT_EQ(ram_word(DATA + 0x20), 0x0F00);
    run_with_prefetch(0xB169, 0x0020, 0x0010);  // EOR.W D0,d16(A1): memory
    // The two words are exchanged for this run, so memory now points to DATA + 0x20, where 0x0F00
    // ^ 0x000F = 0x0F0F.
    EXPECT_EQ(ram_word(DATA + 0x20), 0x0F0F);
    EXPECT_EQ(cpu.pc, CODE + 4);
}

TEST(LogicFaults, OddSourceAddressReadsAllOnes) {
    // AND.W 1(A0),D0: the read faults, pc is the handler's + 2 (late d16 read).
    reset_machine();
    cpu.a[0] = DATA;
    cpu.d[0] = 0x12340F0F;
    EXPECT_EQ(run({0xC068, 0x0001}), 12);
    // ANDing with the all-ones value leaves D0 as it was, so the instruction completes after the
    // fault without visible damage to the register.
    EXPECT_EQ(cpu.d[0], 0x12340F0Fu);
    EXPECT_EQ(cpu.pc, ADDRESS_ERROR_HANDLER + 2);
    // OR.W (A0),D0 with A0 odd: the result is all ones.
    reset_machine();
    cpu.a[0] = DATA + 1;
    cpu.d[0] = 0x12340000;
    EXPECT_EQ(run({0x8050}), 8);
    // Only the low word takes the ones; the upper half 0x1234 is kept because the operation is
    // word sized.
    EXPECT_EQ(cpu.d[0], 0x1234FFFFu);
    EXPECT_EQ(flags(), (Flags{0, 1, 0, 0, 0}));
    // (A0) has no extension word, so nothing is added to the handler address, unlike in the
    // displacement case above.
    EXPECT_EQ(cpu.pc, ADDRESS_ERROR_HANDLER);
}

// The flags are stored before the write, so a write that faults leaves them set.
TEST(LogicFaults, FaultingWriteAfterTheFlags) {
    for (uint16_t opcode : {0x8150, 0xB150, 0x0050}) {  // OR.W D0,(A0); EOR.W D0,(A0); ORI.W #imm,(A0)
        SCOPED_TRACE(opcode);
        reset_machine();
        enter_user_mode();
        cpu.a[0] = 0x400;
        cpu.d[0] = 0x8000;
        // OR and EOR both turn 0x0001 and 0x8000 into 0x8001, so N must be 1 whichever opcode
        // runs, while memory has to keep 0x0001.
        put_ram_words(0x400, {0x0001});
        // The word after the opcode is the immediate for ORI alone, which needs 4 more cycles to
        // fetch it. The other two opcodes do not use it.
        EXPECT_EQ(run({opcode, 0x8000}), opcode == 0x0050 ? 16 : 12);
        EXPECT_EQ(cpu.pc, BUS_ERROR_HANDLER);
        EXPECT_EQ(ram_word(0x400), 0x0001);
        EXPECT_EQ(flags(), (Flags{0, 1, 0, 0, 0}));
    }
}

TEST(LogicFaults, InvalidModeSevenSubModes) {
    struct Invalid {
        uint16_t opcode;
        int cycles;
        // The opcode address for most cases. The two long immediate forms have passed both
        // immediate words by the time the mode is rejected, so they stack CODE + 4.
        uint32_t stacked;
    };
    const Invalid cases[] = {
        {0xC07D, 8, CODE},  {0xC0BD, 16, CODE}, {0x807E, 8, CODE},  {0xC17A, 16, CODE}, {0xC1BC, 24, CODE},
        {0x813B, 16, CODE}, {0xB13C, 16, CODE}, {0xB17A, 16, CODE}, {0xB1BB, 24, CODE}, {0xB1BF, 24, CODE},
        {0x003A, 20, CODE}, {0x027B, 20, CODE}, {0x0A3F, 20, CODE}, {0x0ABC, 32, CODE + 4}, {0x00BA, 32, CODE + 4},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.opcode);
        reset_machine();
        cpu.d[0] = 0x12345678;
        set_flags({1, 0, 1, 1, 0});
        // 0x1234 also appears among the words after the opcode. If an invalid mode were treated as
        // a short absolute address, the access could land here and change the marker.
        put_ram_words(0x1234, {0xAAAA});
        EXPECT_EQ(run({t.opcode, 0x1234, 0x5678, 0x1234}), t.cycles);
        expect_illegal(t.stacked);
        EXPECT_EQ(cpu.d[0], 0x12345678u);
        EXPECT_EQ(flags(), (Flags{1, 0, 1, 1, 0}));
        EXPECT_EQ(ram_word(0x1234), 0xAAAA);
    }
}

TEST(LogicStatusForms, ConditionCodes) {
    struct Ccr {
        const char* name;
        std::vector<uint16_t> code;
        // Listed as X, N, Z, V, C, bits 4 to 0 of the operand. ANDI with 0x1A (11010 in binary)
        // therefore keeps X, N and V. The high byte and bits 7-5 have no effect, which the 0xFF1A
        // and 0xE0 rows show.
        Flags before, after;
    };
    const Ccr cases[] = {
        {"ANDI #0,CCR", {0x023C, 0x0000}, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
        {"ANDI #$1A,CCR", {0x023C, 0xFF1A}, {1, 1, 1, 1, 1}, {1, 1, 0, 1, 0}},
        {"ORI #$1F,CCR", {0x003C, 0x001F}, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}},
        {"ORI #$E0,CCR", {0x003C, 0x00E0}, {0, 1, 0, 1, 0}, {0, 1, 0, 1, 0}},
        {"EORI #$10,CCR", {0x0A3C, 0x0010}, {0, 1, 0, 1, 0}, {1, 1, 0, 1, 0}},
        {"EORI #$0F,CCR", {0x0A3C, 0x000F}, {1, 1, 0, 1, 0}, {1, 0, 1, 0, 1}},
    };
    // The CCR forms are not privileged, so both modes expect the same 20 cycles and the same
    // flags.
    for (bool user : {false, true}) {
        for (const auto& t : cases) {
            SCOPED_TRACE(std::string(t.name) + (user ? " user" : " supervisor"));
            reset_machine();
            if (user) enter_user_mode();
            // A non-zero mask makes it visible if a CCR form writes the system half of the status
            // register by mistake.
            int_mask = 3;
            set_flags(t.before);
            EXPECT_EQ(run(t.code), 20);
            EXPECT_EQ(flags(), t.after);
            EXPECT_EQ(cpu.pc, CODE + 4);
            EXPECT_EQ(cpu.s, user ? 0 : 1);
            EXPECT_EQ(int_mask, 3);
        }
    }
}

TEST(LogicStatusForms, StatusRegisterInSupervisorMode) {
    // ANDI #$DFFF,SR leaves supervisor mode: the stacks are exchanged.
    reset_machine();
    // Cleared first, so that finding 1 afterwards proves that the write to SR set it.
    cpu.attention = 0;
    EXPECT_EQ(run({0x027C, 0xDFFF}), 20);
    EXPECT_EQ(cpu.s, 0);
    // Clearing S parks the old A7 in saved_ssp and loads A7 with the user stack. Both halves of
    // the exchange are checked, since losing either pointer would break the next exception or
    // return.
    EXPECT_EQ(cpu.saved_ssp, SUPERVISOR_STACK);
    EXPECT_EQ(cpu.a[7], USER_STACK);
    EXPECT_EQ(cpu.attention, 1u);
    EXPECT_EQ(cpu.pc, CODE + 4);

    // ORI #$0700,SR raises the interrupt mask; ANDI #$F8FF,SR lowers it.
    reset_machine();
    int_mask = 2;
    set_flags({1, 0, 1, 0, 1});
    // ORing 0x0700 sets the three mask bits, so 2 becomes 7 and the flags stay. The ANDI that
    // follows starts from this state and clears the same three bits.
    EXPECT_EQ(run({0x007C, 0x0700}), 20);
    EXPECT_EQ(int_mask, 7);
    EXPECT_EQ(flags(), (Flags{1, 0, 1, 0, 1}));
    cpu.attention = 0;
    EXPECT_EQ(run({0x027C, 0xF8FF}), 20);
    EXPECT_EQ(int_mask, 0);
    EXPECT_EQ(cpu.attention, 1u);
    // Supervisor mode (0x2000), mask 0 and the flags X, Z and C (0x15), which have passed through
    // both instructions unchanged.
    EXPECT_EQ(cpu_get_sr(), 0x2015);

    // EORI #$8000,SR inverts T only; S stays and A7 keeps its value.
    reset_machine();
    int_mask = 5;
    EXPECT_EQ(run({0x0A7C, 0x8000}), 20);
    EXPECT_EQ(cpu.t, 1);
    // T (0x8000), S (0x2000) and the untouched mask 5 (0x0500), with the flags clear.
    EXPECT_EQ(cpu_get_sr(), 0xA500);
    EXPECT_EQ(cpu.a[7], SUPERVISOR_STACK);
}

TEST(LogicStatusForms, StatusRegisterInUserModeIsPrivileged) {
    for (uint16_t opcode : {0x007C, 0x027C, 0x0A7C}) {
        SCOPED_TRACE(opcode);
        reset_machine();
        enter_user_mode();
        int_mask = 0;
        set_flags({0, 1, 0, 1, 0});
        // 0x0700 would raise the mask under ORI or EORI if it were applied, so a mask still at 0
        // shows that the exception came before any change to SR.
        EXPECT_EQ(run({opcode, 0x0700}), 20);
        EXPECT_EQ(cpu.pc, PRIVILEGE_HANDLER);
        // The frame holds a status word and a long pc, 6 bytes in all.
        EXPECT_EQ(cpu.a[7], SUPERVISOR_STACK - 6);
        // The address of the opcode itself, not of the next instruction, so a handler can tell
        // which instruction was refused.
        EXPECT_EQ(stacked_pc(), CODE);
        // User mode with mask 0, N (8) and V (2): the status as it was before the exception
        // switched to supervisor mode.
        EXPECT_EQ(stacked_sr(), 0x000A);
        EXPECT_EQ(cpu.saved_usp, USER_STACK);
        EXPECT_EQ(int_mask, 0);
        EXPECT_EQ(flags(), (Flags{0, 1, 0, 1, 0}));
    }
}

}  // namespace

/*
 * Drives the emulated memory bus through its read, write, MOVEP and fetch calls and checks the
 * values returned, the bytes left in the RAM and high-memory buffers, and the errors raised. No
 * instruction is run: the fixture points the bus and address error vectors at two known handlers,
 * so an access that faults shows up as a changed program counter. Tests change global machine
 * state, so table-driven ones that can fault repeat the setup for each case. Where stray writes
 * matter, copies of both whole buffers are compared before and after.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/cpu.h"
#include "core/memory.h"
#include "core/rom.h"
#include "support/test_support.h"

namespace {

// No code is placed at the two handlers; they only have to differ from each other and from the
// starting pc of 0x1000, so that pc tells which error was taken.
constexpr uint32_t BUS_HANDLER = 0x00FC0200;
constexpr uint32_t ADDRESS_HANDLER = 0x00FC0300;
constexpr uint32_t SSP = 0x8000;

// Stores straight into the buffer because bus writes to this region are dropped. The address must
// be at least HIGH_START, or the offset wraps.
void put_high_word(uint32_t address, uint16_t word) { host_store16(rom_buffer + (address - HIGH_START), word); }

struct Bus : ::testing::Test {
    // Also called by hand inside loops. The reset comes first so that the vectors, stacks and pc
    // set after it survive.
    void SetUp() override {
        test_machine_reset();
        put_ram_long(4 * VECTOR_BUS_ERROR, BUS_HANDLER);
        put_ram_long(4 * VECTOR_ADDRESS_ERROR, ADDRESS_HANDLER);
        cpu.a[7] = SSP;
        cpu.saved_usp = 0x9000;
        cpu.pc = 0x1000;
    }
    // Call after SetUp, which loads the supervisor stack into a[7]. Saving SSP here makes an error
    // taken from user mode build its frame at the same place as one taken from supervisor mode.
    static void user_mode() {
        cpu.s = 0;
        cpu.saved_ssp = SSP;
        cpu.a[7] = 0x9000;
    }
    // The error the accesses so far raised: 0 none, else its vector.
    static int raised() {
        // An error loads pc from its vector and nothing here moves it on, so the result sticks
        // until the next SetUp.
        if (cpu.pc == BUS_HANDLER) return VECTOR_BUS_ERROR;
        if (cpu.pc == ADDRESS_HANDLER) return VECTOR_ADDRESS_ERROR;
        return 0;
    }
    // The status word of the frame the last access error built (bit 4: a read).
    static uint16_t fault_status() { return ram_word(SSP - 14); }
};

// Constructing one copies both buffers as they are at that moment, including the spare bytes past
// their ends, so a write that strays there is noticed too. Build it after the test data is in
// place.
struct Snapshot {
    std::vector<uint8_t> ram, high;
    Snapshot()
        : ram(ram_buffer, ram_buffer + RAM_SIZE + RAM_SPILL), high(rom_buffer, rom_buffer + HIGH_SIZE + HIGH_PAD) {}
    bool operator==(const Snapshot&) const = default;
};

TEST_F(Bus, WordsAreHostOrderAndByteAIsHostByteAXorOne) {
    mem_write_word(0x100, 0x1234);
    EXPECT_EQ(ram_buffer[0x100], 0x34);
    EXPECT_EQ(ram_buffer[0x101], 0x12);
    EXPECT_EQ(mem_read_byte(0x100), 0x12u);
    EXPECT_EQ(mem_read_byte(0x101), 0x34u);

    // A long is kept as two host-order words, high word first, not as one 32-bit host value:
    // 0x89AB sits at 0x200 and 0xCDEF at 0x202.
    mem_write_long(0x200, 0x89ABCDEF);
    EXPECT_EQ(ram_word(0x200), 0x89ABu);
    EXPECT_EQ(ram_word(0x202), 0xCDEFu);
    EXPECT_EQ(mem_read_word(0x200), 0xFFFF89ABu) << "sign-extended";
    EXPECT_EQ(mem_read_word(0x202), 0xFFFFCDEFu);
    EXPECT_EQ(mem_read_long(0x200), 0x89ABCDEFu);

    // Odd address 0x301 maps to buffer index 0x300, the low half of the word. The expected high
    // byte of 0 relies on RAM being zero after the reset.
    mem_write_byte(0x301, 0x5A);
    EXPECT_EQ(ram_buffer[0x300], 0x5A);
    EXPECT_EQ(mem_read_word(0x300), 0x005Au);

    put_high_word(0xE00010, 0x4E75);
    EXPECT_EQ(mem_read_byte(0xE00010), 0x4Eu);
    EXPECT_EQ(mem_read_byte(0xE00011), 0x75u);
    EXPECT_EQ(raised(), 0);
}

TEST_F(Bus, AddressesAreTakenModulo24Bits) {
    ram_buffer[0] = 0x77;  // the byte at address 1
    EXPECT_EQ(mem_read_byte(0x1000001), 0x77u);
    mem_write_word(0xFF000100, 0xBEEF);
    EXPECT_EQ(ram_word(0x100), 0xBEEFu);
    // The write and the read carry different top bytes, 0x80 and 0x7F, yet both reduce to
    // 0x000200.
    mem_write_long(0x80000200, 0x01020304);
    EXPECT_EQ(mem_read_long(0x7F000200), 0x01020304u);
    EXPECT_EQ(mem_fetch_word(0x01000100), 0xFFFFBEEFu);
    EXPECT_EQ(raised(), 0);
}

TEST_F(Bus, ReadsFollowTheMemoryMap) {
    put_ram_words(0x1000, {0x8001, 0x0203});
    put_high_word(0xE00000, 0x1122), put_high_word(0xE00002, 0x3344);
    put_high_word(0xFC0000, 0x5566), put_high_word(0xFC0002, 0x7788);
    put_high_word(0xFF7FFC, 0x99AA), put_high_word(0xFF7FFE, 0xBBCC);
    // The gap has buffer bytes nowhere; make sure nothing from RAM's spill or ROM shows.
    host_store16(ram_buffer + RAM_SIZE, 0x1234);
    struct Case {
        uint32_t address, byte, word, lng;
    };
    // Bytes come back zero-extended and words sign-extended, so 0x8001 reads as 0xFFFF8001 while
    // 0x1122 stays as it is. The gap from 0x100000 to 0xDFFFFF reads as all ones at every width.
    const Case cases[] = {
        {0x001000, 0x80, 0xFFFF8001, 0x80010203}, {0x100000, 0xFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {0x200000, 0xFF, 0xFFFFFFFF, 0xFFFFFFFF}, {0xDFFFFC, 0xFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {0xE00000, 0x11, 0x1122, 0x11223344},     {0xFC0000, 0x55, 0x5566, 0x55667788},
        {0xFF7FFC, 0x99, 0xFFFF99AA, 0x99AABBCC},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.address);
        EXPECT_EQ(mem_read_byte(k.address), k.byte);
        EXPECT_EQ(mem_read_word(k.address), k.word);
        EXPECT_EQ(mem_read_long(k.address), k.lng);
    }
    EXPECT_EQ(raised(), 0);
    // raised() recognises only the two vectored handlers, so this flag is checked as well.
    EXPECT_EQ(exception_taken, 0);
}

TEST_F(Bus, WritesToTheGapAndTheRomAreIgnoredSilently) {
    // Each a * 7 is even here, so no word of the pattern equals 0xA5A5 and a word write that got
    // through would always show.
    for (uint32_t a = 0; a < HIGH_SIZE; a += 2) host_store16(rom_buffer + a, static_cast<uint16_t>(a * 7));
    const Snapshot before;
    // 0x100000 is where the RAM spill bytes lie, and a long at 0xDFFFFE has its second word at
    // 0xE00000. Neither may reach a buffer.
    for (uint32_t address : {0x100000u, 0x7FFFFEu, 0xDFFFFEu, 0xE00000u, 0xFC0000u, 0xFF7FFCu}) {
        mem_write_byte(address, 0xA5);
        mem_write_byte(address + 1, 0xA5);
        mem_write_word(address, 0xA5A5);
        mem_write_long(address, 0xA5A5A5A5);
        mem_write_movep_long(address, 0xA5A5A5A5);
    }
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_EQ(raised(), 0);
    EXPECT_EQ(exception_taken, 0);
}

TEST_F(Bus, OddWordAndLongAccessesAreAddressErrorsInEveryRegion) {
    enum Op { READ_WORD, READ_LONG, WRITE_WORD, WRITE_LONG };
    struct Case {
        Op op;
        uint32_t address, masked;
    };
    // The reported fault address is the masked one: 0x5000101 is recorded as 0x101.
    const Case cases[] = {
        {READ_WORD, 0x001001, 0x1001},    {READ_LONG, 0x001003, 0x1003},   {READ_WORD, 0x200001, 0x200001},
        {READ_LONG, 0xE00001, 0xE00001},  {READ_WORD, 0x5000101, 0x101},   {WRITE_WORD, 0x001001, 0x1001},
        {WRITE_LONG, 0x001003, 0x1003},   {WRITE_WORD, 0xE00001, 0xE00001}, {WRITE_LONG, 0x100001, 0x100001},
        {WRITE_WORD, 0x000005, 0x5},  // odd is tested before the low-memory protection
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.address << " op " << k.op);
        // Without a fresh setup, pc would still hold the handler from the previous case and
        // raised() would pass on a stale error.
        SetUp();
        put_ram_words(0x1000, {0x1111, 0x2222, 0x3333});
        const Snapshot before;
        const bool read = k.op == READ_WORD || k.op == READ_LONG;
        switch (k.op) {
            case READ_WORD: EXPECT_EQ(mem_read_word(k.address), 0xFFFFFFFFu); break;
            case READ_LONG: EXPECT_EQ(mem_read_long(k.address), 0xFFFFFFFFu); break;
            case WRITE_WORD: mem_write_word(k.address, 0); break;
            case WRITE_LONG: mem_write_long(k.address, 0); break;
        }
        EXPECT_EQ(raised(), VECTOR_ADDRESS_ERROR);
        EXPECT_EQ(last_fault_address, k.masked);
        EXPECT_EQ((fault_status() & 0x10) != 0, read);
        // Only the access-error frame on the supervisor stack changed.
        Snapshot after;
        // Zeroing the frame makes it match the earlier copy because that stack area is zero after
        // SetUp. Both bounds are even, so the swapped byte order within words does not move bytes
        // across them.
        std::fill(after.ram.begin() + (SSP - 14), after.ram.begin() + SSP, 0);
        EXPECT_TRUE(after == before);
    }
    SetUp();
    EXPECT_EQ(mem_read_byte(0x1001), 0u);
    mem_write_byte(0x1001, 1);
    EXPECT_EQ(raised(), 0) << "bytes have no alignment";
}

TEST_F(Bus, LowMemoryIsWriteProtected) {
    enum Width { BYTE = 1, WORD = 2, LONG = 4 };
    struct Case {
        Width width;
        uint32_t address;
        uint8_t s;
        bool refused;
    };
    // The start address alone decides. A supervisor is refused words and longs below 8 but may
    // write bytes there; a user is refused every width below 0x800. So a user long at 0x7FE fails
    // although its last two bytes lie at 0x800, while a supervisor may write it.
    const Case cases[] = {
        {BYTE, 0x006, 1, false}, {WORD, 0x006, 1, true},  {LONG, 0x004, 1, true},  {LONG, 0x000, 1, true},
        {WORD, 0x008, 1, false}, {LONG, 0x008, 1, false}, {WORD, 0x400, 1, false}, {LONG, 0x7FE, 1, false},
        {BYTE, 0x000, 0, true},  {BYTE, 0x7FF, 0, true},  {BYTE, 0x800, 0, false}, {WORD, 0x7FE, 0, true},
        {LONG, 0x7FC, 0, true},  {LONG, 0x7FE, 0, true},  {LONG, 0x800, 0, false}, {WORD, 0x800, 0, false},
    };
    // Each width writes a leading part of these bytes, high byte first, so one table serves all
    // three.
    const uint8_t value[4] = {0x11, 0x22, 0x33, 0x44};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.address << " width " << k.width << " s " << int{k.s});
        SetUp();
        if (!k.s) user_mode();
        const Snapshot before;
        switch (k.width) {
            case BYTE: mem_write_byte(k.address, 0x11); break;
            case WORD: mem_write_word(k.address, 0x1122); break;
            case LONG: mem_write_long(k.address, 0x11223344); break;
        }
        for (uint32_t i = 0; i < static_cast<uint32_t>(k.width); ++i) {
            const uint32_t at = k.address + i;
            // A refused write must leave the old byte, which the raw copy holds at the address
            // with its lowest bit flipped.
            const uint8_t expected = k.refused ? before.ram[at ^ 1] : value[i];
            EXPECT_EQ(mem_read_byte(at), expected) << "at " << at;
        }
        EXPECT_EQ(raised(), k.refused ? VECTOR_BUS_ERROR : 0);
        if (k.refused) {
            EXPECT_EQ(last_fault_address, k.address);
            EXPECT_EQ(fault_status() & 0x10, 0) << "a write";
        }
    }
}

// The region is chosen by the start address, so the second word goes to the spare bytes after RAM
// instead of being dropped, and long reads and fetches find it there.
TEST_F(Bus, LongAtTheEndOfRamSpillsIntoTheBytesAfterIt) {
    mem_write_long(0x0FFFFE, 0xCAFEF00D);
    EXPECT_EQ(ram_word(0x0FFFFE), 0xCAFEu);
    EXPECT_EQ(host_load16(ram_buffer + RAM_SIZE), 0xF00Du);
    EXPECT_EQ(mem_read_long(0x0FFFFE), 0xCAFEF00Du);
    EXPECT_EQ(mem_fetch_long(0x0FFFFE), 0xCAFEF00Du);
    EXPECT_EQ(mem_read_word(0x100000), 0xFFFFFFFFu) << "the spill is not addressable";
    EXPECT_EQ(raised(), 0);
}

TEST_F(Bus, MovepWritesEveryOtherByte) {
    struct Case {
        const char* name;
        uint32_t address;
        uint8_t s;
        int count;  // 2 for MOVEP.W, 4 for MOVEP.L
        std::vector<uint32_t> written;  // emulated addresses receiving the bytes, high byte first
        bool bus_error;
    };
    // An empty list means no byte may change. MOVEP is judged by its start address too: the user
    // case at 0x7FA writes nothing, not even its last byte at 0x800. Unlike a plain word write,
    // the supervisor case at 0 is allowed.
    const std::vector<Case> cases = {
        {"word", 0x1000, 1, 2, {0x1000, 0x1002}, false},
        {"long from an odd address", 0x1001, 1, 4, {0x1001, 0x1003, 0x1005, 0x1007}, false},
        {"long into the spill", 0x0FFFFD, 1, 4, {0x0FFFFD, 0x0FFFFF, 0x100001, 0x100003}, false},
        {"word into the spill", 0x0FFFFF, 1, 2, {0x0FFFFF, 0x100001}, false},
        {"supervisor below 8", 0x000000, 1, 2, {0x0, 0x2}, false},
        {"supervisor across 0x800", 0x0007FA, 1, 4, {0x7FA, 0x7FC, 0x7FE, 0x800}, false},
        {"user below 0x800", 0x0007FA, 0, 4, {}, true},
        {"user at 0x7FE", 0x0007FE, 0, 2, {}, true},
        {"user at 0x800", 0x000800, 0, 2, {0x800, 0x802}, false},
        {"masked address", 0x1002000, 1, 2, {0x2000, 0x2002}, false},
        {"gap", 0xDFFFFA, 1, 4, {}, false},
        {"rom", 0xFC0000, 1, 4, {}, false},
    };
    const uint32_t value = 0xA1B2C3D4;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        if (!k.s) user_mode();
        Snapshot expected;
        // Builds the expected buffer by hand. For four bytes the shifts are 24, 16, 8 and 0,
        // giving A1, B2, C3, D4; for two they are 8 and 0, giving C3, D4, so the word form must
        // ignore the upper half of the value.
        for (size_t i = 0; i < k.written.size(); ++i)
            expected.ram[k.written[i] ^ 1] = static_cast<uint8_t>(value >> (8 * (k.written.size() - 1 - i)));
        if (k.count == 2)
            mem_write_movep_word(k.address, value);
        else
            mem_write_movep_long(k.address, value);
        Snapshot after;
        if (k.bus_error) {
            EXPECT_EQ(raised(), VECTOR_BUS_ERROR);
            EXPECT_EQ(last_fault_address, k.address);
            // The frame is at SSP in the user cases as well, because user_mode() saved that stack
            // pointer.
            std::fill(after.ram.begin() + (SSP - 14), after.ram.begin() + SSP, 0);
        } else {
            EXPECT_EQ(raised(), 0);
        }
        EXPECT_TRUE(after == expected);
    }
}

TEST_F(Bus, FetchesReadTheBuffersWithoutChecks) {
    put_ram_words(0x1000, {0x8001, 0x0203});
    put_high_word(0xE00000, 0x1122), put_high_word(0xE00002, 0x3344);
    put_high_word(0xFF8800, 0x5A5A), put_high_word(0xFF8802, 0x0102);
    struct Case {
        uint32_t address, word, lng;
    };
    const Case cases[] = {
        {0x001000, 0xFFFF8001, 0x80010203}, {0x100000, 0xFFFFFFFF, 0xFFFFFFFF},
        {0xDFFFFE, 0xFFFFFFFF, 0xFFFFFFFF}, {0xE00000, 0x1122, 0x11223344},
        {0xFF8800, 0x5A5A, 0x5A5A0102},  // the buffer's bytes, not the sound chip's registers
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.address);
        EXPECT_EQ(mem_fetch_word(k.address), k.word);
        EXPECT_EQ(mem_fetch_long(k.address), k.lng);
    }
    // Only the low 16 bits are compared, so sign extension cannot make the values differ by
    // itself.
    EXPECT_NE(mem_read_word(0xFF8800) & 0xFFFF, 0x5A5Au) << "a data read goes to the I/O map";
    EXPECT_EQ(raised(), 0);
}

// Unlike data reads, an odd fetch raises no address error. At 0x2001 the word is B2 C3 and the
// long B2 C3 D4 E5, assembled across word boundaries.
TEST_F(Bus, OddFetchesTakeTheBytesAtTheOddAddress) {
    const std::vector<uint8_t> bytes = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5};
    put_ram_bytes(0x2000, bytes);
    for (size_t i = 0; i < bytes.size(); ++i) rom_buffer[(0x100 + i) ^ 1] = bytes[i];
    for (uint32_t address : {0x002001u, 0xE00101u}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(mem_fetch_word(address), 0xFFFFB2C3u);
        EXPECT_EQ(mem_fetch_long(address), 0xB2C3D4E5u);
    }
    EXPECT_EQ(raised(), 0);
    EXPECT_EQ(exception_taken, 0);
}

TEST_F(Bus, FetchesAtTheTopStayInsideTheBuffers) {
    // Under the sanitizers a read past either allocation fails the test.
    put_high_word(0xFFFFFC, 0x1111), put_high_word(0xFFFFFE, 0x2233);
    EXPECT_EQ(mem_fetch_word(0xFFFFFE), 0x2233u);
    EXPECT_EQ(mem_fetch_long(0xFFFFFC), 0x11112233u);
    // Only the bytes that lie inside the address space are checked; the shift drops the half that
    // comes from past the end.
    EXPECT_EQ(mem_fetch_long(0xFFFFFE) >> 16, 0x2233u);
    EXPECT_EQ((mem_fetch_word(0xFFFFFF) >> 8) & 0xFF, 0x33u);
    EXPECT_EQ(mem_fetch_long(0xFFFFFF) >> 24, 0x33u);
    EXPECT_EQ(mem_fetch_word(0xFFFFFD) & 0xFFFF, 0x1122u);

    put_ram_words(0x0FFFFC, {0x4455, 0x6677});
    EXPECT_EQ((mem_fetch_word(0x0FFFFF) >> 8) & 0xFF, 0x77u);
    EXPECT_EQ(mem_fetch_long(0x0FFFFF) >> 24, 0x77u);
    // The long starts at byte 0x55 and its fourth byte falls beyond RAM, so shifting by 8 leaves
    // 55, 66 and 77.
    EXPECT_EQ(mem_fetch_long(0x0FFFFD) >> 8, 0x556677u);
    EXPECT_EQ(raised(), 0);
}

}  // namespace

/*
 * Writes made-up ROM images into a temporary start-up folder, loads them through rom_load and
 * compares the emulated high memory byte for byte with a model built here. Images are written in
 * 68000 byte order while the emulator's buffers hold the two bytes of a word swapped, so the
 * helpers convert between the two. The tests share the emulator's globals (buffers, version,
 * country, checksum), which the fixture resets before each one. A load places and mirrors the
 * image, patches it, takes a checksum and resets memory; the later sections take up those steps
 * one by one, together with failed loads and the reset check that reloads a changed ROM.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/cpu.h"
#include "core/io.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/rom.h"
#include "core/savestate.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Inclusive: an image of exactly 0x30000 bytes (192 KB) still goes to SMALL_BASE, and one byte
// more moves it to HIGH_START.
constexpr size_t SMALL_LIMIT = 0x30000;
constexpr uint32_t SMALL_BASE = 0xFC0000;

uint32_t image_base(size_t size) { return size <= SMALL_LIMIT ? SMALL_BASE : HIGH_START; }

void put_be16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
void put_be32(Bytes& b, size_t at, uint32_t v) {
    put_be16(b, at, static_cast<uint16_t>(v >> 16));
    put_be16(b, at + 2, static_cast<uint16_t>(v));
}
// Reads at + 3 without a bounds check, so the image must hold four bytes from at on.
uint32_t be32(const Bytes& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// A ROM image in file (68000) order with a varied pattern, the given TOS
// version and a configuration word whose country is `country` (bit 0 is the
// video standard bit, which the country code drops).
Bytes tos_image(size_t size, uint16_t version = 0x0999, int country = 1) {
    Bytes b(size);
    // The block term i >> 9 makes neighbouring 512-byte blocks differ, where i * 13 alone would
    // repeat every 256 bytes and hide a misplaced block. Byte 0 is 1, while byte 512 is 8.
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 13 + (i >> 9) * 7 + 1);
    // The last header field ends at 0x30, so a shorter image keeps the bare pattern and the writes
    // stay inside the vector. The long at 0x2C is the one that marks an ETOS image; zero there
    // leaves the patches enabled.
    if (size >= 0x30) {
        put_be16(b, 2, version);
        put_be16(b, 0x1C, static_cast<uint16_t>(country << 1 | 1));
        put_be32(b, 0x2C, 0);
    }
    return b;
}

// The high buffer (68000 order) that loading the image must give before patches:
// NOP words everywhere, the image at its base, the 256 KB mirror.
Bytes expected_high(const Bytes& image) {
    Bytes m(HIGH_SIZE);
    // Even addresses hold the high byte of the NOP word 0x4E71, which is why an odd-sized image is
    // followed by 0x71 and not 0x4E.
    for (size_t p = 0; p < HIGH_SIZE; ++p) m[p] = (p & 1) ? 0x71 : 0x4E;
    const size_t offset = image_base(image.size()) - HIGH_START;
    // Bytes past 2 MB are dropped. A small image starts at offset 0x1C0000 and is at most 0x30000
    // long, so the last 64 KB of the buffer stay NOPs.
    std::copy_n(image.begin(), std::min<size_t>(image.size(), HIGH_SIZE), m.begin() + offset);
    // Must follow the image copy, since it duplicates the 256 KB block with its NOP fill. A small
    // image is mirrored down to 0xE00000, a larger one up to 0xFC0000, where the mirror replaces
    // whatever the image itself had there: a 2 MB image loses its last 256 KB to it.
    if (offset)
        std::copy_n(m.begin() + 0x1C0000, 0x40000, m.begin());
    else
        std::copy_n(m.begin(), 0x40000, m.begin() + 0x1C0000);
    return m;
}

// The high buffer as it stands, in 68000 order.
Bytes actual_high() {
    Bytes m(HIGH_SIZE);
    // Flipping the lowest address bit undoes the swap within a word: 68000 byte 0 lies at host
    // index 1, byte 1 at index 0.
    for (size_t p = 0; p < HIGH_SIZE; ++p) m[p] = rom_buffer[p ^ 1];
    return m;
}

// Index of the first differing byte as an emulated address, or 0 when equal.
uint32_t first_difference(const Bytes& a, const Bytes& b) {
    // Zero cannot be mistaken for a real position, because emulated addresses here begin at
    // HIGH_START. The second vector must be at least as long as the first.
    auto it = std::mismatch(a.begin(), a.end(), b.begin());
    return it.first == a.end() ? 0 : HIGH_START + static_cast<uint32_t>(it.first - a.begin());
}

uint8_t high_byte(uint32_t address) { return rom_buffer[(address - HIGH_START) ^ 1]; }

// An independent reckoning of the ROM checksum. It walks the buffer in host order, without the
// swap, and weighs each signed byte by 0xE00001 plus its index. The 64-bit sum cannot overflow
// over 2 MB, and the cast through unsigned types then keeps its low 32 bits.
int32_t checksum_model(const uint8_t* host_buffer) {
    int64_t sum = 0;
    for (int64_t p = 0; p < HIGH_SIZE; ++p) sum += (0xE00001 + p) * static_cast<int8_t>(host_buffer[p]);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum)));
}

struct Rom : ::testing::Test {
    TempDir dir;
    // Clears the path an earlier test may have left in rom_path, as this test has a folder of its
    // own. One test calls this again inside its loop, so it has to work more than once on the same
    // folder.
    void SetUp() override {
        test_machine_reset();
        set_startup_dir(dir.path.c_str());
        rom_path[0] = '\0';
    }
    std::string rom_file() const { return dir.file("rom"); }
    // Replaces the rom file and passes on the result code of rom_load, so a test can load several
    // images in turn.
    int load(const Bytes& image) {
        write_file(rom_file(), image);
        return rom_load();
    }
};

// ---- placement ----

TEST_F(Rom, ImagesArePlacedByTheirSizeAndMirrored) {
    struct Case {
        const char* name;
        size_t size;
        uint32_t offset;
        std::vector<std::pair<uint32_t, uint16_t>> words;  // spot checks: emulated address, word
    };
    // The spot checks sit on the edges of the copies. For 192 KB, 0xFF0000 is the first word after
    // the image and 0xE40000 the first after its mirror; for 256 KB, 0xE40000 follows the image
    // and 0xFBFFFE is the last word before the mirror.
    const std::vector<Case> cases = {
        {"192 KB", 0x30000, 0x1C0000, {{0xFF0000, 0x4E71}, {0xFFFFFE, 0x4E71}, {0xE40000, 0x4E71}}},
        {"256 KB", 0x40000, 0, {{0xE40000, 0x4E71}, {0xFBFFFE, 0x4E71}}},
        {"0x30001 bytes", 0x30001, 0, {{0xE30002, 0x4E71}}},
        {"2 MB", 0x200000, 0, {}},
        {"above 2 MB", 0x200000 + 0x1235, 0, {}},
        {"just the reset vectors", 8, 0x1C0000, {{0xFC0008, 0x4E71}, {0xE00008, 0x4E71}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Bytes image = tos_image(k.size);
        ASSERT_EQ(load(image), ROM_OK);
        EXPECT_EQ(rom_offset, k.offset);
        // The base is biased so that an emulated address can be added to it directly to reach the
        // buffer.
        EXPECT_EQ(high_base, rom_buffer - HIGH_START);
        EXPECT_EQ(first_difference(actual_high(), expected_high(image)), 0u);
        // The mask compares the low 16 bits and leaves open what the upper half of the fetched
        // value holds.
        for (auto [address, word] : k.words) EXPECT_EQ(mem_fetch_word(address) & 0xFFFF, word) << std::hex << address;
        if (k.size >= 4) {
            const uint32_t base = image_base(k.size);
            EXPECT_EQ(mem_read_long(base), be32(image, 0));
            // The other half of the mirror holds the same first bytes.
            EXPECT_EQ(mem_read_long(base == SMALL_BASE ? HIGH_START : SMALL_BASE), be32(image, 0));
        }
    }
}

TEST_F(Rom, OddSizedImageEndsInTheNopFill) {
    Bytes image = tos_image(0x30001);
    image.back() = 0xAB;
    ASSERT_EQ(load(image), ROM_OK);
    // The image's last byte lies at the even address 0xE30000 and becomes the high byte; the fill
    // supplies 0x71 below it. The word 0xAB71 is negative, so the read returns it sign-extended.
    EXPECT_EQ(mem_read_word(0xE30000), 0xFFFFAB71u);
}

TEST_F(Rom, RomIsFoundInTheStartUpDirectoryAfterAChangeOfDirectory) {
    char cwd[PATH_CAPACITY];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    write_file(rom_file(), tos_image(0x40000, 0x0777));
    ASSERT_EQ(chdir("/"), 0);
    const int result = rom_load();
    // The working directory belongs to the whole process, so it is put back before the results are
    // checked.
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(result, ROM_OK);
    EXPECT_EQ(tos_version, 0x0777);
}

// ---- failures ----

// Anything but a regular file counts as no file; a pipe nobody writes to does
// not hold the load up.
TEST_F(Rom, OnlyARegularFileIsARom) {
    AlarmBound bound;
    EXPECT_EQ(rom_load(), ROM_NO_FILE) << "no file";
    for (const char* kind : {"folder", "pipe", "device"}) {
        // Clears the previous kind away. For the device this removes the symbolic link itself, not
        // /dev/zero.
        std::filesystem::remove_all(rom_file());
        if (kind[0] == 'f') std::filesystem::create_directory(rom_file());
        if (kind[0] == 'p') make_fifo(rom_file());
        if (kind[0] == 'd') std::filesystem::create_symlink("/dev/zero", rom_file());
        EXPECT_EQ(rom_load(), ROM_NO_FILE) << kind;
    }
}

// Without its reset vectors an image cannot start the machine.
TEST_F(Rom, ImageShorterThanItsResetVectorsIsAShortRead) {
    // An empty file does exist, so size 0 is a short read and not a missing file. The vectors are
    // two longs, the initial stack pointer and program counter, so 8 bytes are just enough.
    for (size_t size : {0u, 1u, 4u, 7u}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(load(tos_image(size)), ROM_SHORT_READ);
    }
    EXPECT_EQ(load(tos_image(8)), ROM_OK);
}

// The start-up names the file and the reason on standard error.
TEST_F(Rom, AFailedLoadIsReportedWithItsPathAndReason) {
    AlarmBound bound;
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        const char* reason;
    };
    const Case cases[] = {
        {"no file", [](const std::string&) {}, "No such file or directory"},
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "Is a directory"},
        {"pipe", [](const std::string& p) { make_fifo(p); }, "not a regular file"},
        {"device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }, "not a regular file"},
        {"four bytes", [](const std::string& p) { write_file(p, tos_image(4)); },
         "shorter than the 8 bytes of its reset vectors"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(rom_file());
        c.make(rom_file());
        EXPECT_NE(rom_load(), ROM_OK);
        // Capturing begins after the load, so the expected text has to come from
        // report_rom_failure alone. That function takes no arguments and relies on what the failed
        // rom_load left behind.
        testing::internal::CaptureStderr();
        report_rom_failure();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "quillmoor: cannot load the ROM " + rom_file() + ": " + c.reason + "\n");
    }
}

TEST_F(Rom, MissingFileClearsRamAndKeepsTheBuffers) {
    ASSERT_EQ(load(tos_image(0x40000)), ROM_OK);
    uint8_t* const rom = rom_buffer;
    uint8_t* const ram = ram_buffer;
    const Bytes high = actual_high();
    mem_write_long(0x1000, 0xDEADBEEF);
    ASSERT_EQ(std::remove(rom_file().c_str()), 0);
    // A missing file still clears RAM, unlike a file that is too short, which leaves RAM as it
    // was. In both cases the ROM bytes stay and the buffers are not reallocated.
    EXPECT_EQ(rom_load(), ROM_NO_FILE);
    EXPECT_EQ(rom_buffer, rom);
    EXPECT_EQ(ram_buffer, ram);
    EXPECT_EQ(ram_base, ram);
    EXPECT_TRUE(actual_high() == high);
    EXPECT_TRUE(std::all_of(ram_buffer, ram_buffer + RAM_SIZE, [](uint8_t b) { return b == 0; }));
}

TEST_F(Rom, FailedReloadKeepsTheRomAndRamTheMachineHad) {
    ASSERT_EQ(load(tos_image(0x30000, 0x0104, 2)), ROM_OK);
    mem_write_long(0x1000, 0xDEADBEEF);
    // Straddles the end of the 1 MB of RAM: 0x0102 goes into its last word and 0x0304 into the
    // spill behind it. The copy taken below includes the spill, so a change there would show as
    // well.
    mem_write_long(0x0FFFFE, 0x01020304);
    uint8_t* const rom = rom_buffer;
    uint8_t* const ram = ram_buffer;
    const Bytes high = actual_high();
    const Bytes ram_bytes(ram_buffer, ram_buffer + RAM_SIZE + RAM_SPILL);
    const int32_t checksum = rom_checksum;

    write_file(rom_file(), tos_image(4));  // not even the reset vectors
    EXPECT_EQ(rom_load(), ROM_SHORT_READ);

    EXPECT_EQ(rom_buffer, rom);
    EXPECT_EQ(ram_buffer, ram);
    EXPECT_EQ(ram_base, ram);
    EXPECT_EQ(high_base, rom - HIGH_START);
    EXPECT_TRUE(actual_high() == high);
    EXPECT_TRUE(Bytes(ram_buffer, ram_buffer + RAM_SIZE + RAM_SPILL) == ram_bytes);
    EXPECT_EQ(rom_offset, 0x1C0000u);
    EXPECT_EQ(tos_version, 0x0104);
    EXPECT_EQ(tos_country, 2);
    EXPECT_EQ(rom_checksum, checksum);
    EXPECT_EQ(mem_read_long(0x1000), 0xDEADBEEFu);
}

// ---- patches ----

struct Change {
    uint32_t address;
    Bytes bytes;
};
const Bytes NOP2 = {0x4E, 0x71, 0x4E, 0x71};
const Bytes NOP3 = {0x4E, 0x71, 0x4E, 0x71, 0x4E, 0x71};

TEST_F(Rom, PatchRecordsApplyByVersionCountryAndExpectedLong) {
    struct Case {
        const char* name;
        uint16_t version;
        int country;
        size_t size;
        // Longs written into the image before loading so that a record finds the value it expects.
        // The pattern does not supply them, and a long that is absent or different leaves its
        // place unpatched.
        std::vector<std::pair<uint32_t, uint32_t>> placed;  // emulated address, 68000 long
        // What must differ from the unpatched image. A placed long without an entry here has to
        // survive: for 2.06 with country 0, 0xE0518E is patched but 0xE051E8 is not.
        std::vector<Change> changes;
        bool etos = false;
    };
    Bytes nop14;
    for (int i = 0; i < 14; ++i) nop14.insert(nop14.end(), {0x4E, 0x71});
    // The 1.02 rows place the same three longs and vary the country alone. Country 6 changes
    // 0xFCFEF0, country 3 changes 0xFD0030 and country 5 neither, while 0xFC0472 is patched in all
    // three.
    const std::vector<Case> cases = {
        {"1.04 record 8, country 3", 0x0104, 3, 0x30000, {{0xFC0466, 0x610000E4}}, {{0xFC0466, NOP2}}},
        {"1.04 record 8, country 0", 0x0104, 0, 0x30000, {{0xFC0466, 0x610000E4}}, {{0xFC0466, NOP2}}},
        {"1.04 with another long there", 0x0104, 0, 0x30000, {{0xFC0466, 0x610000E5}}, {}},
        {"1.04 ignores the records of 1.00 and 1.02",
         0x0104,
         0,
         0x30000,
         {{0xFC03D6, 0x610000D0}, {0xFC0472, 0x610000E4}},
         {}},
        {"1.02 country 6 takes only its own country record",
         0x0102,
         6,
         0x30000,
         {{0xFD0030, 0xD2C147F9}, {0xFCFEF0, 0xD2C147F9}, {0xFC0472, 0x610000E4}},
         {{0xFCFEF0, {0xD3, 0xC1}}, {0xFC0472, NOP2}}},
        {"1.02 country 3",
         0x0102,
         3,
         0x30000,
         {{0xFD0030, 0xD2C147F9}, {0xFCFEF0, 0xD2C147F9}, {0xFC0472, 0x610000E4}},
         {{0xFD0030, {0xD3, 0xC1}}, {0xFC0472, NOP2}}},
        {"1.02 country 5 has no country record",
         0x0102,
         5,
         0x30000,
         {{0xFD0030, 0xD2C147F9}, {0xFCFEF0, 0xD2C147F9}, {0xFC0472, 0x610000E4}},
         {{0xFC0472, NOP2}}},
        {"2.05 record 28 changes one byte", 0x0205, 4, 0x40000, {{0xE007A0, 0x631E2F3C}}, {{0xE007A0, {0x60}}}},
        {"2.05 record 24 replaces 28 bytes", 0x0205, 1, 0x40000, {{0xE000A6, 0x09D10AA9}}, {{0xE000A6, nop14}}},
        {"2.05 country 0 records 35-37",
         0x0205,
         0,
         0x40000,
         {{0xE03038, 0x31C0860E}, {0xE034A8, 0x31C0860E}, {0xE034F6, 0x31E90002}},
         {{0xE03038, NOP2}, {0xE034A8, NOP2}, {0xE034F6, NOP3}}},
        {"2.06 country 0 takes several records",
         0x0206,
         0,
         0x40000,
         {{0xE007FA, 0x2E3C0001}, {0xE0518E, 0x4E56FFF0}, {0xE051E8, 0x4E56FFF0}, {0xE05944, 0x4EB900E0}},
         {{0xE007FA, {0x60, 0x00, 0x00, 0x98}}, {0xE0518E, {0x4E, 0x75}}, {0xE05944, NOP3}}},
        {"ETOS gets no patches", 0x0104, 0, 0x30000, {{0xFC0466, 0x610000E4}}, {}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bytes image = tos_image(k.size, k.version, k.country);
        // Turns an emulated address into an offset in the file: 0xFC0466 becomes 0x466 in a 192 KB
        // image.
        for (auto [address, value] : k.placed) put_be32(image, address - image_base(k.size), value);
        if (k.etos) put_be32(image, 0x2C, 0x45544F53);
        ASSERT_EQ(load(image), ROM_OK);
        EXPECT_EQ(tos_version, k.version);
        EXPECT_EQ(tos_country, k.country);
        // Patches reach the image only, never its mirror; every other byte stays.
        Bytes expected = expected_high(image);
        // The model is built from the image with the placed longs in it, and the changes go in
        // after its mirror was made. For 0xFC0466 the offset is 0x1C0466, and the mirrored copy at
        // 0xE00466 keeps the original long.
        for (const Change& c : k.changes)
            std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + (c.address - HIGH_START));
        EXPECT_EQ(first_difference(actual_high(), expected), 0u);
    }
}

TEST_F(Rom, RecordTwentyEightKeepsTheBranchDisplacement) {
    Bytes image = tos_image(0x40000, 0x0205, 2);
    put_be32(image, 0x7A0, 0x631E2F3C);
    ASSERT_EQ(load(image), ROM_OK);
    // 0x63 is the opcode byte of BLS and 0x60 that of BRA, so the branch becomes unconditional.
    // Its displacement 0x1E must stay, or it would jump elsewhere.
    EXPECT_EQ(high_byte(0xE007A0), 0x60);
    EXPECT_EQ(high_byte(0xE007A1), 0x1E);
    EXPECT_EQ(mem_read_long(0xFC07A0), 0x631E2F3Cu) << "the mirror is not patched";
}

// ---- checksum ----

TEST(RomChecksum, WeighsEachSignedByteByItsAddressPlusOne) {
    struct Case {
        uint32_t position;
        uint8_t byte;
        int32_t sum;
    };
    // The weight of a byte is 0xE00001 plus its position, so the last one weighs 0x1000000: 0x7F
    // there gives 0x7F000000, and 0x80, taken as -128, gives INT32_MIN. 0xFF counts as -1, hence
    // the negative sum at position 1.
    const Case cases[] = {
        {0, 0x00, 0},
        {0, 0x01, 0xE00001},
        {1, 0xFF, -0xE00002},
        {0x10, 0x02, 2 * 0xE00011},
        {0x1FFFFF, 0x7F, 0x7F000000},
        {0x1FFFFF, 0x80, INT32_MIN},  // wraps in 32 bits
    };
    Bytes buffer(HIGH_SIZE + HIGH_PAD);
    for (const Case& k : cases) {
        std::fill(buffer.begin(), buffer.end(), 0);
        buffer[k.position] = k.byte;
        EXPECT_EQ(rom_compute_checksum(buffer.data()), k.sum) << k.position << " " << int{k.byte};
    }
    // With every byte at -1 the sum runs far beyond 32 bits, which tests the wrap-around. The pad
    // is filled too, so a checksum that ran on past HIGH_SIZE would differ from the model.
    std::fill(buffer.begin(), buffer.end(), 0xFF);
    EXPECT_EQ(rom_compute_checksum(buffer.data()), checksum_model(buffer.data()));
}

TEST_F(Rom, LoadTakesTheChecksumOfTheWholeHighBuffer) {
    ASSERT_EQ(load(tos_image(0x30000, 0x0104, 0)), ROM_OK);
    EXPECT_EQ(rom_checksum, checksum_model(rom_buffer));
    // Guards against both sides agreeing merely because nothing was summed.
    EXPECT_NE(rom_checksum, 0);
}

// ---- reset check ----

TEST_F(Rom, ResetCheckWithAnIntactRomOnlyResetsMemory) {
    const Bytes first = tos_image(0x40000, 0x0999, 3);
    ASSERT_EQ(load(first), ROM_OK);
    uint8_t* const rom = rom_buffer;
    // A different image on disk reveals an unwanted reload: the version would turn into 0x0104 and
    // the high buffer would no longer match the first image.
    write_file(rom_file(), tos_image(0x30000, 0x0104, 0));  // must not be read
    mem_write_long(0x2000, 0x12345678);
    // Values a reset does not produce, so the 5 and 2 checked below must come from
    // rom_reset_check. The 2 follows from country 3.
    mmu_config = 0, sync_mode = 9;
    rom_reset_check();
    EXPECT_EQ(rom_buffer, rom);
    EXPECT_EQ(first_difference(actual_high(), expected_high(first)), 0u);
    EXPECT_EQ(tos_version, 0x0999);
    EXPECT_EQ(mem_read_long(0x2000), 0u);
    EXPECT_EQ(mem_read_long(0x420), 0x752019F3u);
    EXPECT_EQ(mmu_config, 5);
    EXPECT_EQ(sync_mode, 2);
}

TEST_F(Rom, ResetCheckReloadsAChangedRom) {
    ASSERT_EQ(load(tos_image(0x40000, 0x0999, 3)), ROM_OK);
    const Bytes second = tos_image(0x30000, 0x0888, 0);
    write_file(rom_file(), second);
    // Flipping one bit shifts the checksum by 0x40 times the weight 0xE01235, so it no longer
    // matches rom_checksum and the file is read again.
    rom_buffer[0x1234] ^= 0x40;
    rom_reset_check();
    EXPECT_EQ(tos_version, 0x0888);
    EXPECT_EQ(first_difference(actual_high(), expected_high(second)), 0u);
    EXPECT_EQ(rom_checksum, checksum_model(rom_buffer));
    EXPECT_EQ(sync_mode, 0);
}

TEST_F(Rom, ResetCheckGoesOnWithTheOldRomWhenTheReloadFails) {
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder named rom" : "no file");
        // Starts the second round from a fresh machine; the folder on disk remains the same one.
        SetUp();
        ASSERT_EQ(load(tos_image(0x40000, 0x0999, 3)), ROM_OK);
        uint8_t* const rom = rom_buffer;
        uint8_t* const ram = ram_buffer;
        ASSERT_EQ(std::remove(rom_file().c_str()), 0);
        if (folder) {
            ASSERT_EQ(mkdir(rom_file().c_str(), 0755), 0);
        }
        rom_buffer[0x1234] ^= 0x40;
        mem_write_long(0x2000, 0x12345678);
        // The reload fails, yet memory is still reset: RAM is cleared, the system variables are
        // preset and the vectors are copied to address 0 from the ROM already in the buffer.
        rom_reset_check();
        EXPECT_EQ(rom_buffer, rom);
        EXPECT_EQ(ram_buffer, ram);
        EXPECT_EQ(ram_base, ram);
        EXPECT_EQ(mem_read_long(0x2000), 0u);
        EXPECT_EQ(mem_read_long(0x420), 0x752019F3u);
        EXPECT_EQ(mem_read_long(0), mem_read_long(HIGH_START)) << "the reset vectors are back";
        rmdir(rom_file().c_str());
    }
}

// ---- memory reset ----

TEST_F(Rom, MemResetClearsRamAndPresetsTheSystemVariables) {
    Bytes image = tos_image(0x30000, 0x0999, 1);
    put_be32(image, 0, 0x00008000);
    put_be32(image, 4, 0x00FC0020);
    ASSERT_EQ(load(image), ROM_OK);
    // Dirties one long in every 4 KB, from 0x800 up to 0xFF800, after the load has already cleared
    // RAM once. Without this the explicit mem_reset would have little to clear.
    for (uint32_t a = 0x800; a < RAM_SIZE; a += 0x1000) mem_write_long(a, 0xA5A5A5A5);
    mem_write_long(0x0FFFFE, 0x0000BEEF);  // its low word lands in the spill
    mmu_config = 0;
    mem_reset();

    struct Var {
        uint32_t address;
        int size;
        uint32_t value;
    };
    // The long at 0x42E is the RAM size, 1 MB, and the one at 0x436 lies 32 KB below it.
    const Var vars[] = {
        {0x000, 4, 0x00008000}, {0x004, 4, 0x00FC0020},  // the image's reset vectors
        {0x420, 4, 0x752019F3}, {0x424, 1, 5},          {0x42E, 4, 0x00100000}, {0x436, 4, 0x000F8000},
        {0x43A, 4, 0x237698AA}, {0x4A6, 2, 2},          {0x4C2, 4, 0x00000003}, {0x51A, 4, 0x5555AAAA},
    };
    Bytes expected(RAM_SIZE);
    for (const Var& v : vars) {
        switch (v.size) {
            case 1: EXPECT_EQ(mem_read_byte(v.address), v.value) << std::hex << v.address; break;
            case 2: EXPECT_EQ(mem_read_word(v.address), v.value) << std::hex << v.address; break;
            case 4: EXPECT_EQ(mem_read_long(v.address), v.value) << std::hex << v.address; break;
        }
        // Lays the value out high byte first and swaps each position into host order. For
        // 0x752019F3 at 0x420, the byte 0x75 goes to index 0x421 and 0x20 to index 0x420.
        for (int i = 0; i < v.size; ++i)
            expected[(v.address + static_cast<uint32_t>(i)) ^ 1] = static_cast<uint8_t>(v.value >> (8 * (v.size - 1 - i)));
    }
    EXPECT_TRUE(Bytes(ram_buffer, ram_buffer + RAM_SIZE) == expected) << "everything else is cleared";
    EXPECT_EQ(host_load16(ram_buffer + RAM_SIZE), 0xBEEFu) << "the spill bytes are left alone";
    EXPECT_EQ(ram_base, ram_buffer);
    EXPECT_EQ(mmu_config, 5);
}

TEST_F(Rom, CountryZeroStartsAtSixtyHertz) {
    struct Case {
        uint16_t config_word;
        int16_t country;
        uint8_t sync;
    };
    // The country is the word shifted right by one, so 0x0002 and 0x0003 both give 1 and 0x000E
    // gives 7. Country 0 leaves sync_mode at 0, the others here set it to 2.
    const Case cases[] = {{0x0000, 0, 0}, {0x0001, 0, 0}, {0x0002, 1, 2}, {0x0003, 1, 2}, {0x000E, 7, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.config_word);
        Bytes image = tos_image(0x40000);
        put_be16(image, 0x1C, k.config_word);
        ASSERT_EQ(load(image), ROM_OK);
        EXPECT_EQ(tos_country, k.country);
        EXPECT_EQ(sync_mode, k.sync);
    }
}

// The slot folder lasts for the whole process, so it is not made inside this test's folder.
TEST_F(Rom, MemResetDeletesTheSaveStateSlots) {
    empty_slot_dir();
    char path[PATH_CAPACITY];
    std::vector<std::string> slots;
    for (int slot = 0; slot < 4; ++slot) {
        ASSERT_TRUE(state_slot_path(slot, path));
        slots.emplace_back(path);
        write_file(path, {1, 2, 3});
        // Makes sure the slot is really there, or its absence after the load would prove nothing.
        ASSERT_EQ(access(path, F_OK), 0) << path;
    }
    ASSERT_EQ(load(tos_image(0x40000)), ROM_OK);  // loading resets memory
    for (const std::string& slot : slots) EXPECT_NE(access(slot.c_str(), F_OK), 0) << slot;
    // The load has removed the files, so they are written again to see that a direct mem_reset
    // deletes them too.
    for (int slot = 0; slot < 4; ++slot) write_file(slots[static_cast<size_t>(slot)], {1});
    ASSERT_EQ(access(slots[0].c_str(), F_OK), 0);
    mem_reset();
    for (const std::string& slot : slots) EXPECT_NE(access(slot.c_str(), F_OK), 0) << slot;
}

// ---- an assembled ROM ----

TEST_F(Rom, CpuResetTakesTheVectorsOfAnAssembledRom) {
    const Bytes image = load_program("reset_rom");
    // Two vectors of 4 bytes and the 4-byte instruction at 0xFC0008 that the last check fetches.
    ASSERT_GE(image.size(), 12u);
    ASSERT_EQ(load(image), ROM_OK);
    EXPECT_EQ(rom_offset, 0x1C0000u);
    // Puts the CPU in user mode with a known stack pointer. The reset enters supervisor mode, so
    // 0x3000 must move to saved_usp before a[7] takes the long at the start of the ROM.
    cpu.s = 0;
    cpu.a[7] = 0x3000;
    cpu_reset();
    EXPECT_EQ(cpu.a[7], be32(image, 0));
    EXPECT_EQ(cpu.pc, be32(image, 4));
    // The checks against the image show that the vectors were used; these constants also pin down
    // what the assembled program contains.
    EXPECT_EQ(cpu.a[7], 0x0007FFF0u);
    EXPECT_EQ(cpu.pc, 0x00FC0008u);
    EXPECT_EQ(cpu.saved_usp, 0x3000u);
    EXPECT_EQ(mem_fetch_long(cpu.pc), 0x46FC2700u) << "MOVE #$2700,SR at the entry point";
}

}  // namespace

/*
 * Loads the ROM image into a buffer that stands for the address space from 0xE00000 up, patches it
 * and puts RAM into its start-up state. A load reads the file in 68000 byte order, swaps it to
 * host order, mirrors part of it, and only then replaces the global buffers. Patching comes next,
 * because it also sets the country that the memory reset uses, and the checksum is taken last so
 * that it covers the patched bytes. A later reset compares that checksum to choose between
 * clearing RAM and loading the file again.
 */
#include "core/rom.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/fileio.h"
#include "core/io.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/savestate.h"

// Empty until first needed; resolved_rom_path then fills it in and later loads reuse it.
char rom_path[4096];
uint8_t* rom_buffer;
uint8_t* ram_buffer;
uint32_t rom_offset;
int32_t rom_checksum;
uint16_t tos_version;
int16_t tos_country;

// Replacement bytes in 68000 order: BRA.W +0x98, BRA opcode byte, RTS, ADDA.L D1,A1, 14 NOPs.
static const uint8_t patch_bytes[] = {
    0x60, 0x00, 0x00, 0x98, 0x60, 0x4E, 0x75, 0xD3, 0xC1, 0x4E, 0x71, 0x4E, 0x71, 0x4E, 0x71, 0x4E, 0x71,
    0x4E, 0x71, 0x4E, 0x71, 0x4E, 0x71, 0x4E, 0x71, 0x4E, 0x71, 0x4E, 0x71, 0x4E, 0x71, 0x4E, 0x71, 0x4E,
    0x71, 0x4E, 0x71,
};
static_assert(sizeof patch_bytes == 9 + 28);
static constexpr const uint8_t* BRA_W = patch_bytes + 0;
// Replaces just the opcode byte and keeps the displacement: 0x631E becomes 0x601E, the same jump
// made unconditional.
static constexpr const uint8_t* BRA_B = patch_bytes + 4;
static constexpr const uint8_t* RTS = patch_bytes + 5;
static constexpr const uint8_t* ADDA_L = patch_bytes + 7;
static constexpr const uint8_t* NOPS = patch_bytes + 9;

// A record applies when version and country match and the long at its address equals the expected
// one, whatever its length. Addresses must be even, as that long is read as two words. The record
// with version 0 ends the walk in rom_patch.
const PatchRecord patch_table[PATCH_COUNT + 1] = {
    {0x0100, -1, 0xFC03D6, 0x610000D0, 4, NOPS},
    {0x0102, -1, 0xFC0472, 0x610000E4, 4, NOPS},
    {0x0102, 0, 0xFD0030, 0xD2C147F9, 2, ADDA_L},
    {0x0102, 1, 0xFD008A, 0xD2C147F9, 2, ADDA_L},
    {0x0102, 2, 0xFD00A8, 0xD2C147F9, 2, ADDA_L},
    {0x0102, 3, 0xFD0030, 0xD2C147F9, 2, ADDA_L},
    {0x0102, 6, 0xFCFEF0, 0xD2C147F9, 2, ADDA_L},
    {0x0102, 8, 0xFCFEFE, 0xD2C147F9, 2, ADDA_L},
    {0x0104, -1, 0xFC0466, 0x610000E4, 4, NOPS},
    {0x0205, -1, 0xE006AE, 0x610000E4, 4, NOPS},
    {0x0205, 0, 0xE0468C, 0x4E56FFF0, 2, RTS},
    {0x0205, 1, 0xE046E6, 0x4E56FFF0, 2, RTS},
    {0x0205, 2, 0xE04704, 0x4E56FFF0, 2, RTS},
    {0x0205, 4, 0xE04712, 0x4E56FFF0, 2, RTS},
    {0x0205, 5, 0xE046F4, 0x4E56FFF0, 2, RTS},
    {0x0205, 6, 0xE04704, 0x4E56FFF0, 2, RTS},
    {0x0205, 0, 0xE04CA0, 0x4EB900E0, 6, NOPS},
    {0x0205, 1, 0xE04CFA, 0x4EB900E0, 6, NOPS},
    {0x0205, 2, 0xE04D18, 0x4EB900E0, 6, NOPS},
    {0x0205, 4, 0xE04D26, 0x4EB900E0, 6, NOPS},
    {0x0205, 5, 0xE04D08, 0x4EB900E0, 6, NOPS},
    {0x0205, 6, 0xE04D18, 0x4EB900E0, 6, NOPS},
    {0x0205, -1, 0xE00096, 0x42788900, 4, NOPS},
    {0x0205, -1, 0xE0009E, 0x31D88924, 4, NOPS},
    {0x0205, -1, 0xE000A6, 0x09D10AA9, 28, NOPS},
    {0x0205, -1, 0xE003A0, 0x30389200, 4, NOPS},
    {0x0205, -1, 0xE004EA, 0x61000CBC, 4, NOPS},
    {0x0205, -1, 0xE00508, 0x61000C9E, 4, NOPS},
    {0x0205, -1, 0xE007A0, 0x631E2F3C, 1, BRA_B},
    {0x0205, -1, 0xE00928, 0x10388901, 4, NOPS},
    {0x0205, -1, 0xE00944, 0xB0388901, 4, NOPS},
    {0x0205, -1, 0xE00950, 0x67024601, 1, BRA_B},
    {0x0205, -1, 0xE00968, 0x61000722, 4, NOPS},
    {0x0205, -1, 0xE00CF2, 0x1038820D, 4, NOPS},
    {0x0205, -1, 0xE00E00, 0x1038820D, 4, NOPS},
    {0x0205, 0, 0xE03038, 0x31C0860E, 4, NOPS},
    {0x0205, 0, 0xE034A8, 0x31C0860E, 4, NOPS},
    {0x0205, 0, 0xE034F6, 0x31E90002, 6, NOPS},
    {0x0206, -1, 0xE007FA, 0x2E3C0001, 4, BRA_W},
    {0x0206, 0, 0xE0518E, 0x4E56FFF0, 2, RTS},
    {0x0206, 1, 0xE051E8, 0x4E56FFF0, 2, RTS},
    {0x0206, 2, 0xE05206, 0x4E56FFF0, 2, RTS},
    {0x0206, 6, 0xE05206, 0x4E56FFF0, 2, RTS},
    {0x0206, 8, 0xE05214, 0x4E56FFF0, 2, RTS},
    {0x0206, 0, 0xE05944, 0x4EB900E0, 6, NOPS},
    {0x0206, 1, 0xE0599E, 0x4EB900E0, 6, NOPS},
    {0x0206, 2, 0xE059BC, 0x4EB900E0, 6, NOPS},
    {0x0206, 6, 0xE059BC, 0x4EB900E0, 6, NOPS},
    {0x0206, 8, 0xE059CA, 0x4EB900E0, 6, NOPS},
    {0, 0, 0, 0, 0, nullptr},
};

constexpr size_t RAM_ALLOC = RAM_SIZE + RAM_SPILL;
constexpr size_t ROM_ALLOC = HIGH_SIZE + HIGH_PAD;

static const char* resolved_rom_path() {
    if (!rom_path[0] && !startup_path("rom", rom_path)) std::snprintf(rom_path, sizeof rom_path, "./rom");
    return rom_path;
}

// Words of a buffer in host order (image and emulated layouts).
static uint16_t word_at(const uint8_t* p) { return host_load16(p); }
static uint32_t long_at(const uint8_t* p) { return uint32_t{word_at(p)} << 16 | word_at(p + 2); }

// Weights each signed byte by its address plus one, so that two different bytes changing places
// alter the sum, which a plain total would miss. Unsigned arithmetic lets it wrap modulo 2^32. The
// pad bytes are not included.
int32_t rom_compute_checksum(const uint8_t* buffer) {
    uint32_t sum = 0;
    for (uint32_t p = 0; p < HIGH_SIZE; ++p)
        sum += (HIGH_START + 1 + p) * static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(buffer[p])));
    return static_cast<int32_t>(sum);
}

// The whole high buffer as NOPs, for the part a short image leaves.
static void fill_with_nops(uint8_t* buffer) {
    // Written high byte first, like the file: rom_load swaps the filler and the image together
    // afterwards.
    for (size_t p = 0; p < HIGH_SIZE; p += 2) {
        buffer[p] = 0x4E;
        buffer[p + 1] = 0x71;
    }
}

// Why the last load that failed did, in words, for report_rom_failure.
static const char* rom_failure_reason = "";

static int fail_load(int result, const char* reason) {
    rom_failure_reason = reason;
    return result;
}

// Reads the image into a fresh high buffer; returns ROM_OK or ROM_SHORT_READ.
static int read_image(FILE* f, uint8_t* buffer, uint32_t* offset) {
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) return fail_load(ROM_SHORT_READ, std::strerror(errno));
    size_t length = static_cast<size_t>(size);
    // mem_reset copies these 8 bytes to the bottom of RAM.
    if (length < 8) return fail_load(ROM_SHORT_READ, "shorter than the 8 bytes of its reset vectors");
    if (length > HIGH_SIZE) {
        length = HIGH_SIZE;
        *offset = 0;
    } else if (length <= 0x30000) {
        *offset = 0x1C0000;
    } else {
        *offset = 0;
    }
    fill_with_nops(buffer);
    if (length > HIGH_SIZE - *offset) length = HIGH_SIZE - *offset;
    if (std::fread(buffer + *offset, 1, length, f) != length)
        return fail_load(ROM_SHORT_READ, std::ferror(f) ? std::strerror(errno) : "the file ended early");
    return ROM_OK;
}

int rom_load() {
    FILE* f = open_regular_file(resolved_rom_path());  // a pipe or folder is no ROM
    if (!f) {
        // Saved at once, since a later library call may overwrite errno.
        const int saved = errno;
        if (ram_buffer) std::memset(ram_buffer, 0, RAM_SIZE);
        return fail_load(ROM_NO_FILE, file_error_text(saved));
    }
    // Load into new buffers and only swap them in on success, so that a failed
    // reload keeps the machine's ROM and RAM intact.
    uint8_t* new_rom = static_cast<uint8_t*>(std::calloc(ROM_ALLOC, 1));
    uint8_t* new_ram = static_cast<uint8_t*>(std::calloc(RAM_ALLOC, 1));
    uint32_t offset = 0;
    int result = new_rom && new_ram ? read_image(f, new_rom, &offset)
                                    : fail_load(ROM_SHORT_READ, std::strerror(ENOMEM));
    std::fclose(f);
    if (result != ROM_OK) {
        // Freeing null does nothing, so this also serves when just one allocation succeeded.
        std::free(new_rom);
        std::free(new_ram);
        return result;
    }
    // Turns 68000 byte order into little-endian host words: 4E 71 becomes 71 4E. From here on the
    // byte for offset p is at p ^ 1.
    for (size_t p = 0; p < HIGH_SIZE; p += 2) std::swap(new_rom[p], new_rom[p + 1]);
    // Makes the first 256 KB of the image visible at both 0xE00000 and 0xFC0000, whichever it was
    // loaded at. The patches come later and change only the copy their address names.
    if (offset == 0x1C0000)
        std::memcpy(new_rom, new_rom + 0x1C0000, 0x40000);
    else
        std::memcpy(new_rom + 0x1C0000, new_rom, 0x40000);

    std::free(rom_buffer);
    std::free(ram_buffer);
    rom_buffer = new_rom;
    ram_buffer = new_ram;
    rom_offset = offset;
    high_base = rom_buffer - HIGH_START;
    // Needs rom_buffer already swapped in, because it writes through that global, and must precede
    // mem_reset, which reads tos_country.
    rom_patch(rom_buffer + rom_offset);
    mem_reset();
    rom_checksum = rom_compute_checksum(rom_buffer);
    return ROM_OK;
}

void report_rom_failure() {
    std::fprintf(stderr, "quillmoor: cannot load the ROM %s: %s\n", resolved_rom_path(), rom_failure_reason);
}

void rom_reset_check() {
    // An unchanged ROM needs only a memory reset; a missing or altered one is loaded again, and a
    // successful rom_load resets memory itself.
    if (rom_buffer && rom_compute_checksum(rom_buffer) == rom_checksum) {
        mem_reset();
    } else if (rom_load() != ROM_OK) {
        report_rom_failure();
        if (ram_buffer) mem_reset();  // go on with the ROM and RAM we had
    }
}

// Stores directly, not over the bus, where the low-memory protection could refuse these addresses.
static void ram_write_long(uint32_t address, uint32_t value) {
    host_store32(ram_base + address, value);
}

void mem_reset() {
    ram_base = ram_buffer;
    std::memset(ram_buffer, 0, RAM_SIZE);
    delete_state_files();
    // Both buffers hold host-order words, so the reset vectors can be copied as they are.
    std::memcpy(ram_buffer, rom_buffer + rom_offset, 8);
    ram_write_long(0x420, 0x752019F3);
    ram_base[0x424 ^ 1] = 5;
    ram_write_long(0x42E, 0x00100000);
    ram_write_long(0x436, 0x000F8000);
    ram_write_long(0x43A, 0x237698AA);
    host_store16(ram_base + 0x4A6, 2);
    ram_write_long(0x4C2, 0x00000003);
    ram_write_long(0x51A, 0x5555AAAA);
    mmu_config = 5;
    sync_mode = tos_country == 0 ? 0 : 2;
}

void rom_patch(uint8_t* image_start) {
    // The lowest bit is not part of the country: a word of 0x0007 gives country 3.
    tos_country = static_cast<int16_t>(word_at(image_start + 0x1C) >> 1);
    tos_version = word_at(image_start + 2);
    // Such an image gets no patches, but its version and country are already recorded.
    if (long_at(image_start + 0x2C) == 0x45544F53) return;  // "ETOS"
    for (const PatchRecord* r = patch_table; r->version != 0; ++r) {
        if (r->version != tos_version || (r->country != -1 && r->country != tos_country)) continue;
        uint32_t at = r->address - HIGH_START;
        if (at + 4 > HIGH_SIZE || long_at(rom_buffer + at) != r->expected) continue;
        // Patch bytes are in 68000 order, hence the ^ 1: for RTS at 0xE0518E, 0x4E goes to offset
        // 0x518F and 0x75 to 0x518E.
        for (uint32_t k = 0; k < r->length; ++k) rom_buffer[(at + k) ^ 1] = r->bytes[k];
    }
}

void mem_free() {
    std::free(ram_buffer);
    std::free(rom_buffer);
    // Null tells rom_load and rom_reset_check that nothing is loaded, and makes a second call
    // harmless.
    ram_buffer = nullptr;
    rom_buffer = nullptr;
}

// ROM loading, memory reset and the patches for known TOS versions.
#pragma once
#include <cstdint>

struct PatchRecord {
    uint16_t version;
    int16_t country;  // -1: every country
    uint32_t address;
    uint32_t expected;
    uint32_t length;
    const uint8_t* bytes;
};

constexpr int PATCH_COUNT = 49;
extern const PatchRecord patch_table[PATCH_COUNT + 1];

extern char rom_path[4096];
extern uint8_t* rom_buffer;  // HIGH_SIZE + HIGH_PAD bytes
extern uint8_t* ram_buffer;  // RAM_SIZE + RAM_SPILL bytes
extern uint32_t rom_offset;
extern int32_t rom_checksum;
extern uint16_t tos_version;
extern int16_t tos_country;

enum : int { ROM_OK = 0, ROM_NO_FILE = 1, ROM_SHORT_READ = 2 };

int rom_load();
// One line on standard error: the ROM's path and why the last load that
// failed did.
void report_rom_failure();
void rom_reset_check();
void mem_reset();
void rom_patch(uint8_t* image_start);
void mem_free();
int32_t rom_compute_checksum(const uint8_t* buffer);

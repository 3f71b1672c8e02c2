// The bus: every operand access and instruction-stream fetch of the emulated 68000.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/rom.h"

constexpr uint32_t RAM_SIZE = 0x100000;
constexpr uint32_t RAM_SPILL = 16;             // bytes after RAM that take end-of-RAM spills
constexpr uint32_t HIGH_START = 0xE00000;
constexpr uint32_t HIGH_SIZE = 0x200000;
constexpr uint32_t HIGH_PAD = 8;               // keeps fetches at the top inside the buffer
constexpr uint32_t IO_START = 0xFF8000;

extern uint8_t* ram_base;
extern uint8_t* high_base;  // rom_buffer - 0xE00000; the bus indexes rom_buffer directly

// Emulated memory holds 68000 words in host order; these load and store them
// without unaligned or type-punned host accesses.
inline uint16_t host_load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void host_store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// The whole bus, every address: ROM, I/O, the empty area, odd addresses and
// the protected low RAM included. The mem_* functions below call these for
// whatever their inline RAM (and instruction-stream ROM) paths do not take;
// kept out of line, so that the inline paths stay short.
#define QM_BUS_SLOW [[gnu::noinline]]
QM_BUS_SLOW uint32_t mem_read_byte_slow(uint32_t address);
QM_BUS_SLOW uint32_t mem_read_word_slow(uint32_t address);
QM_BUS_SLOW uint32_t mem_read_long_slow(uint32_t address);
QM_BUS_SLOW void mem_write_byte_slow(uint32_t address, uint32_t value);
QM_BUS_SLOW void mem_write_word_slow(uint32_t address, uint32_t value);
QM_BUS_SLOW void mem_write_long_slow(uint32_t address, uint32_t value);
QM_BUS_SLOW uint32_t mem_fetch_word_slow(uint32_t address);
QM_BUS_SLOW uint32_t mem_fetch_long_slow(uint32_t address);

void mem_write_movep_word(uint32_t address, uint32_t value);
void mem_write_movep_long(uint32_t address, uint32_t value);
uint32_t mem_peek_byte(uint32_t address);

// ---- The common cases inline: RAM, and instruction-stream reads from ROM ----
// Forced inline: in the big handler files the compiler otherwise calls out-of-line
// copies, which cost a call and saved registers in the handler around each access.
#define QM_BUS_INLINE inline __attribute__((always_inline))
constexpr uint32_t ADDRESS_MASK = 0xFFFFFF;
constexpr uint32_t UNPROTECTED_START = 0x800;  // below it, user-mode writes (and some others) fault

// An even address inside RAM (taken modulo 2^24): one test of the address bits.
inline bool even_in_ram(uint32_t address) { return (address & ((ADDRESS_MASK & ~(RAM_SIZE - 1)) | 1)) == 0; }
// An address (modulo 2^24) in RAM above the protected area, where every write goes through.
inline bool writable_ram(uint32_t a24) { return a24 - UNPROTECTED_START < RAM_SIZE - UNPROTECTED_START; }
// The same for an even address, in one comparison: rotating an odd offset
// puts its low bit at the top, past the limit.
inline bool even_writable_ram(uint32_t a24) {
    return std::rotr(a24 - UNPROTECTED_START, 1) < (RAM_SIZE - UNPROTECTED_START) / 2;
}

// An even address (modulo 2^24) in the ROM and cartridge area of the high
// buffer, below the I/O area.
inline bool even_in_rom(uint32_t a24) { return std::rotr(a24 - HIGH_START, 1) < (IO_START - HIGH_START) / 2; }

inline uint32_t sext_word(uint16_t v) { return static_cast<uint32_t>(static_cast<int16_t>(v)); }
// A 68000 long: its high word first, each word in host order; one host load
// or store and a rotation.
inline uint32_t host_load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v << 16 | v >> 16;
}
inline void host_store32(uint8_t* p, uint32_t v) {
    v = v << 16 | v >> 16;
    std::memcpy(p, &v, 4);
}

QM_BUS_INLINE uint32_t mem_read_byte(uint32_t address) {
    const uint32_t a = address & ADDRESS_MASK;
    if (a < RAM_SIZE) [[likely]]
        return ram_base[a ^ 1];
    if (a - HIGH_START < IO_START - HIGH_START)
        return rom_buffer[(a - HIGH_START) ^ 1];
    return mem_read_byte_slow(address);
}
QM_BUS_INLINE uint32_t mem_read_word(uint32_t address) {
    if (even_in_ram(address)) [[likely]]
        return sext_word(host_load16(ram_base + (address & ADDRESS_MASK)));
    if (even_in_rom(address & ADDRESS_MASK))  // tables and strings in ROM
        return sext_word(host_load16(rom_buffer + ((address & ADDRESS_MASK) - HIGH_START)));
    return mem_read_word_slow(address);
}
QM_BUS_INLINE uint32_t mem_read_long(uint32_t address) {
    if (even_in_ram(address)) [[likely]]
        return host_load32(ram_base + (address & ADDRESS_MASK));  // at 0x0FFFFE the low word is a spill word
    if (even_in_rom(address & ADDRESS_MASK))  // the pad after the buffer takes a read at its very end
        return host_load32(rom_buffer + ((address & ADDRESS_MASK) - HIGH_START));
    return mem_read_long_slow(address);
}

QM_BUS_INLINE void mem_write_byte(uint32_t address, uint32_t value) {
    const uint32_t a = address & ADDRESS_MASK;
    if (writable_ram(a)) [[likely]]
        ram_base[a ^ 1] = static_cast<uint8_t>(value);
    else
        mem_write_byte_slow(address, value);
}
QM_BUS_INLINE void mem_write_word(uint32_t address, uint32_t value) {
    const uint32_t a = address & ADDRESS_MASK;
    if (even_writable_ram(a)) [[likely]]
        host_store16(ram_base + a, static_cast<uint16_t>(value));
    else
        mem_write_word_slow(address, value);
}
QM_BUS_INLINE void mem_write_long(uint32_t address, uint32_t value) {
    const uint32_t a = address & ADDRESS_MASK;
    if (even_writable_ram(a)) [[likely]] {
        host_store32(ram_base + a, value);  // at 0x0FFFFE: the low word goes to the spill bytes
    } else {
        mem_write_long_slow(address, value);
    }
}

// An even instruction-stream address in RAM or the high buffer (not the
// empty area between): one test of the bit and one of the range.
QM_BUS_INLINE bool even_fetchable(uint32_t a24) { return !(a24 & 1) && a24 - RAM_SIZE >= HIGH_START - RAM_SIZE; }
// Its host address, chosen without a branch. Reads may reach the spill bytes
// after RAM and the pad after the high buffer, never past them.
QM_BUS_INLINE const uint8_t* fetch_host_ptr(uint32_t a24) {
    const uintptr_t ram_at = reinterpret_cast<uintptr_t>(ram_base);
    const uintptr_t high_at = reinterpret_cast<uintptr_t>(rom_buffer) - HIGH_START;
    return reinterpret_cast<const uint8_t*>((a24 < RAM_SIZE ? ram_at : high_at) + a24);
}
QM_BUS_INLINE uint32_t mem_fetch_word(uint32_t address) {
    const uint32_t a = address & ADDRESS_MASK;
    if (even_fetchable(a)) [[likely]]
        return sext_word(host_load16(fetch_host_ptr(a)));
    return mem_fetch_word_slow(address);
}
QM_BUS_INLINE uint32_t mem_fetch_long(uint32_t address) {
    const uint32_t a = address & ADDRESS_MASK;
    if (even_fetchable(a)) [[likely]]
        return host_load32(fetch_host_ptr(a));
    return mem_fetch_long_slow(address);
}

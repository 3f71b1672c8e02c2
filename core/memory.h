// The bus: every operand access and instruction-stream fetch of the emulated 68000.
#pragma once
#include <cstdint>
#include <cstring>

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

uint32_t mem_read_byte(uint32_t address);
uint32_t mem_read_word(uint32_t address);
uint32_t mem_read_long(uint32_t address);
void mem_write_byte(uint32_t address, uint32_t value);
void mem_write_word(uint32_t address, uint32_t value);
void mem_write_long(uint32_t address, uint32_t value);
uint32_t mem_fetch_word(uint32_t address);
uint32_t mem_fetch_long(uint32_t address);
void mem_write_movep_word(uint32_t address, uint32_t value);
void mem_write_movep_long(uint32_t address, uint32_t value);
uint32_t mem_peek_byte(uint32_t address);

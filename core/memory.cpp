#include "core/memory.h"

#include "core/cpu.h"
#include "core/io.h"
#include "core/rom.h"

uint8_t* ram_base;
uint8_t* high_base;

// Needs a >= HIGH_START, or the unsigned offset wraps; 0xFC0000 gives offset 0x1C0000.
static inline uint8_t* high_ptr(uint32_t a) { return rom_buffer + (a - HIGH_START); }

uint32_t mem_read_byte_slow(uint32_t address) {
    uint32_t a = address & 0xFFFFFF;
    if (a < RAM_SIZE) return ram_base[a ^ 1];
    if (a < HIGH_START) return 0xFF;
    if (a < IO_START) return *high_ptr(a ^ 1);
    return static_cast<uint32_t>(io_read_byte(a)) & 0xFF;
}

uint32_t mem_read_word_slow(uint32_t address) {
    uint32_t a = address & 0xFFFFFF;
    if (a & 1) {
        cpu_access_error(VECTOR_ADDRESS_ERROR, a, 1);
        return 0xFFFFFFFF;
    }
    // Words come back sign-extended, so 0x8000 returns 0xFFFF8000 and the empty area's 0xFFFF
    // returns all ones.
    if (a < RAM_SIZE) return static_cast<uint32_t>(static_cast<int16_t>(host_load16(ram_base + a)));
    if (a < HIGH_START) return 0xFFFFFFFF;
    if (a < IO_START) return static_cast<uint32_t>(static_cast<int16_t>(host_load16(high_ptr(a))));
    return static_cast<uint32_t>(static_cast<int16_t>(io_read_word(a)));
}

uint32_t mem_read_long_slow(uint32_t address) {
    uint32_t a = address & 0xFFFFFF;
    if (a & 1) {
        cpu_access_error(VECTOR_ADDRESS_ERROR, a, 1);
        return 0xFFFFFFFF;
    }
    if (a < RAM_SIZE) return host_load32(ram_base + a);
    if (a < HIGH_START) return 0xFFFFFFFF;
    if (a < IO_START) return host_load32(high_ptr(a));
    return io_read_long(a);
}

// Low-memory protection for word and long writes; true when the write is refused.
static inline bool word_write_refused(uint32_t a) {
    if (a < 0x800 && (cpu.s == 0 || a < 8)) {
        cpu_access_error(VECTOR_BUS_ERROR, a, 0);
        return true;
    }
    return false;
}

void mem_write_byte_slow(uint32_t address, uint32_t value) {
    uint32_t a = address & 0xFFFFFF;
    if (a >= RAM_SIZE) {
        if (a >= IO_START) io_write_byte(a, value & 0xFF);
        return;
    }
    if (a < 0x800 && cpu.s == 0) {
        cpu_access_error(VECTOR_BUS_ERROR, a, 0);
        return;
    }
    ram_base[a ^ 1] = static_cast<uint8_t>(value);
}

void mem_write_word_slow(uint32_t address, uint32_t value) {
    uint32_t a = address & 0xFFFFFF;
    // Oddness is tested before region and protection, so an odd address below 0x800 gives an
    // address error.
    if (a & 1) {
        cpu_access_error(VECTOR_ADDRESS_ERROR, a, 0);
        return;
    }
    if (a >= RAM_SIZE) {
        if (a >= IO_START) io_write_word(a, value & 0xFFFF);
        return;
    }
    if (word_write_refused(a)) return;
    host_store16(ram_base + a, static_cast<uint16_t>(value));
}

void mem_write_long_slow(uint32_t address, uint32_t value) {
    uint32_t a = address & 0xFFFFFF;
    if (a & 1) {
        cpu_access_error(VECTOR_ADDRESS_ERROR, a, 0);
        return;
    }
    if (a >= RAM_SIZE) {
        if (a >= IO_START) io_write_long(a, value);
        return;
    }
    if (word_write_refused(a)) return;
    host_store32(ram_base + a, value);  // at 0x0FFFFE: the low word goes to the spill bytes
}

// Host pointer for an instruction-stream address, or null for the empty area.
// RAM reads may reach the spill bytes and high reads the pad bytes, never past them.
static inline const uint8_t* fetch_ptr(uint32_t a) {
    if (a < RAM_SIZE) return ram_base + a;
    if (a < HIGH_START) return nullptr;
    return high_ptr(a);
}

static inline uint32_t fetch_word_bits(uint32_t a) {
    const uint8_t* p = fetch_ptr(a);
    if (!p) return 0xFFFF;
    if ((a & 1) == 0) return host_load16(p);
    // An odd address: 68000 byte a sits at host offset a - 1, byte a + 1 at a + 2.
    return uint32_t{p[-1]} << 8 | p[2];
}

uint32_t mem_fetch_word_slow(uint32_t address) {
    return static_cast<uint32_t>(static_cast<int16_t>(fetch_word_bits(address & 0xFFFFFF)));
}

uint32_t mem_fetch_long_slow(uint32_t address) {
    uint32_t a = address & 0xFFFFFF;
    uint32_t hi = fetch_word_bits(a);
    // The low word at a + 2 stays in the same region's buffer (spill or pad bytes).
    const uint8_t* p = fetch_ptr(a);
    // For odd a, say 0x1001, bytes 0x1003 and 0x1004 sit at host offsets 0x1002 and 0x1005, which
    // are p[1] and p[4].
    uint32_t lo = !p ? 0xFFFF : (a & 1) ? (uint32_t{p[1]} << 8 | p[4]) : host_load16(p + 2);
    return hi << 16 | lo;
}

// Spreads the value over every second byte, highest byte first: 0x11223344 at 0x1001 puts 0x11 at
// 0x1001, 0x22 at 0x1003, 0x33 at 0x1005 and 0x44 at 0x1007. The first address alone decides
// region and protection.
static void movep_write(uint32_t address, uint32_t value, int count) {
    uint32_t a = address & 0xFFFFFF;
    if (a >= IO_START) {
        for (int k = 0; k < count; ++k)
            io_write_byte(a + 2 * static_cast<uint32_t>(k), (value >> (8 * (count - 1 - k))) & 0xFF);
        return;
    }
    if (a >= RAM_SIZE) return;
    if (a < 0x800 && cpu.s == 0) {
        cpu_access_error(VECTOR_BUS_ERROR, a, 0);
        return;
    }
    for (int k = 0; k < count; ++k) {
        // Bytes past the end of RAM go into the spill bytes.
        ram_base[(a + 2 * static_cast<uint32_t>(k)) ^ 1] = static_cast<uint8_t>(value >> (8 * (count - 1 - k)));
    }
}

void mem_write_movep_word(uint32_t address, uint32_t value) { movep_write(address, value, 2); }
void mem_write_movep_long(uint32_t address, uint32_t value) { movep_write(address, value, 4); }

uint32_t mem_peek_byte(uint32_t address) {
    uint32_t a = address & 0xFFFFFF;
    if (a < RAM_SIZE) return ram_base[a ^ 1];
    if (a < HIGH_START) return 0xFF;
    return *high_ptr(a ^ 1);
}

// What the fuzz targets share: a private folder for the files an input
// becomes, the machine's buffers, and the resets of the global state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A folder made once per process under $TMPDIR (removed at exit); also the
// start-up directory.
const std::string& fuzz_dir();
std::string fuzz_path(const char* name);
// Replaces the file with exactly these bytes; aborts when it cannot.
void write_input_file(const std::string& path, const uint8_t* data, size_t size);
// Headless SDL drivers, for the targets that reach the display or the clock.
void use_dummy_sdl();

// RAM and high buffers, allocated once; RAM zeroed when first made.
void ensure_machine_buffers();
// The CPU record as after a reset in supervisor mode, everything else cleared.
void reset_cpu_state();
// Every chip register as at program start (sync_mode 2), then reset_io_chips.
void reset_chip_registers();
// The keyboard processor and its ACIA as after ikbd_reset, without its wait.
void reset_ikbd_state();
// Both drive records, positions and change counters as at program start; the
// images themselves are left alone (insertion clears them).
void reset_drive_records();

// A finding: prints what broke and aborts, which libFuzzer reports as a crash.
[[noreturn]] void fuzz_fail(const char* what);
inline void fuzz_check(bool ok, const char* what) {
    if (!ok) fuzz_fail(what);
}

// Reads little-endian fields off the front of an input; zeros past its end.
struct InputReader {
    const uint8_t* data;
    size_t size;
    uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    uint32_t u16() { return byte() | uint32_t{byte()} << 8; }
    uint32_t u32() { return u16() | u16() << 16; }
};

// Moves the drive's head to track with a seek, then runs a read or write
// command on sector (count sectors) through DMA at dma, as the 68000 would.
void fdc_sector_command(int drive, int side, int track, uint8_t command, int sector, int count, uint32_t dma);

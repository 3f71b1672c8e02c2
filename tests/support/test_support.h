// Shared fixtures: a machine with fresh RAM and ROM buffers, and the
// assembled 68000 test programs.
#pragma once
#include <sys/resource.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/cpu.h"

// Allocates (once) zeroed RAM and high buffers without a ROM file, and resets
// the CPU record to supervisor mode with all registers zero.
void test_machine_reset();

// Clears every chip register of the I/O map (as at program start, sync_mode 2),
// then runs reset_io_chips.
void test_chips_reset();

// Both drives as at program start: no disk named, empty images, no pristine
// copy and nothing pending for a change file.
void test_drives_reset();

// Frees the menu images, sounds and music and closes the audio device.
void release_front_end_assets();
// Frees every SDL object the program keeps in a global (drive icons, the
// virtual keyboard, joysticks and the front end's assets), then SDL_Quit with
// `screen` null: nothing outlives SDL, and the next start begins afresh.
void quit_sdl();

// The private slot folder, made again if a test removed it (or the folder it
// lay in), with no slot files in it.
std::string empty_slot_dir();

// Bytes of tests/programs/<name>.s as assembled at build time.
std::vector<uint8_t> load_program(const std::string& name);

// Copies 68000-order bytes into emulated RAM at address.
void put_ram_bytes(uint32_t address, const std::vector<uint8_t>& bytes);
// Writes 68000 words into RAM (no protection checks).
void put_ram_words(uint32_t address, const std::vector<uint16_t>& words);
uint16_t ram_word(uint32_t address);
uint32_t ram_long(uint32_t address);
void put_ram_long(uint32_t address, uint32_t value);

// Starts the emulation loop (headless, sound off, every frame drawn, empty
// drives) on a machine whose ROM at 0xE00000 is the given image, beginning
// with its reset vectors, in the current start-up directory. Tests then
// advance it with run_frames.
void start_machine_with_rom(const std::vector<uint8_t>& image);

// Addresses for random-state sweeps: anywhere, the I/O area, the end of RAM,
// protected low memory, or plain RAM.
inline uint32_t random_sweep_address(std::mt19937& random) {
    switch (random() % 6) {
        case 0: return static_cast<uint32_t>(random());
        case 1: return 0xFF8000 + static_cast<uint32_t>(random() % 0x8000);
        case 2: return 0x100000 - 16 + static_cast<uint32_t>(random() % 16);
        case 3: return static_cast<uint32_t>(random() % 0x800);
        default: return 0x800 + static_cast<uint32_t>(random() % (0x100000 - 0x800));
    }
}
inline uint32_t random_even(std::mt19937& random, uint32_t low, uint32_t high) {
    return low + static_cast<uint32_t>(random() % ((high - low) / 2)) * 2;
}

// Random register state for a sweep: registers, stacks, flags and mask, a
// program counter in RAM, and the opcode with five random words after it there.
void randomize_cpu_for_sweep(std::mt19937& random, uint32_t opcode);

// Runs one instruction at cpu.pc the way the emulation loop does; returns its cycles.
int step_instruction();

// A fresh folder under $TMPDIR (or /tmp), removed when the object goes away.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    std::string file(const std::string& name) const { return path + "/" + name; }
};
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);

// Creates a named pipe (nobody ever opens its other end).
void make_fifo(const std::string& path);

// Ends the process with a message when the scope is not left within the given
// seconds: the bound of a test whose operation must not block.
struct AlarmBound {
    explicit AlarmBound(unsigned seconds = 10);
    ~AlarmBound();
};

// No file or pipe can be opened while it lives (the descriptor limit is lowered
// to the lowest free descriptor).
struct NoFreeDescriptors {
    rlimit saved{};
    NoFreeDescriptors();
    ~NoFreeDescriptors();
};

// Writes to regular files fail past the given size while it lives (SIGXFSZ ignored).
struct FileSizeLimit {
    rlimit saved{};
    void (*saved_handler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
};

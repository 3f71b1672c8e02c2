/*
 * Puts the emulator's globals into a known state for a test and offers small tools for files and
 * process limits. start_machine_with_rom builds on the machine, chip and drive resets before it
 * enters the emulation loop, while quit_sdl releases what the front end holds and only then shuts
 * SDL down. RAM and ROM bytes are stored swapped within each 16-bit word, so byte copies flip the
 * lowest address bit and word access goes through host_store16 and host_load16. The limit guards
 * act on the whole process and restore the saved limits in their destructors.
 */
#include "support/test_support.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/diskchange.h"
#include "core/display.h"
#include "core/emulation.h"
#include "core/floppy.h"
#include "core/input.h"
#include "core/io.h"
#include "core/memory.h"
#include "core/rom.h"
#include "core/savestate.h"
#include "core/sound.h"
#include "frontend/startup.h"
#include "frontend/vkbd.h"

void test_machine_reset() {
    // Allocated only while null, so later resets reuse the same buffers and just clear them.
    if (!ram_buffer) ram_buffer = static_cast<uint8_t*>(std::calloc(RAM_SIZE + RAM_SPILL, 1));
    if (!rom_buffer) rom_buffer = static_cast<uint8_t*>(std::calloc(HIGH_SIZE + HIGH_PAD, 1));
    std::memset(ram_buffer, 0, RAM_SIZE + RAM_SPILL);
    std::memset(rom_buffer, 0, HIGH_SIZE + HIGH_PAD);
    ram_base = ram_buffer;
    // Biased so that a machine address can be added directly: high_base + HIGH_START + 4 is
    // rom_buffer + 4.
    high_base = rom_buffer - HIGH_START;
    cpu = CpuState{};
    cpu.s = 1;
    // The highest 68000 mask level, which holds off every interrupt but level 7.
    int_mask = 7;
    run_state = RUN_STATE_RUNNING;
    exception_taken = 0;
    vbr = 0;
    last_fault_address = 0x12345678;
}

void test_chips_reset() {
    mmu_config = video_base_high = video_base_mid = 0;
    video_counter = 0;
    sync_mode = 2;
    sync_writes = 0;
    std::memset(palette, 0, sizeof palette);
    shift_mode = 0;
    display_changed = 0;
    monitor_type = 0;
    dma_mode = dma_status = dma_sector_count = hdc_register = 0;
    dma_address_high = dma_address_mid = dma_address_low = 0;
    fdc_command = fdc_status = fdc_track = fdc_sector = fdc_data = 0;
    fdc_force_interrupt = 0;
    std::memset(psg_regs, 0, sizeof psg_regs);
    std::memset(psg_volume_written, 0, sizeof psg_volume_written);
    psg_envelope_restart = 0;
    acia_control = acia_status = acia_data = 0;
    midi_control = midi_status = midi_data = 0;
    mfp = MfpState{};
    reset_io_chips();
}

void test_drives_reset() {
    for (int d = 0; d < 2; ++d) {
        drives[d] = DriveRecord{};
        // The geometry makes 2 * 80 * 9 * 512 = 737280 bytes. It has to follow the assignment of a
        // fresh DriveRecord, which would overwrite it.
        drives[d].sides = 2;
        drives[d].tracks = 80;
        drives[d].sectors_per_track = 9;
        drives[d].bytes_per_sector = 512;
        std::memset(disk_image[d], 0, DISK_IMAGE_SIZE);
        // Without a pristine copy no change file is read or written until the next insertion.
        std::free(disk_pristine[d]);
        // Nulled so that the next reset's free does nothing instead of freeing the copy twice.
        disk_pristine[d] = nullptr;
        disk_name_checksum[d] = disk_saved_checksum[d] = 0;
        disk_changed[d] = 0;
        disk_position[d] = 0;
        disk_dirty[d] = 0;
        disk_idle_frames[d] = 0;
    }
    drive_empty[0] = 0;
    drive_empty[1] = 1;
    drive_a_changed = drive_b_changed = 0;
    fdc_step_direction = 1;
    fdc_motor_on = 0;
    drive_icon_frames = 0;
}

void release_front_end_assets() {
    // Loops over the addresses of the globals, so each one is nulled after freeing and a second
    // call finds nothing to do.
    for (SDL_Surface** s : {&back_buffer, &text_font, &accent_font, &background_tile, &window_tile}) {
        if (*s) SDL_FreeSurface(*s);
        *s = nullptr;
    }
    // The result is how many times the device has been opened, 0 when closed. Each open needs its
    // own close, which is why the loop at the end repeats until it reads 0.
    const bool audio_open = Mix_QuerySpec(nullptr, nullptr, nullptr) != 0;
    if (audio_open) {
        // Playback stops first, so that no channel is still using a chunk when it is freed.
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
    for (Mix_Chunk*& chunk : menu_sounds) {
        if (chunk) Mix_FreeChunk(chunk);
        chunk = nullptr;
    }
    if (menu_music) Mix_FreeMusic(menu_music);
    menu_music = nullptr;
    while (Mix_QuerySpec(nullptr, nullptr, nullptr)) Mix_CloseAudio();
}

void quit_sdl() {
    free_drive_icons();
    free_vkbd();
    if (Mix_QuerySpec(nullptr, nullptr, nullptr)) stop_emulated_sound();
    release_front_end_assets();
    for (SDL_Joystick*& stick : joysticks) {
        // A stick can only be closed while the joystick subsystem is up; the pointer is dropped in
        // either case.
        if (stick && SDL_WasInit(SDL_INIT_JOYSTICK)) SDL_JoystickClose(stick);
        stick = nullptr;
    }
    // The video surface belongs to SDL, which frees it in SDL_Quit, so the pointer is only
    // cleared.
    screen = nullptr;
    SDL_Quit();
}

std::string empty_slot_dir() {
    const char* dir = state_slot_dir();
    // The function returns a std::string, which cannot be built from a null pointer.
    if (!dir) throw std::runtime_error("no slot folder");
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    delete_state_files();
    return dir;
}

std::vector<uint8_t> load_program(const std::string& name) {
    auto bytes = read_file(std::string(QM_PROGRAM_DIR) + "/" + name + ".bin");
    // read_file gives an empty vector for a file it cannot open, so empty counts as missing.
    if (bytes.empty()) throw std::runtime_error("missing test program " + name);
    return bytes;
}

void put_ram_bytes(uint32_t address, const std::vector<uint8_t>& bytes) {
    // The flip applies to the full address, so odd start addresses work too: the byte for 0x1001
    // lands at offset 0x1000.
    for (size_t i = 0; i < bytes.size(); ++i) ram_buffer[(address + i) ^ 1] = bytes[i];
}

void put_ram_words(uint32_t address, const std::vector<uint16_t>& words) {
    // Pass an even address, or the words straddle the swapped byte pairs.
    for (size_t i = 0; i < words.size(); ++i) host_store16(ram_buffer + address + 2 * i, words[i]);
}

uint16_t ram_word(uint32_t address) { return host_load16(ram_buffer + address); }
// The high word comes first: 0x12345678 at 0x1000 is 0x1234 there and 0x5678 at 0x1002.
uint32_t ram_long(uint32_t address) { return uint32_t{ram_word(address)} << 16 | ram_word(address + 2); }
void put_ram_long(uint32_t address, uint32_t value) {
    put_ram_words(address, {static_cast<uint16_t>(value >> 16), static_cast<uint16_t>(value)});
}

void start_machine_with_rom(const std::vector<uint8_t>& image) {
    // Must come before the image is copied, because it allocates the ROM buffer and clears it.
    test_machine_reset();
    test_chips_reset();
    // Uses the same byte swap as RAM; whatever exceeds HIGH_SIZE is dropped.
    for (size_t i = 0; i < image.size() && i < HIGH_SIZE; ++i) rom_buffer[i ^ 1] = image[i];
    rom_offset = 0;
    tos_country = 1;  // 50 Hz
    rom_checksum = rom_compute_checksum(rom_buffer);
    test_drives_reset();
    batch_handlers = opcode_table.data();
    sound_option = 0;
    frameskip_option = 0;
    // As at program start: the first frame is not drawn and no frames are owed.
    line_renderer = render_line_none;
    frames_to_skip = 0;
    skip_backlog = 0;
    lower_border_frames = 0;
    run_emulation_start();
}

// A seed gives the same state again only while the draws from random keep their order. RAM must
// already be allocated, as the code words are written there.
void randomize_cpu_for_sweep(std::mt19937& random, uint32_t opcode) {
    cpu = CpuState{};
    for (auto& d : cpu.d) d = static_cast<uint32_t>(random());
    for (auto& a : cpu.a) a = random_sweep_address(random);
    cpu.s = random() & 1;
    // In supervisor mode a7 is the active stack pointer, so the sweep address is replaced by an
    // even one well inside RAM.
    if (cpu.s) cpu.a[7] = random_even(random, 0x10000, 0xF0000);
    cpu.saved_ssp = random_even(random, 0x10000, 0xF0000);
    cpu.saved_usp = random_sweep_address(random);
    cpu.t = random() & 1;
    // Keeps one bit in each byte, so every flag is 0 or 1: 0xDEADBEEF becomes 0x00010001.
    cpu.flags = static_cast<uint32_t>(random()) & 0x01010101;
    cpu.x = random() & 1;
    int_mask = static_cast<int>(random() % 8);
    run_state = RUN_STATE_RUNNING;
    exception_taken = 0;
    last_fault_address = static_cast<uint32_t>(random());
    // Stopping 0x100 short of the end leaves room for the six words, 12 bytes, stored at the
    // program counter.
    cpu.pc = random_even(random, 0x800, RAM_SIZE - 0x100);
    std::vector<uint16_t> code = {static_cast<uint16_t>(opcode)};
    for (int i = 0; i < 5; ++i) code.push_back(static_cast<uint16_t>(random()));
    put_ram_words(cpu.pc, code);
}

int step_instruction() {
    uint32_t a = cpu.pc & 0xFFFFFF;
    // The opcode sits in the low half and the word after it in the high half: 0x4E71 followed by
    // 0x1234 gives 0x12344E71.
    cpu.prefetch = (mem_fetch_word(a) & 0xFFFF) | (mem_fetch_word(a + 2) & 0xFFFF) << 16;
    uint32_t opcode = cpu.prefetch & 0xFFFF;
    cpu.pc += 2;
    // The table has one entry for every eight opcodes, so 0x4E71 uses entry 0x9CE and the handler
    // gets the full opcode for the low three bits.
    return opcode_table[opcode >> 3](&cpu, opcode, opcode >> 3, cpu.pc);
}

TempDir::TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qmtest-XXXXXX";
    // mkdtemp replaces the X's in place, so path then holds the real folder name.
    if (!mkdtemp(path.data())) throw std::runtime_error("mkdtemp failed: " + path);
}
TempDir::~TempDir() {
    std::error_code ec;
    // The error code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path, ec);
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void make_fifo(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed: " + path + ": " + std::strerror(errno));
}

static void blocked(int) {
    static const char message[] = "\nblocked: the operation under test did not return\n";
    // Runs inside a signal handler, where only calls such as write and _exit are allowed; stdio is
    // not.
    ssize_t ignored = write(2, message, sizeof message - 1);
    (void)ignored;
    _exit(1);
}

AlarmBound::AlarmBound(unsigned seconds) {
    std::signal(SIGALRM, blocked);
    alarm(seconds);
}
// Cancels the pending alarm but leaves the handler installed. A process has a single alarm, so a
// nested bound would replace the outer one.
AlarmBound::~AlarmBound() { alarm(0); }

NoFreeDescriptors::NoFreeDescriptors() {
    getrlimit(RLIMIT_NOFILE, &saved);
    // dup returns the lowest free number. With 0, 1 and 2 open that is 3, and a limit of 3 then
    // allows no new descriptor.
    const int lowest_free = dup(0);
    if (lowest_free < 0) return;
    close(lowest_free);
    rlimit lower = saved;
    // Only the soft limit is lowered, so the destructor can raise it again without special rights.
    lower.rlim_cur = static_cast<rlim_t>(lowest_free);
    setrlimit(RLIMIT_NOFILE, &lower);
}
NoFreeDescriptors::~NoFreeDescriptors() { setrlimit(RLIMIT_NOFILE, &saved); }

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    // Ignoring the signal makes an oversized write fail with an error instead of ending the
    // process.
    saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit lower = saved;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
}
FileSizeLimit::~FileSizeLimit() {
    // The limit goes back before the handler, so the signal is still ignored for as long as the
    // low limit applies.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_handler);
}

/*
 * Gives the fuzz targets a private folder and puts the emulator's global state back to known
 * values between inputs. The folder is made on the first request, and each path from fuzz_path
 * goes through that request, so no target has to create it first. The resets assign the core's
 * globals directly and are independent of each other: clearing the CPU leaves RAM, chips and
 * drives as they were. Set-up errors and broken checks both end in an abort.
 */
#include "support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/blitter.h"
#include "core/cpu.h"
#include "core/emulation.h"
#include "core/floppy.h"
#include "core/ikbd.h"
#include "core/io.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/rom.h"
#include "support/test_support.h"

namespace {

std::string made_dir;

// The error_code overload keeps remove_all from reporting errors by exception; one that left an
// exit handler would end the process through std::terminate.
void remove_fuzz_dir() {
    std::error_code ec;
    if (!made_dir.empty()) std::filesystem::remove_all(made_dir, ec);
}

}  // namespace

const std::string& fuzz_dir() {
    if (made_dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp replaces the six X's in place, so the template has to be a writable string. An
        // empty TMPDIR counts as unset.
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/qmfuzz-XXXXXX";
        if (!mkdtemp(tmpl.data())) fuzz_fail("mkdtemp");
        made_dir = tmpl;
        std::atexit(remove_fuzz_dir);
        set_startup_dir(made_dir.c_str());
    }
    return made_dir;
}

std::string fuzz_path(const char* name) { return fuzz_dir() + "/" + name; }

void write_input_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fuzz_fail("cannot create an input file");
    const bool ok = (size == 0 || std::fwrite(data, 1, size, f) == size);
    // fclose comes first in the test so that the file is closed even after a short write, and
    // because buffered bytes may fail only when flushed here.
    if (std::fclose(f) != 0 || !ok) fuzz_fail("cannot write an input file");
}

void use_dummy_sdl() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

void ensure_machine_buffers() {
    if (!ram_buffer) ram_buffer = static_cast<uint8_t*>(std::calloc(RAM_SIZE + RAM_SPILL, 1));
    if (!rom_buffer) rom_buffer = static_cast<uint8_t*>(std::calloc(HIGH_SIZE + HIGH_PAD, 1));
    if (!ram_buffer || !rom_buffer) fuzz_fail("out of memory");
    ram_base = ram_buffer;
    // Biased so that a 68000 address indexes it directly: high_base[HIGH_START] is rom_buffer[0].
    high_base = rom_buffer - HIGH_START;
}

void reset_cpu_state() {
    cpu = CpuState{};
    cpu.s = 1;
    int_mask = 7;
    run_state = RUN_STATE_RUNNING;
    exception_taken = 0;
    vbr = sfc = dfc = 0;
    last_fault_address = 0;
}

void reset_chip_registers() {
    test_chips_reset();
    blitter = BlitterState{};
    display_changed = 1;  // the renderers convert the palette again
}

void reset_ikbd_state() {
    std::memset(ikbd_queue, 0, sizeof ikbd_queue);
    std::memset(ikbd_command, 0, sizeof ikbd_command);
    ikbd_queue_len = 0;
    ikbd_command_pos = 0;
    ikbd_mouse = IkbdMouse{};
    ikbd_joysticks = IkbdJoystick{};
    ikbd_joystick_mode_set = 0;
    ikbd_joystick_hold = 0;
    ikbd_last_fire[0] = ikbd_last_fire[1] = 0;
    ikbd_host_x = ikbd_host_y = 0;
    acia_control = 0x96;
    acia_data = 0xF0;
    midi_control = 0x95;
    acia_status = midi_status = midi_data = 0;
}

void reset_drive_records() {
    for (int d = 0; d < 2; ++d) {
        // The name is copied out first because the next line clears the whole record.
        const DriveRecord keep = drives[d];
        drives[d] = DriveRecord{};
        std::memcpy(drives[d].name, keep.name, sizeof keep.name);
        drives[d].sides = 2;
        drives[d].tracks = 80;
        drives[d].sectors_per_track = 9;
        drives[d].bytes_per_sector = SECTOR_SIZE;
        disk_changed[d] = 0;
        disk_position[d] = 0;
        disk_dirty[d] = 0;
        disk_idle_frames[d] = 0;
    }
    drive_empty[0] = 0;
    drive_empty[1] = 1;
    fdc_step_direction = 1;
    fdc_motor_on = 0;
}

void fuzz_fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    // abort skips exit handlers, so the folder and the failing input stay on disk.
    std::abort();
}

void fdc_sector_command(int drive, int side, int track, uint8_t command, int sector, int count, uint32_t dma) {
    const unsigned lines = (drive == 0 ? 2u : 4u) | static_cast<unsigned>(side & 1);
    psg_regs[14] = static_cast<int32_t>(~lines & 0xFF);  // select lines are active low
    // A seek counts from the track register to the data register, so the first must match where
    // the head really is.
    fdc_track = static_cast<uint8_t>(drives[drive].track);
    fdc_data = static_cast<uint8_t>(track);
    fdc_command = 0x10;
    fdc_execute();
    fdc_sector = static_cast<uint8_t>(sector);
    dma_sector_count = static_cast<uint16_t>(count);
    dma_address_high = static_cast<uint8_t>(dma >> 16);
    dma_address_mid = static_cast<uint8_t>(dma >> 8);
    dma_address_low = static_cast<uint8_t>(dma);
    fdc_command = command;
    fdc_execute();
}

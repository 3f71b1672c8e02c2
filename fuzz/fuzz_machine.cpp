// The whole machine running fuzzed 68000 code, from RAM or from a ROM file,
// for a bounded number of batches with a disk in each drive. It must neither
// hang nor write to an image file.
// Input: a control byte (bit 0: the rest is a ROM file, else code placed in
// RAM; bit 1: every frame drawn; bits 2-3: how long it runs), then the bytes.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/cpu.h"
#include "core/display.h"
#include "core/emulation.h"
#include "core/floppy.h"
#include "core/io.h"
#include "core/memory.h"
#include "core/rom.h"
#include "core/sound.h"
#include "support.h"

namespace {

constexpr uint32_t CODE_ADDRESS = 0x10000;
constexpr uint32_t STACK_ADDRESS = 0x8000;
constexpr int BATCHES_PER_STEP = 1500;

// Reset vectors to 0xFC0008, where the ROM branches to itself.
constexpr uint8_t BASE_ROM[] = {0x00, 0x00, 0x80, 0x00, 0x00, 0xFC, 0x00, 0x08, 0x60, 0xFE};

std::string rom_file;
std::string image_files[2];
struct stat image_stats[2];
std::vector<uint8_t> ram_snapshot(RAM_SIZE + RAM_SPILL);
DriveRecord drive_snapshot[2];
uint8_t empty_snapshot[2];
bool base_rom_loaded;

// The base ROM as loaded, to put back by a copy after a fuzzed ROM replaced it.
struct {
    std::vector<uint8_t> high;
    uint32_t offset;
    int32_t checksum;
    uint16_t version;
    int16_t country;
} base_rom;

void make_image(int drive, int sides, int tracks) {
    std::vector<uint8_t> image(size_t(sides) * tracks * 9 * SECTOR_SIZE);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 / SECTOR_SIZE + i);
    image_files[drive] = fuzz_path(drive == 0 ? "a.st" : "b.st");
    write_input_file(image_files[drive], image.data(), image.size());
    if (stat(image_files[drive].c_str(), &image_stats[drive]) != 0) fuzz_fail("stat of an image");
    std::snprintf(drives[drive].name, sizeof drives[drive].name, "%s", image_files[drive].c_str());
}

bool load_rom_file(const uint8_t* data, size_t size) {
    write_input_file(rom_file, data, size);
    return rom_load() == ROM_OK;
}

// What rom_load of the base ROM would leave, without its 3 MB of fresh buffers.
void restore_base_rom() {
    std::memcpy(rom_buffer, base_rom.high.data(), base_rom.high.size());
    rom_offset = base_rom.offset;
    rom_checksum = base_rom.checksum;
    tos_version = base_rom.version;
    tos_country = base_rom.country;
    high_base = rom_buffer - HIGH_START;
    mem_reset();
}

bool image_file_unchanged(int drive) {
    struct stat now;
    const struct stat& was = image_stats[drive];
    return stat(image_files[drive].c_str(), &now) == 0 && now.st_size == was.st_size &&
           now.st_mtim.tv_sec == was.st_mtim.tv_sec && now.st_mtim.tv_nsec == was.st_mtim.tv_nsec;
}

// Only what an input may have changed: the drives, the chips, the loop.
void reset_machine_around_disks(bool draw) {
    for (int d = 0; d < 2; ++d) {
        if (disk_dirty[d] || disk_idle_frames[d]) std::memcpy(disk_image[d], disk_pristine[d], DISK_IMAGE_SIZE);
        drives[d] = drive_snapshot[d];
        drive_empty[d] = empty_snapshot[d];
        disk_changed[d] = 1;
        disk_position[d] = 0;
        disk_dirty[d] = 0;
        disk_idle_frames[d] = 0;
    }
    fdc_step_direction = 1;
    fdc_motor_on = 0;
    reset_chip_registers();
    reset_ikbd_state();
    noise_seed = 1;
    reset_sound_generator();
    sound_cycles = 0;
    emulation_loop = EmulationLoop{0, 0, 512, 64, 264, 0, 0, 0};
    frameskip_option = current_frameskip = draw ? 0 : 5;
    frames_to_skip = 0;
    skip_backlog = 0;
    lower_border_frames = 0;
    line_renderer = render_line_none;
    drive_icon_frames = 0;
    mouse_scale = 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    use_dummy_sdl();
    fuzz_dir();
    rom_file = fuzz_path("rom");
    std::snprintf(rom_path, sizeof rom_path, "%s", rom_file.c_str());
    make_image(0, 2, 80);
    make_image(1, 1, 80);
    save_disks_option = 0;  // change files have a target of their own; here the images stay as inserted
    sound_option = 0;
    frameskip_option = 5;
    if (!load_rom_file(BASE_ROM, sizeof BASE_ROM)) fuzz_fail("the base ROM does not load");
    base_rom_loaded = true;
    base_rom = {std::vector<uint8_t>(rom_buffer, rom_buffer + HIGH_SIZE + HIGH_PAD), rom_offset, rom_checksum,
                tos_version, tos_country};
    run_emulation_start();
    std::memcpy(ram_snapshot.data(), ram_buffer, ram_snapshot.size());
    for (int d = 0; d < 2; ++d) {
        drive_snapshot[d] = drives[d];
        empty_snapshot[d] = drive_empty[d];
        if (!disk_pristine[d]) fuzz_fail("no pristine copy of a disk");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t control = data[0];
    const bool from_rom = control & 1;
    reset_machine_around_disks(control & 2);
    if (from_rom) {
        base_rom_loaded = false;
        if (!load_rom_file(data + 1, size - 1)) return 0;
        cpu_reset();
    } else {
        if (!base_rom_loaded) {
            restore_base_rom();
            base_rom_loaded = true;
        }
        std::memcpy(ram_buffer, ram_snapshot.data(), ram_snapshot.size());
        for (size_t i = 1; i < size && CODE_ADDRESS + i - 1 < RAM_SIZE; ++i)
            ram_buffer[(CODE_ADDRESS + i - 1) ^ 1] = data[i];
        reset_cpu_state();
        cpu.a[7] = STACK_ADDRESS;
        cpu.pc = CODE_ADDRESS;
    }
    run_batches(BATCHES_PER_STEP * (1 + ((control >> 2) & 3)));
    for (int d = 0; d < 2; ++d) fuzz_check(image_file_unchanged(d), "an image file changed");
    return 0;
}

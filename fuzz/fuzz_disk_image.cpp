// Disk image insertion from a file under a .st, .msa or .zip name, then
// controller reads and writes over the geometry the image got.
// Input: one byte choosing the name and drive, then the file's bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/emulation.h"
#include "core/floppy.h"
#include "core/io.h"
#include "core/memory.h"
#include "support.h"

namespace {

constexpr const char* NAMES[] = {"disk.st", "disk.msa", "disk.zip", "DISK.MSA"};
constexpr uint32_t DMA_LOW = 0x10000;
constexpr uint32_t DMA_NEAR_END = RAM_SIZE - 0x200;  // a transfer that runs into the end of RAM
constexpr uint32_t DMA_OUTSIDE = 0x100000;

constexpr uint8_t READ_SECTOR = 0x80, READ_SECTORS = 0x90, WRITE_SECTORS = 0xA0, READ_TRACK = 0xE0;

void check_geometry(const DriveRecord& d) {
    fuzz_check(d.sides >= 1 && d.sides <= 2, "sides out of range");
    fuzz_check(d.tracks >= 0 && d.sectors_per_track >= 1, "tracks or sectors out of range");
    const int64_t bytes = int64_t{d.sides} * d.tracks * d.sectors_per_track * d.bytes_per_sector;
    fuzz_check(bytes <= DISK_IMAGE_SIZE, "geometry larger than the image buffer");
}

// Reads and writes at the edges of the geometry and just past them.
void exercise_controller(int drive) {
    const DriveRecord& d = drives[drive];
    const int spt = d.sectors_per_track;
    const int tracks[] = {0, d.tracks - 1, d.tracks, 255};
    const int sectors[] = {0, 1, spt, spt + 1, 255};
    for (int side = 0; side < 2; ++side) {
        for (int track : tracks) {
            for (int sector : sectors) fdc_sector_command(drive, side, track, READ_SECTOR, sector, 1, DMA_LOW);
            fdc_sector_command(drive, side, track, READ_SECTORS, 1, spt + 2, DMA_NEAR_END);
            fdc_sector_command(drive, side, track, READ_TRACK, 1, 1, DMA_LOW);
            fdc_sector_command(drive, side, track, WRITE_SECTORS, spt, 3, DMA_LOW);
            fdc_sector_command(drive, side, track, WRITE_SECTORS, 1, 1, DMA_NEAR_END + 0x100);
            fdc_sector_command(drive, side, track, READ_SECTOR, 1, 1, DMA_OUTSIDE);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_dir();
    ensure_machine_buffers();
    save_disks_option = 0;  // change files have a target of their own
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int drive = (data[0] >> 2) & 1;
    const std::string path = fuzz_path(NAMES[data[0] & 3]);
    write_input_file(path, data + 1, size - 1);

    reset_drive_records();
    reset_chip_registers();
    std::snprintf(drives[drive].name, sizeof drives[drive].name, "%s", path.c_str());
    disk_insert(drive);
    check_geometry(drives[drive]);
    exercise_controller(drive);
    std::remove(path.c_str());
    return 0;
}

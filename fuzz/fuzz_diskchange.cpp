// The change file at insertion, then writes and a save. The image file never
// changes, and what a save wrote comes back at the next insertion.
// Input: a count of writes (low two bits), three bytes per write (sector
// index, fill byte), then the change file's bytes (none: no change file).
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/diskchange.h"
#include "core/emulation.h"
#include "core/floppy.h"
#include "core/io.h"
#include "core/memory.h"
#include "support.h"

namespace {

// Each input sets up a change file, inserts the image, writes up to three sectors through the
// controller, saves, and inserts again. The disk buffer after the second insertion must equal the
// copy taken before the save, and the image file must look the same as it did at initialisation.
// The image is built once and shared by all runs, while the change file is removed or replaced in
// each.
constexpr int SIDES = 2, TRACKS = 80, SPT = 9;
constexpr size_t IMAGE_BYTES = size_t{SIDES} * TRACKS * SPT * SECTOR_SIZE;
constexpr uint32_t DMA_SOURCE = 0x20000;
constexpr uint8_t WRITE_SECTORS = 0xA0;

std::string image_path;
std::string change_path;
struct stat image_stat;
std::vector<uint8_t> expected(DISK_IMAGE_SIZE);

void insert_image() {
    reset_drive_records();
    reset_chip_registers();
    // The name goes in after the reset of the drive records and before disk_insert, which is given
    // only the drive number.
    std::snprintf(drives[0].name, sizeof drives[0].name, "%s", image_path.c_str());
    disk_insert(0);
}

bool same_file(const struct stat& a, const struct stat& b) {
    // Size and modification time show a rewrite in place, and the inode shows a file put in its
    // stead.
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ino == b.st_ino;
}

void write_sector(unsigned index, uint8_t fill) {
    // The ^ 1 swaps the two bytes of each 16-bit word. The pattern counts up from fill and wraps
    // at 256.
    for (uint32_t i = 0; i < SECTOR_SIZE; ++i) ram_base[(DMA_SOURCE + i) ^ 1] = static_cast<uint8_t>(fill + i);
    // Sides alternate within a track: index 100 gives track_index 11, so side 1, track 5, and
    // sector 100 % 9 + 1 = 2.
    const unsigned track_index = index / SPT;
    fdc_sector_command(0, static_cast<int>(track_index % SIDES), static_cast<int>(track_index / SIDES),
                       WRITE_SECTORS, static_cast<int>(index % SPT + 1), 1, DMA_SOURCE);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_dir();
    ensure_machine_buffers();
    image_path = fuzz_path("disk.st");
    std::vector<uint8_t> image(IMAGE_BYTES);
    // The sector number enters the pattern, so neighbouring sectors differ.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i / SECTOR_SIZE * 7 + i % 251);
    write_input_file(image_path, image.data(), image.size());
    if (stat(image_path.c_str(), &image_stat) != 0) fuzz_fail("stat of the image");
    save_disks_option = -1;
    insert_image();
    char path[PATH_CAPACITY];
    if (!change_file_path(0, path)) fuzz_fail("change file path");
    change_path = path;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader in{data, size};
    // The mask gives 0 to 3, which is what list can hold.
    const int writes = in.byte() & 3;
    struct Write {
        unsigned sector;
        uint8_t fill;
    } list[3];
    for (int w = 0; w < writes; ++w) {
        list[w].sector = in.u16() % (SIDES * TRACKS * SPT);
        list[w].fill = in.byte();
    }
    // Without this, an input with no change bytes would pick up the file of the run before.
    std::remove(change_path.c_str());
    if (in.size > 0) write_input_file(change_path, in.data, in.size);

    save_disks_option = -1;
    insert_image();
    for (int w = 0; w < writes; ++w) write_sector(list[w].sector, list[w].fill);
    // Taken after the change file and the writes have taken effect, so it holds both.
    std::memcpy(expected.data(), disk_image[0], DISK_IMAGE_SIZE);
    const int saved = save_disk_changes(0);
    fuzz_check(saved == CHANGES_OK, "saving the changes failed");

    insert_image();
    fuzz_check(std::memcmp(expected.data(), disk_image[0], DISK_IMAGE_SIZE) == 0,
               "the next insertion does not bring back what the save wrote");
    struct stat now;
    fuzz_check(stat(image_path.c_str(), &now) == 0 && same_file(now, image_stat), "the image file changed");
    return 0;
}

// Disk change files "<checksum>.dsv" in the start-up directory: a 32-bit
// stream length, then a zlib stream of the sector records of every sector that
// differs from the image as inserted.
#include "core/diskchange.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/emulation.h"
#include "core/fileio.h"
#include "core/floppy.h"
#include "core/paths.h"

uint32_t disk_name_checksum[2];
uint32_t disk_saved_checksum[2];

namespace {

static_assert(SECTOR_RECORD_SIZE == 4 + SECTOR_SIZE);
static_assert(size_t{DISK_SECTORS} * SECTOR_SIZE == DISK_IMAGE_SIZE);

// The sector records of a disk, and their compressed stream on its way from or
// to a change file; both hold every sector of the largest image.
uint8_t change_records[CHANGE_RECORDS_CAPACITY];
uint8_t change_stream[CHANGE_STREAM_CAPACITY];

bool valid_drive(int drive) { return drive == 0 || drive == 1; }

void put_record(uint8_t* record, uint32_t sector, const uint8_t* bytes) {
    std::memcpy(record, &sector, 4);
    std::memcpy(record + 4, bytes, SECTOR_SIZE);
}

// Reads the stream of an open change file into change_stream; its length, or -1.
long read_change_stream(FILE* f) {
    uint32_t length = 0;
    if (std::fread(&length, 4, 1, f) != 1 || length > CHANGE_STREAM_CAPACITY) return -1;
    if (std::fread(change_stream, 1, length, f) != length) return -1;
    return static_cast<long>(length);
}

// Applies the drive's change file; a file whose stream does not decompress is deleted.
void apply_change_file(int drive) {
    char path[PATH_CAPACITY];
    if (!change_file_path(drive, path)) return;
    FILE* f = open_regular_file(path);  // a pipe or folder there counts as no file
    if (!f) return;
    const long length = read_change_stream(f);
    std::fclose(f);
    if (length < 0) return;  // short or oversized: the file stays

    uLongf records = CHANGE_RECORDS_CAPACITY;
    const int z = uncompress(change_records, &records, change_stream, static_cast<uLong>(length));
    if (z < 0) {
        unlink(path);
        return;
    }
    apply_sector_records(disk_image[drive], change_records, records);
}

// The length and the stream go out in one piece through a fresh temporary,
// renamed over the old file only once every byte is written.
bool write_change_file(const char* path, const uint8_t* stream, uint32_t length) {
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(4 + size_t{length}));
    if (!bytes) return false;
    std::memcpy(bytes, &length, 4);
    std::memcpy(bytes + 4, stream, length);
    const bool ok = write_file_atomically(path, bytes, 4 + size_t{length});
    const int error = errno;  // the caller reports why
    std::free(bytes);
    errno = error;
    return ok;
}

// The changes stay pending: the caller leaves the saved checksum as it was.
int report_failure(const char* what, const char* path, int error) {
    std::fprintf(stderr, "Disk changes not %s %s: %s\n", what, path, std::strerror(error != 0 ? error : EIO));
    return CHANGES_WRITE_FAILED;
}

}  // namespace

bool change_file_path(int drive, char* out) {
    if (!valid_drive(drive)) return false;
    char name[16];
    std::snprintf(name, sizeof name, "%.8X.dsv", static_cast<unsigned>(disk_name_checksum[drive]));
    return startup_path(name, out);
}

uint32_t image_checksum(const uint8_t* buffer, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum += (uint32_t{buffer[i]} + 1) * static_cast<uint32_t>(i + 1);
    return sum;
}

size_t diff_sectors(const uint8_t* image, size_t length, uint8_t* records, size_t capacity, const uint8_t* pristine) {
    if (!pristine) return 0;
    size_t needed = 0;
    for (size_t s = 0; s < length / SECTOR_SIZE; ++s) {
        const uint8_t* sector = image + s * SECTOR_SIZE;
        if (std::memcmp(sector, pristine + s * SECTOR_SIZE, SECTOR_SIZE) == 0) continue;
        if (needed + SECTOR_RECORD_SIZE <= capacity) put_record(records + needed, static_cast<uint32_t>(s), sector);
        needed += SECTOR_RECORD_SIZE;
    }
    return needed;
}

void apply_sector_records(uint8_t* image, const uint8_t* records, size_t length) {
    for (size_t k = 0; k < length / SECTOR_RECORD_SIZE; ++k) {
        const uint8_t* record = records + k * SECTOR_RECORD_SIZE;
        uint32_t sector;
        std::memcpy(&sector, record, 4);
        if (sector < DISK_SECTORS) std::memcpy(image + size_t{sector} * SECTOR_SIZE, record + 4, SECTOR_SIZE);
    }
}

size_t diff_against_file(const uint8_t* image, size_t size, uint8_t* records, size_t capacity, const char* path) {
    FILE* f = open_regular_file(path);
    if (!f) return 0;
    size_t needed = 0;
    uint8_t block[SECTOR_SIZE];
    for (size_t s = 0; (s + 1) * SECTOR_SIZE <= size; ++s) {
        if (std::fread(block, 1, SECTOR_SIZE, f) != SECTOR_SIZE) break;
        const uint8_t* sector = image + s * SECTOR_SIZE;
        if (std::memcmp(sector, block, SECTOR_SIZE) == 0) continue;
        if (needed + SECTOR_RECORD_SIZE <= capacity) put_record(records + needed, static_cast<uint32_t>(s), sector);
        needed += SECTOR_RECORD_SIZE;
    }
    std::fclose(f);
    return needed;
}

void attach_disk_changes(int drive) {
    if (!valid_drive(drive)) return;
    if (!disk_pristine[drive]) disk_pristine[drive] = static_cast<uint8_t*>(std::malloc(DISK_IMAGE_SIZE));
    uint8_t* image = disk_image[drive];
    if (!disk_pristine[drive]) {  // no copy to compare against: changes can be neither applied nor saved
        disk_name_checksum[drive] = disk_saved_checksum[drive] = image_checksum(image, DISK_IMAGE_SIZE);
        return;
    }
    std::memcpy(disk_pristine[drive], image, DISK_IMAGE_SIZE);
    disk_name_checksum[drive] = image_checksum(disk_pristine[drive], DISK_IMAGE_SIZE);
    if (save_disks_option == 0) {
        disk_saved_checksum[drive] = disk_name_checksum[drive];
        return;
    }
    apply_change_file(drive);
    disk_saved_checksum[drive] = image_checksum(image, DISK_IMAGE_SIZE);
}

int save_disk_changes(int drive) {
    if (!valid_drive(drive) || !disk_pristine[drive]) return CHANGES_OK;
    const uint8_t* image = disk_image[drive];
    const uint32_t checksum = image_checksum(image, DISK_IMAGE_SIZE);
    if (checksum == disk_saved_checksum[drive]) return CHANGES_OK;

    char path[PATH_CAPACITY];
    if (!change_file_path(drive, path)) return report_failure("saved to", path, ENAMETOOLONG);
    const size_t records =
        diff_sectors(image, DISK_IMAGE_SIZE, change_records, CHANGE_RECORDS_CAPACITY, disk_pristine[drive]);
    if (records == 0) {
        // The disk equals its image again: an old file would bring back what was undone.
        if (unlink(path) != 0 && errno != ENOENT) return report_failure("removed from", path, errno);
        disk_saved_checksum[drive] = checksum;
        return CHANGES_OK;
    }

    // Both buffers hold every sector of the largest image, so every change fits.
    uLongf length = CHANGE_STREAM_CAPACITY;
    const int z = compress2(change_stream, &length, change_records, records, 9);
    if (z != Z_OK) return report_failure("saved to", path, z == Z_MEM_ERROR ? ENOMEM : EIO);
    errno = 0;
    if (!write_change_file(path, change_stream, static_cast<uint32_t>(length)))
        return report_failure("saved to", path, errno);  // the next save or flush tries again
    disk_saved_checksum[drive] = checksum;
    return CHANGES_OK;
}

int flush_disk_changes(int drive) {
    if (!valid_drive(drive) || save_disks_option == 0) return CHANGES_OK;
    disk_dirty[drive] = 0;
    disk_idle_frames[drive] = 0;
    return save_disk_changes(drive);
}

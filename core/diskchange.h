// Disk change files: a disk's changed sectors, compressed, kept beside the
// untouched image and applied again when the same disk is inserted.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int DISK_SECTORS = 2100;
constexpr size_t SECTOR_RECORD_SIZE = 516;  // sector index (32-bit, host order), then 512 bytes
// Records of every sector of the largest image, and their compressed stream
// at its worst (zlib's bound for incompressible data), so that every change fits.
constexpr size_t CHANGE_RECORDS_CAPACITY = size_t{DISK_SECTORS} * SECTOR_RECORD_SIZE;
constexpr size_t CHANGE_STREAM_CAPACITY = CHANGE_RECORDS_CAPACITY + (CHANGE_RECORDS_CAPACITY >> 12) +
                                          (CHANGE_RECORDS_CAPACITY >> 14) + (CHANGE_RECORDS_CAPACITY >> 25) + 13;

extern uint32_t disk_name_checksum[2];   // of the image as inserted: names the change file
extern uint32_t disk_saved_checksum[2];  // of the image after the last attach or save

enum : int {
    CHANGES_OK = 0,            // written (or removed: nothing differs), or nothing to do
    CHANGES_WRITE_FAILED = -1, // reported on standard error; the previous file is kept and the changes stay pending
};

void attach_disk_changes(int drive);
// Writes the drive's change file if its image changed since the last attach or
// save; removes it when no sector differs from the image as inserted.
int save_disk_changes(int drive);
// Writes the drive's pending changes now (before a re-insertion, a drive swap and exit).
int flush_disk_changes(int drive);

uint32_t image_checksum(const uint8_t* buffer, size_t length);
// Writes one record per 512-byte sector of image that differs from pristine,
// as far as whole records fit in capacity; returns the byte length all of them
// need (more than capacity when they did not fit), 0 without a pristine copy.
size_t diff_sectors(const uint8_t* image, size_t length, uint8_t* records, size_t capacity, const uint8_t* pristine);
// Applies the whole records among length bytes to a DISK_IMAGE_SIZE image;
// a trailing partial record and sector indexes outside the image are skipped.
void apply_sector_records(uint8_t* image, const uint8_t* records, size_t length);
// Like diff_sectors, against the 512-byte blocks of a file, up to its end.
size_t diff_against_file(const uint8_t* image, size_t size, uint8_t* records, size_t capacity, const char* path);
// The change file's path for the drive's current disk, in the start-up directory.
bool change_file_path(int drive, char* out);

// Disk image files: the ZIP, MSA and raw loaders, and the geometry taken from an image's size.
#pragma once
#include <cstddef>
#include <cstdint>

struct DiskGeometry {
    int sides;
    int tracks;
    int sectors_per_track;
};

// Loads the first entry of a ZIP archive whose name ends in ".st" or ".msa"
// (case ignored) into dest. Returns its size, or 0 when the file is no archive,
// has no such entry, or the entry is larger than capacity or does not read
// completely (dest is then zeroed over what the entry could have written).
int disk_load_zip(const char* path, uint8_t* dest, size_t capacity);

// Reads at most capacity bytes of a plain file into dest and stores the file's
// length in *file_length. Returns the number of bytes read, or -1 on failure.
int disk_load_raw(const char* path, uint8_t* dest, size_t capacity, long* file_length);

// Decodes, in place, an MSA archive held in the first size bytes of image
// (capacity bytes of room, at most DISK_IMAGE_SIZE; scratch_buffer holds the
// input copy). The decoder reads up to the end of the buffer, whose bytes past
// size it zeroes first, so an archive cut short decodes as if zero-filled.
// Returns the decoded length, or 0 when the bytes are no valid MSA archive;
// the image then holds them as they were, zeros after them.
int msa_decode(uint8_t* image, size_t size, size_t capacity);

// Geometry for an image of size bytes; the boot sector at image is consulted
// only when the size fits none of the 9, 10, 11 and 12 sector layouts.
DiskGeometry disk_geometry_for_size(int size, const uint8_t* image);

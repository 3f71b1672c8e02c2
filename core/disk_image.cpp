// Disk image files. Every loader is bounded by the destination's capacity and
// by the bytes the file actually holds.
#include "core/disk_image.h"

#include <strings.h>
#include <unzip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/fileio.h"
#include "core/floppy.h"

namespace {

// ---- ZIP ----

constexpr size_t ZIP_NAME_CAPACITY = 256;

bool ends_with_ignoring_case(const char* name, size_t length, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return length >= n && strcasecmp(name + length - n, suffix) == 0;
}

bool is_disk_entry_name(const char* name) {
    const size_t length = std::strlen(name);
    return ends_with_ignoring_case(name, length, ".st") || ends_with_ignoring_case(name, length, ".msa");
}

// Leaves the archive on the first usable entry; false when there is none.
// A name too long for the buffer cannot be judged and is passed over.
bool go_to_disk_entry(unzFile zip, unz_file_info* info) {
    if (unzGoToFirstFile(zip) != UNZ_OK) return false;
    for (;;) {
        char name[ZIP_NAME_CAPACITY];
        if (unzGetCurrentFileInfo(zip, info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
        if (info->size_filename < sizeof name) {
            name[info->size_filename] = '\0';
            if (is_disk_entry_name(name)) return true;
        }
        if (unzGoToNextFile(zip) != UNZ_OK) return false;
    }
}

int read_current_entry(unzFile zip, const unz_file_info& info, uint8_t* dest, size_t capacity) {
    if (info.uncompressed_size > capacity) return 0;
    const auto size = static_cast<unsigned>(info.uncompressed_size);
    if (unzOpenCurrentFile(zip) != UNZ_OK) return 0;
    const int got = unzReadCurrentFile(zip, dest, size);
    const int closed = unzCloseCurrentFile(zip);  // reports a CRC mismatch
    if (got >= 0 && static_cast<unsigned>(got) == size && closed == UNZ_OK) return static_cast<int>(size);
    std::memset(dest, 0, size);
    return 0;
}

// minizip's own stdio calls over a stream that only a regular file opens.
voidpf ZCALLBACK open_regular_archive(voidpf, const char* path, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    return open_regular_file(path);
}

// ---- MSA ----

constexpr size_t MSA_HEADER_SIZE = 10;
constexpr uint8_t MSA_RUN_MARKER = 0xE5;

struct MsaHeader {
    int sectors_per_track;
    int sides;
    int first_track;
    int last_track;
};

uint32_t load_be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }

bool read_msa_header(const uint8_t* in, size_t size, size_t capacity, MsaHeader* h) {
    if (size < MSA_HEADER_SIZE || in[0] != 0x0E || in[1] != 0x0F) return false;
    h->sectors_per_track = static_cast<int>(load_be16(in + 2));
    h->sides = static_cast<int>(load_be16(in + 4)) + 1;
    h->first_track = static_cast<int>(load_be16(in + 6));
    h->last_track = static_cast<int>(load_be16(in + 8));
    if (h->sectors_per_track < 1 || h->sides > 2 || h->first_track > h->last_track) return false;
    const int64_t total = int64_t{h->last_track - h->first_track + 1} * h->sides * h->sectors_per_track * SECTOR_SIZE;
    return total <= static_cast<int64_t>(capacity);
}

// Decodes one track record at in[*pos] into out (track_length bytes of room).
bool decode_msa_record(const uint8_t* in, size_t size, size_t* pos, uint8_t* out, size_t track_length) {
    if (size - *pos < 2) return false;
    const size_t length = load_be16(in + *pos);
    *pos += 2;
    if (length == track_length) {
        if (size - *pos < length) return false;
        std::memcpy(out, in + *pos, length);
        *pos += length;
        return true;
    }
    size_t produced = 0;
    while (produced < track_length) {
        if (*pos >= size) return false;
        const uint8_t b = in[(*pos)++];
        if (b != MSA_RUN_MARKER) {
            out[produced++] = b;
            continue;
        }
        if (size - *pos < 3) return false;
        const uint8_t value = in[*pos];
        const size_t count = std::min<size_t>(load_be16(in + *pos + 1), track_length - produced);
        *pos += 3;
        std::memset(out + produced, value, count);
        produced += count;
    }
    return true;
}

// ---- geometry ----

constexpr int MAX_BOOT_SECTORS_PER_TRACK = 63;

uint32_t load_le16(const uint8_t* p) { return uint32_t{p[1]} << 8 | p[0]; }

// For sizes no layout rule matches: the boot sector's fields when they are
// plausible, else nine sectors per track.
DiskGeometry fallback_geometry(int sides, int blocks_per_side, const uint8_t* image) {
    const int boot_spt = static_cast<int>(load_le16(image + 24));
    const int boot_sides = static_cast<int>(load_le16(image + 26));
    if (boot_spt >= 1 && boot_spt <= MAX_BOOT_SECTORS_PER_TRACK && boot_sides >= 1 && boot_sides <= 2) {
        const int blocks = blocks_per_side * sides;
        return {boot_sides, blocks / (boot_spt * boot_sides), boot_spt};
    }
    return {sides, blocks_per_side / 9, 9};
}

}  // namespace

int disk_load_zip(const char* path, uint8_t* dest, size_t capacity) {
    zlib_filefunc_def files;
    fill_fopen_filefunc(&files);
    files.zopen_file = open_regular_archive;
    unzFile zip = unzOpen2(path, &files);
    if (!zip) return 0;
    unz_file_info info;
    int size = 0;
    if (go_to_disk_entry(zip, &info)) size = read_current_entry(zip, info, dest, capacity);
    unzClose(zip);
    return size;
}

int disk_load_raw(const char* path, uint8_t* dest, size_t capacity, long* file_length) {
    FILE* f = open_regular_file(path);
    if (!f) return -1;
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    if (length < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return -1;
    }
    *file_length = length;
    const size_t wanted = std::min(static_cast<size_t>(length), capacity);
    const size_t got = std::fread(dest, 1, wanted, f);
    const bool failed = got < wanted && std::ferror(f);
    std::fclose(f);
    return failed ? -1 : static_cast<int>(got);
}

int msa_decode(uint8_t* image, size_t size, size_t capacity) {
    capacity = std::min<size_t>(capacity, DISK_IMAGE_SIZE);
    size = std::min(size, capacity);
    if (size < 2 || image[0] != 0x0E || image[1] != 0x0F) return 0;
    // The decoder is bounded by the buffer, not by the bytes read: an archive
    // cut short reads as if its missing bytes were zeros.
    std::memset(image + size, 0, capacity - size);
    MsaHeader h;
    if (!read_msa_header(image, capacity, capacity, &h)) return 0;

    // The records are decoded from a copy, as the output overtakes the input.
    std::memcpy(scratch_buffer, image, capacity);
    const size_t track_length = size_t(h.sectors_per_track) * SECTOR_SIZE;
    size_t pos = MSA_HEADER_SIZE;
    size_t written = 0;
    for (int track = h.first_track; track <= h.last_track; ++track) {
        for (int side = 0; side < h.sides; ++side) {
            if (!decode_msa_record(scratch_buffer, capacity, &pos, image + written, track_length)) {
                std::memcpy(image, scratch_buffer, capacity);  // taken as raw after all
                return 0;
            }
            written += track_length;
        }
    }
    return static_cast<int>(written);
}

DiskGeometry disk_geometry_for_size(int size, const uint8_t* image) {
    size = std::max(size, 0);
    const int sides = size <= 512000 ? 1 : 2;
    const int per_side = size / sides;
    const int blocks = per_side / SECTOR_SIZE;
    int spt;
    if (blocks % 9 == 0 && per_side <= 396287) spt = 9;
    else if (blocks % 10 == 0 && per_side <= 440319) spt = 10;
    else if (blocks % 11 == 0 && per_side <= 484351) spt = 11;
    else if (blocks % 12 == 0) spt = 12;
    else return fallback_geometry(sides, blocks, image);
    return {sides, blocks / spt, spt};
}

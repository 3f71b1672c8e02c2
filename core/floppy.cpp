// The WD1772 floppy controller with its DMA, over whole disks held in memory.
// Commands run at once, inside the 68000's write of the command register.
#include "core/floppy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/disk_image.h"
#include "core/diskchange.h"
#include "core/display.h"
#include "core/emulation.h"
#include "core/fileio.h"
#include "core/io.h"
#include "core/memory.h"

namespace {

// Separate objects, so that the sanitizer sees a run from one into the next.
uint8_t drive_a_image[DISK_IMAGE_SIZE];
uint8_t drive_b_image[DISK_IMAGE_SIZE];
uint8_t scratch_storage[DISK_IMAGE_SIZE];

// Both drives start as 2 x 80 x 9, that is 1440 sectors or 737,280 bytes, so the offset sums have
// a usable geometry before anything is inserted. disk_empty goes back to the same values.
constexpr DriveRecord initial_drive() {
    DriveRecord d{};
    d.sides = 2;
    d.tracks = 80;
    d.sectors_per_track = 9;
    d.bytes_per_sector = SECTOR_SIZE;
    return d;
}

}  // namespace

DriveRecord drives[2] = {initial_drive(), initial_drive()};
char* drive_a_name = drives[0].name;
char* drive_b_name = drives[1].name;
int drive_a_changed;
int drive_b_changed;
int fdc_motor_on;
uint8_t* disk_image[2] = {drive_a_image, drive_b_image};
uint8_t* disk_pristine[2];
uint8_t* scratch_buffer = scratch_storage;

// Drive A counts as filled from the start, so commands before the first insertion work on its
// zeroed image. Drive B's are sent to A by select_drive until disk_insert clears its flag.
uint8_t drive_empty[2] = {0, 1};
uint8_t fdc_step_direction = 1;
uint8_t disk_changed[2];
int32_t disk_position[2];

// ---- insertion ----

namespace {

// Loads the file into the zeroed image; the loaded size, or -1 when nothing could be read.
int load_image_file(int drive) {
    DriveRecord& d = drives[drive];
    d.file = open_regular_file(d.name);  // a test that the name opens at all, as a regular file
    if (!d.file) return -1;
    std::fclose(d.file);
    d.file = nullptr;

    uint8_t* image = disk_image[drive];
    // The ZIP reader goes first, and a result of zero or less falls through to the raw reader.
    // Only the raw path updates file_size; after a ZIP it keeps its earlier value.
    int size = disk_load_zip(d.name, image, DISK_IMAGE_SIZE);
    if (size <= 0) {
        long length = 0;
        size = disk_load_raw(d.name, image, DISK_IMAGE_SIZE, &length);
        if (size < 0) return -1;
        d.file_size = length;
    }
    // The image is unpacked in place. A nonzero result replaces the loaded size, so a negative one
    // reaches disk_insert as a failed load, while zero keeps the bytes as they were read.
    const int decoded = msa_decode(image, static_cast<size_t>(size), DISK_IMAGE_SIZE);
    return decoded != 0 ? decoded : size;
}

}  // namespace

void disk_insert(int drive) {
    if (drive < 0 || drive > 1) return;
    // Clearing first means that a file shorter than the buffer reads as zeros past its end. It
    // also means that a failed load leaves a blank image, with the drive's geometry and
    // drive_empty as they were.
    std::memset(disk_image[drive], 0, DISK_IMAGE_SIZE);
    disk_position[drive] = 0;

    const int size = load_image_file(drive);
    if (size >= 0) {
        DriveRecord& d = drives[drive];
        // This has to follow the load, because the geometry is worked out from the image contents
        // as well as from the size.
        const DiskGeometry g = disk_geometry_for_size(size, disk_image[drive]);
        d.track = 0;
        d.bytes_per_sector = SECTOR_SIZE;
        d.sides = g.sides;
        d.tracks = g.tracks;
        d.sectors_per_track = g.sectors_per_track;
        fdc_status |= FDC_WRITE_PROTECT;  // shown once, until the next command
        disk_changed[drive] = 1;
        // Head and track register both go to 0, so they agree. A difference between them would add
        // FDC_RECORD_NOT_FOUND to the next transfer command.
        fdc_track = 0;
        drive_empty[drive] = 0;
    }
    attach_disk_changes(drive);
}

// ---- controller ----

namespace {

constexpr int NO_DRIVE = -1;
constexpr uint32_t READ_TRACK_SKIP = 302;
constexpr uint16_t READ_TRACK_SKIP_COUNT = 31;

struct Selection {
    int drive;
    int side;
};

// Port A of the sound chip drives the select lines, active low.
Selection select_drive() {
    // Inverting makes a selected line read as 1. With 0xFC in the register, lines is 0x03: side 1
    // and sel 2, so drive A. With 0xFB it is 0x04: side 0 and sel 4, so drive B.
    const unsigned lines = ~static_cast<unsigned>(psg_regs[14]) & 0xFF;
    const int side = static_cast<int>(lines & 1);
    const unsigned sel = lines & 6;
    const int asked = (sel & 4) ? 1 : 0;
    // This test comes before the exact matches, so while drive B is empty a request with its bit
    // set goes to A, even when both drives are selected. Otherwise both or neither selected gives
    // NO_DRIVE.
    if (drive_empty[asked] == 1) return {0, side};
    if (sel == 2) return {0, side};
    if (sel == 4) return {1, side};
    return {NO_DRIVE, side};
}

uint32_t dma_address() {
    return uint32_t{dma_address_high} << 16 | uint32_t{dma_address_mid} << 8 | dma_address_low;
}

void set_dma_address(uint32_t address) {
    dma_address_high = static_cast<uint8_t>(address >> 16);
    dma_address_mid = static_cast<uint8_t>(address >> 8);
    dma_address_low = static_cast<uint8_t>(address);
}

// The sum wraps at 24 bits, because set_dma_address keeps just three bytes of it.
void advance_dma_address(int64_t length) { set_dma_address(static_cast<uint32_t>(dma_address() + length)); }

bool image_range_valid(int64_t offset, int64_t length) {
    // Sector register 0 on track 0, side 0 gives an offset of -512, which is refused here. The
    // 64-bit sums cannot overflow for the values the registers and geometry can hold.
    return offset >= 0 && length >= 0 && offset + length <= DISK_IMAGE_SIZE;
}

// Bytes of a transfer that fit below the end of RAM.
int64_t ram_room(uint32_t dma, int64_t length) { return std::min<int64_t>(length, int64_t{RAM_SIZE} - dma); }

// Emulated memory holds 68000 words in host order: the 68000 byte at A is host byte A ^ 1.
void copy_image_to_ram(const uint8_t* src, uint32_t dma, int64_t length) {
    // A tail beyond the end of RAM is dropped, yet the callers still advance disk_position by the
    // full length. A start past the end gives a negative count, and the loop does nothing.
    const int64_t n = ram_room(dma, length);
    // With dma at 0x1000, image byte 0 lands in host byte 0x1001 and image byte 1 in 0x1000, which
    // the 68000 sees in disk order.
    for (int64_t i = 0; i < n; ++i) ram_base[(dma + i) ^ 1] = src[i];
}

void copy_ram_to_image(uint8_t* dst, uint32_t dma, int64_t length) {
    const int64_t n = ram_room(dma, length);
    for (int64_t i = 0; i < n; ++i) dst[i] = ram_base[(dma + i) ^ 1];
}

void finish_transfer() {
    // The count is cleared whatever was moved, so a read that was cut at the end of the track also
    // shows nothing left to do.
    dma_sector_count = 0;
    dma_status = 1;
}

// A DMA address outside RAM: nothing moves, and the command never signals its end.
void dma_busy(int64_t advance) {
    advance_dma_address(advance);
    mfp.gpip |= GPIP_FDC_LINE;
    finish_transfer();
    // The busy bit must still be set when complete_command runs: it makes that function return
    // before it raises the interrupt or pulls down the line set high above.
    fdc_status = FDC_BUSY;
}

void record_not_found() {
    fdc_status = FDC_RECORD_NOT_FOUND;
    dma_status = 1;
}

// The head position in d.track decides the place, not the track register. Sectors count from 1:
// track 1, side 1, sector 3 on a 2-sided, 9-sector disk gives track_index 3 and 512 * (27 + 3 - 1)
// = 14848.
int64_t sector_offset(const DriveRecord& d, int side) {
    const int64_t track_index = int64_t{d.track} * d.sides + side;
    return int64_t{d.bytes_per_sector} * (track_index * d.sectors_per_track + fdc_sector - 1);
}

// count sectors from the sector register, cut at the end of the track.
int64_t transfer_length(const DriveRecord& d, int64_t count) {
    // Sector 8 of 9 with a count of 5 leaves 2 sectors, so 1024 bytes are read. A sector number
    // past the last one leaves 0, and the command then ends without moving data.
    const int64_t left_on_track = std::max<int64_t>(0, int64_t{d.sectors_per_track} - fdc_sector + 1);
    return std::min(count, left_on_track) * d.bytes_per_sector;
}

void read_sectors(int drive, const DriveRecord& d, int side, int64_t length, bool advance_sector) {
    const int64_t offset = sector_offset(d, side);
    // The image range is tested before the DMA address, so a missing sector is reported as not
    // found even when the address is also out of range. Position, address and count then stay
    // unchanged.
    if (!image_range_valid(offset, length)) return record_not_found();
    disk_position[drive] = static_cast<int32_t>(offset);
    const uint32_t dma = dma_address();
    if (dma >= DMA_LIMIT) return dma_busy(length);
    copy_image_to_ram(disk_image[drive] + offset, dma, length);
    disk_position[drive] += static_cast<int32_t>(length);
    advance_dma_address(length);
    finish_transfer();
    // Only the multi-sector command moves the sector register, by the sectors really read: from
    // sector 8, 1024 bytes take it to 10, one past the end of a 9-sector track.
    if (advance_sector) fdc_sector = static_cast<uint8_t>(fdc_sector + length / d.bytes_per_sector);
}

// Unlike a read, a write takes its whole count, across the track end too.
void write_sectors(int drive, const DriveRecord& d, int side) {
    const int64_t length = int64_t{dma_sector_count} * d.bytes_per_sector;
    const int64_t offset = sector_offset(d, side);
    if (!image_range_valid(offset, length)) return record_not_found();
    disk_position[drive] = static_cast<int32_t>(offset);
    const uint32_t dma = dma_address();
    if (dma >= DMA_LIMIT) return dma_busy(length);
    // The image is marked dirty only after both refusals above, so a write that moves nothing
    // because of them does not count as a change.
    disk_dirty[drive] = 1;
    copy_ram_to_image(disk_image[drive] + offset, dma, length);
    disk_position[drive] += static_cast<int32_t>(length);
    advance_dma_address(length);
    finish_transfer();
}

void read_track(int drive, const DriveRecord& d, int side) {
    // The whole track is taken whatever the sector register says: 9 sectors give 4608 bytes of
    // plain sector data, without gaps or headers.
    const int64_t length = int64_t{d.sectors_per_track} * d.bytes_per_sector;
    const int64_t offset = (int64_t{d.track} * d.sides + side) * length;
    if (!image_range_valid(offset, length)) {
        fdc_status |= FDC_RECORD_NOT_FOUND;
        dma_status = 1;
        return;
    }
    disk_position[drive] = static_cast<int32_t>(offset);
    const uint32_t dma = dma_address();
    if (dma >= DMA_LIMIT) return dma_busy(READ_TRACK_SKIP);
    if (dma_sector_count == READ_TRACK_SKIP_COUNT) {
        advance_dma_address(READ_TRACK_SKIP);
        return finish_transfer();
    }
    copy_image_to_ram(disk_image[drive] + offset, dma, length);
    disk_position[drive] += static_cast<int32_t>(length);
    finish_transfer();
}

void step_in(DriveRecord& d) {
    // The head can come to rest at d.tracks, one beyond the last track index. A seek is stricter
    // and sends such a target to 0.
    if (d.track < d.tracks) d.track += 1;
}

void step_out(DriveRecord& d) {
    if (d.track > 0) d.track -= 1;
}

void type_one_command(uint8_t command, Selection sel) {
    if (sel.drive == NO_DRIVE) {
        fdc_status = FDC_RECORD_NOT_FOUND;
        return;
    }
    DriveRecord& d = drives[sel.drive];
    // This bit tells the paired step commands apart: 0x2 moves just the head, 0x3 moves the track
    // register along with it.
    const bool update = command & 0x10;
    switch (command >> 4) {
    case 0x0:
        d.track = 0;
        fdc_track = 0;
        break;
    case 0x1: {
        // The head moves by the difference between the data and track registers, so an existing
        // mismatch is kept. With the head at 5, the register at 3 and 10 asked for, the head goes
        // to 12 and the register to 10.
        const int64_t target = int64_t{d.track} + fdc_data - fdc_track;
        d.track = (target < 0 || target >= d.tracks) ? 0 : static_cast<int>(target);
        fdc_track = fdc_data;
        break;
    }
    case 0x2:
    case 0x3:
        if (fdc_step_direction == 1) step_in(d);
        else step_out(d);
        // A direction of 0xFF works as -1 through the cast to a byte: 5 + 255 = 260, which is
        // stored as 4.
        if (update) fdc_track = static_cast<uint8_t>(fdc_track + fdc_step_direction);
        break;
    case 0x4:
    case 0x5:
        step_in(d);
        fdc_step_direction = 1;
        if (update) fdc_track = static_cast<uint8_t>(fdc_track + 1);
        break;
    default:
        step_out(d);
        fdc_step_direction = 0xFF;
        if (update) fdc_track = static_cast<uint8_t>(fdc_track - 1);
        break;
    }
    if (d.track == 0) fdc_status = FDC_TRACK_ZERO;
    // The verify bit asks for the head to be compared with the track register. This must follow
    // the track-zero line, whose assignment would wipe the flag out.
    if (d.track != fdc_track && (command & 0x04)) fdc_status |= FDC_RECORD_NOT_FOUND;
    fdc_status |= FDC_SPIN_UP;
}

void force_interrupt(uint8_t command) {
    // Other 0xDx commands leave the flag as it was.
    if (command == 0xD8) fdc_force_interrupt = 1;
    else if (command == 0xD0) fdc_force_interrupt = 0;
}

void transfer_command(uint8_t command, Selection sel) {
    if (sel.drive == NO_DRIVE) {
        fdc_status = FDC_RECORD_NOT_FOUND;
        return;
    }
    const DriveRecord& d = drives[sel.drive];
    switch (command >> 4) {
    case 0x8: read_sectors(sel.drive, d, sel.side, d.bytes_per_sector, false); break;
    case 0x9: read_sectors(sel.drive, d, sel.side, transfer_length(d, dma_sector_count), true); break;
    case 0xA:
    // Both write commands land here, so a single-sector write too takes its length from the DMA
    // sector count.
    case 0xB: write_sectors(sel.drive, d, sel.side); break;
    case 0xE: read_track(sel.drive, d, sel.side); break;
    default: fdc_status = FDC_RECORD_NOT_FOUND; break;  // read address, write track
    }
    // Added last, because the transfer functions may assign the whole status. The data have
    // already moved by then, from or to the track under the head.
    if (d.track != fdc_track) fdc_status |= FDC_RECORD_NOT_FOUND;
}

// The floppy line goes active unless the command is still busy; the loop's
// next GPIP sample or interrupt check brings it to the CPU.
void complete_command() {
    fdc_status |= FDC_MOTOR_ON;
    fdc_motor_on = 1;
    if (fdc_status & FDC_BUSY) return;
    // The interrupt becomes pending only when its enable bit is set, but the input line goes low
    // in either case, so a program that polls GPIP sees the end as well.
    mfp.iprb |= mfp.ierb & 0x80;
    mfp.gpip &= static_cast<uint8_t>(~GPIP_FDC_LINE);
}

}  // namespace

void fdc_execute() {
    if (drive_icon_frames < 64) drive_icon_frames += 1;
    const Selection sel = select_drive();
    // The handlers partly OR their bits in, so the old status must go first. This also ends the
    // write-protect bit left by an insertion.
    fdc_status = 0;
    const uint8_t command = fdc_command;
    if (!(command & 0x80)) type_one_command(command, sel);
    else if ((command >> 4) == 0xD) force_interrupt(command);
    else transfer_command(command, sel);
    complete_command();
}

// ---- helpers nothing in the machine calls ----

namespace {

bool valid_drive(int drive) { return drive == 0 || drive == 1; }

int64_t rounded_to_even(int64_t n) { return (n + 1) & ~int64_t{1}; }

}  // namespace

int disk_read_bytes(uint8_t* dest, int, int length, int drive) {
    if (!valid_drive(drive) || length < 0 || !image_range_valid(disk_position[drive], rounded_to_even(length))) return 0;
    const uint8_t* src = disk_image[drive] + disk_position[drive];
    // An odd length reaches one byte past itself: length 3 fills dest[1], dest[0] and dest[3] and
    // leaves dest[2] alone. The position then moves on by 4.
    for (int i = 0; i < length; ++i) dest[i ^ 1] = src[i];
    disk_position[drive] += static_cast<int32_t>(rounded_to_even(length));
    return length;
}

int disk_write_bytes(const uint8_t* source, int, int count, int drive) {
    if (!valid_drive(drive) || count < 0 || !image_range_valid(disk_position[drive], rounded_to_even(count))) return 0;
    disk_dirty[drive] = 1;
    uint8_t* dst = disk_image[drive] + disk_position[drive];
    for (int i = 0; i < count; ++i) dst[i] = source[i ^ 1];
    disk_position[drive] += static_cast<int32_t>(rounded_to_even(count));
    return count;
}

int disk_seek(int drive, int offset) {
    // An offset equal to the image size is accepted; from there only transfers of length 0 pass
    // the range check.
    if (!valid_drive(drive) || offset < 0 || offset > DISK_IMAGE_SIZE) return -1;
    disk_position[drive] = offset;
    return 0;
}

void disk_set_geometry(uint32_t packed) {
    const int drive = static_cast<int>(packed >> 24);
    if (!valid_drive(drive)) return;
    // 0x01025009 gives drive 1 two sides, 80 tracks and 9 sectors per track. The values are stored
    // as given, and the image is left alone.
    drives[drive].sides = static_cast<int>((packed >> 16) & 0xFF);
    drives[drive].tracks = static_cast<int>((packed >> 8) & 0xFF);
    drives[drive].sectors_per_track = static_cast<int>(packed & 0xFF);
}

void disk_empty(int drive) {
    if (!valid_drive(drive)) return;
    DriveRecord& d = drives[drive];
    std::memset(disk_image[drive], 0, DISK_IMAGE_SIZE);
    d.file = nullptr;
    std::snprintf(d.name, sizeof d.name, "disk%01d", drive);
    drive_empty[drive] = 1;
    d.sides = 2;
    d.tracks = 80;
    d.sectors_per_track = 9;
    d.bytes_per_sector = SECTOR_SIZE;
    fdc_status |= FDC_WRITE_PROTECT;
}

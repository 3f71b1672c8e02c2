// Floppy controller (WD1772), DMA and the disk images (raw, MSA, ZIP).
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/paths.h"

constexpr int DISK_IMAGE_SIZE = 1075200;  // 2100 sectors of 512 bytes
constexpr int SECTOR_SIZE = 512;

struct DriveRecord {
    FILE* file;                 // open only while the image loads
    char name[PATH_CAPACITY];   // full path, so it survives directory changes
    int track;                  // head position; the track register may differ
    int sides;
    int tracks;
    int sectors_per_track;
    int bytes_per_sector;       // always 512
    long file_size;             // length of the file when last read raw
};

extern DriveRecord drives[2];
extern char* drive_a_name;
extern char* drive_b_name;
extern int drive_a_changed;
extern int drive_b_changed;
extern int fdc_motor_on;
extern uint8_t* disk_image[2];      // DISK_IMAGE_SIZE bytes each, byte i is byte i of the disk
extern uint8_t* disk_pristine[2];   // the image as inserted (allocated at first insertion)
extern uint8_t* scratch_buffer;     // DISK_IMAGE_SIZE bytes shared work buffer

extern uint8_t drive_empty[2];      // 1: the drive never held an image (commands go to drive A)
extern uint8_t fdc_step_direction;  // 1 inward, 0xFF outward
extern uint8_t disk_changed[2];     // set by every insertion; read by the save states
extern int32_t disk_position[2];    // image offset of the last transfer, advanced by what it moved

// Status bits as this controller sets them.
constexpr uint8_t FDC_MOTOR_ON = 0x80;
constexpr uint8_t FDC_WRITE_PROTECT = 0x40;
constexpr uint8_t FDC_SPIN_UP = 0x20;
constexpr uint8_t FDC_RECORD_NOT_FOUND = 0x10;
constexpr uint8_t FDC_TRACK_ZERO = 0x04;
constexpr uint8_t FDC_BUSY = 0x01;

// DMA addresses at or above this transfer nothing.
constexpr uint32_t DMA_LIMIT = 0x100000;

void disk_insert(int drive);
void fdc_execute();

// Unused by the machine itself; bounded helpers over a drive's image.
// Copies length bytes at disk_position to dest with byte pairs exchanged; dest
// must hold length rounded up to even. Returns length, or 0 when out of range.
int disk_read_bytes(uint8_t* dest, int unused, int length, int drive);
// The reverse of disk_read_bytes; marks the drive dirty.
int disk_write_bytes(const uint8_t* source, int unused, int count, int drive);
// Sets disk_position; -1 when the offset lies outside the image.
int disk_seek(int drive, int offset);
// Drive number in bits 31-24, sides 23-16, tracks 15-8, sectors per track 7-0.
void disk_set_geometry(uint32_t packed);
// Clears the drive to an empty, write-protected 2 x 80 x 9 disk named "disk<n>".
void disk_empty(int drive);

// Floppy controller (WD1772), DMA and the disk images (raw, MSA, ZIP).
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/paths.h"

constexpr int DISK_IMAGE_SIZE = 1075200;

struct DriveRecord {
    FILE* file;                 // open only while the image loads
    char name[PATH_CAPACITY];   // full path, so it survives directory changes
    int track;
    int sides;
    int tracks;
    int sectors_per_track;
    int bytes_per_sector;       // always 512
    long file_size;
};

extern DriveRecord drives[2];
extern char* drive_a_name;
extern char* drive_b_name;
extern int drive_a_changed;
extern int drive_b_changed;
extern int fdc_motor_on;
extern uint8_t* disk_image[2];      // DISK_IMAGE_SIZE bytes each, emulated layout as on disk
extern uint8_t* disk_pristine[2];   // the image as inserted (allocated at first insertion)
extern uint8_t* scratch_buffer;     // DISK_IMAGE_SIZE bytes shared work buffer

void disk_insert(int drive);
void fdc_execute();

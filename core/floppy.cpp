// Placeholder until the floppy controller lands.
#include "core/floppy.h"

DriveRecord drives[2];
char* drive_a_name = drives[0].name;
char* drive_b_name = drives[1].name;
int drive_a_changed;
int drive_b_changed;
int fdc_motor_on;
uint8_t* disk_image[2];
uint8_t* disk_pristine[2];
uint8_t* scratch_buffer;

void disk_insert(int) {}
void fdc_execute() {}

// Disk change files: a disk's changed sectors, compressed, kept beside the
// untouched image and applied again when the same disk is inserted.
#pragma once
#include <cstdint>

void attach_disk_changes(int drive);
void save_disk_changes(int drive);
// Writes the drive's pending changes now (before a re-insertion, a drive swap and exit).
void flush_disk_changes(int drive);

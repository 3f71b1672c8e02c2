// Placeholder until disk change files land.
#include "core/diskchange.h"

void attach_disk_changes(int) {}
void save_disk_changes(int) {}
void flush_disk_changes(int) {}

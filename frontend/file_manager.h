// The file manager: browse folders and choose a disk image for drive A or B.
#pragma once

// 1 when a disk was chosen, -1 when cancelled or the folder cannot be read, 0 for an empty listing.
int run_filemanager();

// Save-state slot files. The slot files live in a private folder created on first use.
#pragma once

// The private slot folder, created with mkdtemp when first needed; null if it cannot be made.
const char* state_slot_dir();
// Writes the path of slot file save_<slot>.raw into out (PATH_CAPACITY bytes); false if no folder.
bool state_slot_path(int slot, char* out);
// Deletes the four slot files (run by every memory reset).
void delete_state_files();

// Save-state slot files. The slot files live in a private folder created on first use.
#pragma once

// The private slot folder, created with mkdtemp when first needed; null if it cannot be made.
const char* state_slot_dir();
// Writes the path of slot file save_<slot>.raw into out (PATH_CAPACITY bytes); false if no folder.
bool state_slot_path(int slot, char* out);
// Each 0 on success, a negative code on failure.
int save_state(int slot);
int load_state(int slot);
int save_state_to_card(int slot);
int load_state_from_card(int slot);
// The file's size in 512-byte blocks, a partial block counting whole; 0 if it does not open.
unsigned file_size_blocks(const char* path);
// Deletes the four slot files (run by every memory reset).
void delete_state_files();

// Save states: the whole emulated machine in one of four slot files, and the
// memory-card file that keeps one slot's bytes across runs.
#pragma once
#include <array>
#include <cstdint>

constexpr int STATE_SLOTS = 4;
constexpr uint32_t STATE_FIXED_SIZE = 10728;                 // the fixed fields, before the RAM length
constexpr uint32_t STATE_HEADER_SIZE = STATE_FIXED_SIZE + 4;  // and the length itself
constexpr uint32_t STATE_RAM_BYTES = 0x100000 + 4;           // RAM and the first spill long
constexpr uint32_t STATE_COMPRESSED_LIMIT = 1075200;         // the scratch buffer's size
constexpr unsigned CARD_BLOCK = 512;

// Read and written by nothing but the save states: kept as they stand,
// replaced by a load.
extern uint8_t state_reserved[10000];
extern uint8_t timer_block_spare[5];  // the unused bytes of the timer block

// A state's fixed fields as the file holds them.
using StateBlock = std::array<uint8_t, STATE_FIXED_SIZE>;
// What a save would write of them now.
StateBlock state_block_now();
// Sets every fixed field from a block (the sound registers under the audio
// lock); the RAM is not in it.
void set_state_block(const StateBlock& block);

// The private slot folder, created with mkdtemp when first needed and removed
// at exit; null if it cannot be made.
const char* state_slot_dir();
// Writes the path of slot file save_<slot>.raw into out (PATH_CAPACITY bytes); false if no folder.
bool state_slot_path(int slot, char* out);
// 0, or -1 when the slot file cannot be written.
int save_state(int slot);
// 0, or -1 when the slot file does not open or holds what this machine cannot take.
int load_state(int slot);
// 0; -1 slot not written or read back; -2 no room; -3 card not created; -4 card write fell short.
int save_state_to_card(int slot);
// -1 no card; -2 slot not created; -3 slot write fell short; else the result of load_state.
int load_state_from_card(int slot);
// The file's size in 512-byte blocks, a partial block counting whole; 0 if it does not open.
unsigned file_size_blocks(const char* path);
// Deletes the four slot files (run by every memory reset).
void delete_state_files();

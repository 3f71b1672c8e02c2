#include "core/savestate.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/paths.h"

static char slot_dir[PATH_CAPACITY];
static bool slot_dir_made;

const char* state_slot_dir() {
    if (!slot_dir_made) {
        const char* tmp = std::getenv("TMPDIR");
        if (!tmp || !*tmp) tmp = "/tmp";
        int n = std::snprintf(slot_dir, sizeof slot_dir, "%s/quillmoor-XXXXXX", tmp);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof slot_dir || !mkdtemp(slot_dir)) return nullptr;
        slot_dir_made = true;
    }
    return slot_dir;
}

bool state_slot_path(int slot, char* out) {
    const char* dir = state_slot_dir();
    if (!dir) return false;
    int n = std::snprintf(out, PATH_CAPACITY, "%s/save_%d.raw", dir, slot);
    return n > 0 && static_cast<size_t>(n) < PATH_CAPACITY;
}

void delete_state_files() {
    if (!slot_dir_made) return;  // nothing was ever saved
    char path[PATH_CAPACITY];
    for (int slot = 0; slot < 4; ++slot)
        if (state_slot_path(slot, path)) unlink(path);
}

// Placeholders until save states land.
int save_state(int) { return -1; }
int load_state(int) { return -1; }
int save_state_to_card(int) { return -3; }
int load_state_from_card(int) { return -1; }
unsigned file_size_blocks(const char*) { return 0; }

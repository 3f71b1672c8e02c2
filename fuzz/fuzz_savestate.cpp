// Save-state and memory-card files through load_state and load_state_from_card.
// A rejected file changes nothing: the machine saved after it equals the
// machine saved before. An accepted one leaves the machine in a state its
// chips can run from.
// Input: one byte (bit 0: through the memory card), then the file's bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/floppy.h"
#include "core/ikbd.h"
#include "core/io.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/savestate.h"
#include "core/sound.h"
#include "support.h"

namespace {

constexpr int BASELINE_SLOT = 0, INPUT_SLOT = 1, CARD_SLOT = 2, CHECK_SLOT = 3;

std::vector<uint8_t> baseline;
std::string card;
bool machine_at_baseline;  // after a rejected file, which the check proved changed nothing

std::vector<uint8_t> slot_bytes(int slot) {
    char path[PATH_CAPACITY];
    if (!state_slot_path(slot, path)) fuzz_fail("no slot path");
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f) fuzz_fail("a slot file does not open");
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

// What the loop and the chips do with the loaded registers.
void run_chips() {
    for (int i = 0; i < 8; ++i) {
        mfp_count_down(512);
        mfp_count_event();
        mfp_check_interrupt();
        ikbd_transfer();
        io_read_byte(0xFFFC02);
    }
    ikbd_command_byte(0x0D);
    ikbd_mouse_report();
    sound_cycles = CYCLES_PER_SOUND_FRAME;
    sound_frame();
    fdc_execute();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_dir();
    ensure_machine_buffers();
    reset_cpu_state();
    reset_chip_registers();
    reset_ikbd_state();
    init_sound_tables();
    noise_seed = 1;
    card = fuzz_path("quillmoor.sav");
    if (save_state(BASELINE_SLOT) != 0) fuzz_fail("the baseline state does not save");
    baseline = slot_bytes(BASELINE_SLOT);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (!machine_at_baseline && load_state(BASELINE_SLOT) != 0) fuzz_fail("the baseline state does not load");
    machine_at_baseline = false;
    const bool through_card = data[0] & 1;
    int result;
    if (through_card) {
        write_input_file(card, data + 1, size - 1);
        result = load_state_from_card(CARD_SLOT);
    } else {
        char path[PATH_CAPACITY];
        if (!state_slot_path(INPUT_SLOT, path)) fuzz_fail("no slot path");
        write_input_file(path, data + 1, size - 1);
        result = load_state(INPUT_SLOT);
    }
    if (result != 0) {
        if (save_state(CHECK_SLOT) != 0) fuzz_fail("the check state does not save");
        fuzz_check(slot_bytes(CHECK_SLOT) == baseline, "a rejected file changed the machine");
        machine_at_baseline = true;
        return 0;
    }
    run_chips();
    return 0;
}

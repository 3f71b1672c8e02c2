// Save-state and memory-card files through load_state and load_state_from_card.
// A rejected file changes nothing: every value a save would hold, and the
// RAM, equal those before it. An accepted one leaves the machine in a state its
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

constexpr int INPUT_SLOT = 1, CARD_SLOT = 2;

std::string card;
std::vector<uint8_t> baseline_ram;
bool machine_at_baseline;  // after a rejected file, which the check proved changed nothing

StateBlock baseline_block;

bool machine_equals_baseline() {
    return state_block_now() == baseline_block &&
           std::memcmp(ram_base, baseline_ram.data(), baseline_ram.size()) == 0;
}

std::string slot_path(int slot) {
    char path[PATH_CAPACITY];
    if (!state_slot_path(slot, path)) fuzz_fail("no slot path");
    return path;
}

// Back to the baseline: the fixed fields and the RAM copied back, rather than
// decompressing a megabyte of RAM per input.
void restore_baseline() {
    set_state_block(baseline_block);
    std::memcpy(ram_base, baseline_ram.data(), baseline_ram.size());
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
    baseline_block = state_block_now();
    baseline_ram.assign(ram_base, ram_base + STATE_RAM_BYTES);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (!machine_at_baseline) restore_baseline();
    machine_at_baseline = false;
    const bool through_card = data[0] & 1;
    int result;
    if (through_card) {
        write_input_file(card, data + 1, size - 1);
        result = load_state_from_card(CARD_SLOT);
    } else {
        write_input_file(slot_path(INPUT_SLOT), data + 1, size - 1);
        result = load_state(INPUT_SLOT);
    }
    if (result != 0) {
        fuzz_check(machine_equals_baseline(), "a rejected file changed the machine");
        machine_at_baseline = true;
        return 0;
    }
    run_chips();
    return 0;
}

// Save-state and memory-card files through load_state and load_state_from_card.
// A rejected file changes nothing: every value a save would hold, and the
// RAM, equal those before it. An accepted one leaves the machine in a state its
// chips can run from.
// Input: one byte (bit 0: through the memory card), then the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/blitter.h"
#include "core/cpu.h"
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

struct Field {
    void* at;
    size_t size;
};
#define FIELD(x) Field{&(x), sizeof(x)}

// Every value the fixed block of a state holds, in its order (the copies in
// the timer block stand for values listed elsewhere). Compared byte for byte,
// they tell what a save would: whether the machine differs from the baseline.
const Field state_values[] = {
    FIELD(cpu.regs), FIELD(cpu.z), FIELD(cpu.n), FIELD(cpu.v), FIELD(cpu.c), FIELD(cpu.x), FIELD(cpu.t),
    FIELD(cpu.s), FIELD(cpu.prefetch), FIELD(cpu.pc), FIELD(cpu.saved_usp), FIELD(cpu.saved_ssp),
    FIELD(cpu.attention), FIELD(dfc), FIELD(sfc), FIELD(vbr), FIELD(cpu_unused_word), FIELD(int_mask),
    FIELD(cpu_unused_long), FIELD(run_state), FIELD(cpu_model), FIELD(fdc_data), FIELD(fdc_track),
    FIELD(fdc_sector), FIELD(fdc_status), FIELD(fdc_command), FIELD(fdc_force_interrupt),
    FIELD(fdc_step_direction), FIELD(drive_empty), FIELD(disk_changed), FIELD(disk_position), FIELD(mmu_config),
    FIELD(mfp), FIELD(mfp_timer_data), FIELD(mfp_timer_count), FIELD(mfp_timer_step), FIELD(timer_block_spare),
    FIELD(acia_control), FIELD(acia_status), FIELD(acia_data), FIELD(midi_control), FIELD(midi_status),
    FIELD(midi_data), FIELD(video_counter), FIELD(video_base_high), FIELD(video_base_mid), FIELD(sync_mode),
    FIELD(shift_mode), FIELD(palette), FIELD(display_changed), FIELD(hdc_register), FIELD(dma_sector_count),
    FIELD(dma_status), FIELD(dma_mode), FIELD(dma_address_high), FIELD(dma_address_mid), FIELD(dma_address_low),
    FIELD(mfp_step_table), FIELD(psg_regs), FIELD(state_reserved), FIELD(monitor_type), FIELD(blitter),
    FIELD(ikbd_joystick_hold), FIELD(ikbd_joystick_mode_set), FIELD(ikbd_command), FIELD(ikbd_queue),
    FIELD(ikbd_command_pos), FIELD(ikbd_queue_len), FIELD(ikbd_mouse.buttons), FIELD(ikbd_mouse.reported_buttons),
    Field{&ikbd_mouse.scale_x, sizeof ikbd_mouse - offsetof(IkbdMouse, scale_x)}, FIELD(ikbd_joysticks.mode),
    FIELD(ikbd_joysticks.rate), FIELD(ikbd_joysticks.state),
    Field{ikbd_joysticks.keycode_params, 4 * sizeof ikbd_joysticks.keycode_params[0]},
};
#undef FIELD

std::vector<uint8_t> state_values_now() {
    std::vector<uint8_t> bytes;
    for (const Field& f : state_values) {
        const auto* p = static_cast<const uint8_t*>(f.at);
        bytes.insert(bytes.end(), p, p + f.size);
    }
    return bytes;
}

std::vector<uint8_t> baseline_values;

bool machine_equals_baseline() {
    return state_values_now() == baseline_values &&
           std::memcmp(ram_base, baseline_ram.data(), baseline_ram.size()) == 0;
}

std::string slot_path(int slot) {
    char path[PATH_CAPACITY];
    if (!state_slot_path(slot, path)) fuzz_fail("no slot path");
    return path;
}

// Back to the baseline: every value a load sets, and the RAM, copied back,
// rather than decompressing a megabyte of RAM per input.
void restore_baseline() {
    const uint8_t* from = baseline_values.data();
    for (const Field& f : state_values) {
        std::memcpy(f.at, from, f.size);
        from += f.size;
    }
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
    baseline_values = state_values_now();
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

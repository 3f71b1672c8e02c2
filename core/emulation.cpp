// The emulation loop: batches of ten instructions, scan lines, frame ends,
// interrupt delivery and frame pacing; the menu round trip and machine reset.
#include "core/emulation.h"

#include <SDL.h>

#include <cstdint>

#include "core/cpu.h"
#include "core/diskchange.h"
#include "core/display.h"
#include "core/floppy.h"
#include "core/ikbd.h"
#include "core/input.h"
#include "core/io.h"
#include "core/memory.h"
#include "core/rom.h"
#include "core/sound.h"
#include "frontend/frontend.h"

int frameskip_option = FRAMESKIP_AUTO;
int sound_option = 1;
int save_disks_option = -1;
int vsync_option;

int emulation_running;
int current_frameskip = -1;
int frames_to_skip;
uint32_t next_frame_time;
int frame_period_ms = 20;
int video_hz = 50;
int skip_backlog;
LineRenderer line_renderer = render_line_none;
int mouse_scale = 1;
int lower_border_frames;
int disk_dirty[2];
int disk_idle_frames[2];

EmulationLoop emulation_loop;
uint32_t emulation_frames;
const OpcodeHandler* batch_handlers = opcode_table.data();

namespace {

constexpr int BATCH_INSTRUCTIONS = 10;
constexpr int FRAME_LINES = 313;
constexpr int FIRST_DISPLAY_LINE = 64;
// A batch whose instructions all counted 0 cycles (exception entries, NOPs,
// a halted CPU) still lets time pass, so that lines and frames go on.
constexpr int EMPTY_BATCH_CYCLES = 40;
constexpr int CHANGE_FILE_DELAY_FRAMES = 33;
constexpr int MOTOR_OFF_FRAMES = 150;

EmulationLoop& loop = emulation_loop;

void reset_loop_state() { loop = EmulationLoop{0, 0, 512, 64, 264, 0, 0, 0}; }

// Pending changes are written before a drive is replaced, for both drives:
// the new disk may be the one the other drive holds, and must see its changes.
void reinsert_drive(int drive) {
    for (int d = 0; d < 2; ++d) {
        flush_disk_changes(d);
        disk_dirty[d] = 0;
        disk_idle_frames[d] = 0;
    }
    disk_insert(drive);
}

// The batch cannot fetch at a; it ends after this.
[[gnu::noinline]] void fetch_fault(uint32_t a) {
    if (run_state == RUN_STATE_DOUBLE_FAULT) return;  // halted until the next reset
    if (a >= RAM_SIZE && a < HIGH_START) {
        cpu_reset();
    } else {
        // An odd program counter. The fetch is an access of its own, never a
        // further byte of the previous fault's, so it always takes its exception.
        last_fault_address = a;
        cpu_access_error(VECTOR_ADDRESS_ERROR, a, 1);
    }
}

void update_drive_icon() {
    if (drive_icon_frames > 1) {
        draw_drive_icon();
        drive_icon_frames -= 1;
    } else if (drive_icon_frames == 1) {
        erase_drive_icon();
        drive_icon_frames = 0;
    }
}

void choose_next_renderer() {
    if (frames_to_skip != 0) {
        line_renderer = render_line_none;
    } else if (shift_mode == 1) {
        mouse_scale = 2;
        line_renderer = render_line_medium;
    } else {
        mouse_scale = 1;
        line_renderer = render_line_low;
    }
}

void count_disk_change_frames() {
    if (!save_disks_option) return;
    for (int drive = 0; drive < 2; ++drive) {
        if (disk_dirty[drive]) {
            disk_dirty[drive] = 0;
            disk_idle_frames[drive] = 1;
        } else if (disk_idle_frames[drive]) {
            disk_idle_frames[drive] += 1;
            if (disk_idle_frames[drive] > CHANGE_FILE_DELAY_FRAMES) {
                save_disk_changes(drive);
                disk_idle_frames[drive] = 0;
            }
        }
    }
}

void count_motor_frames() {
    if (!fdc_motor_on) return;
    if (loop.motor_frames > MOTOR_OFF_FRAMES) {
        fdc_status &= static_cast<uint8_t>(~0x80);
        loop.motor_frames = 0;
        fdc_motor_on = 0;
    } else {
        loop.motor_frames += 1;
    }
}

void choose_frame_rate() {
    if (sync_mode & 0x02) {
        loop.cycles_per_line = 512;
        frame_period_ms = 20;
        video_hz = 50;
    } else {
        loop.cycles_per_line = 427;
        frame_period_ms = 17;
        video_hz = 60;
    }
}

// Two or more sync-mode writes in a frame open the lower border for a while.
void choose_display_window() {
    if (sync_writes <= 1) {
        if (lower_border_frames != 0) lower_border_frames -= 1;
    } else if (lower_border_frames <= 15) {
        lower_border_frames += 4;
    }
    if (lower_border_frames != 0) {
        loop.display_first_line = 84;
        loop.display_end_line = 304;
    } else {
        loop.display_first_line = 64;
        loop.display_end_line = 264;
    }
}

void frame_end() {
    refresh_borders(lower_border_frames);
    poll_input();
    frames_to_skip -= 1;
    sound_end_frame();
    update_drive_icon();
    if (current_frameskip < 0)
        frames_to_skip = auto_frame_skip();
    else if (frames_to_skip < 0)
        frames_to_skip = current_frameskip;
    choose_next_renderer();
    count_disk_change_frames();
    cpu.attention = 1;
    count_motor_frames();
    choose_frame_rate();
    choose_display_window();
    sync_writes = 0;
    loop.scan_line = 0;
    loop.vbl_pending = 1;
    emulation_frames += 1;
}

void line_end() {
    loop.scan_line += 1;
    loop.line_cycles_left += loop.cycles_per_line;
    if (loop.hbl_pending == 0) {
        loop.hbl_pending = 1;
        cpu.attention = 1;
    }
    const int line = loop.scan_line;
    if (line % 64 == 0) {
        mfp_sample_gpip(5);
        ikbd_transfer();
        mfp_sample_gpip(4);
    }
    const uint32_t base = uint32_t{video_base_high} << 16 | uint32_t{video_base_mid} << 8;
    const uint32_t line_offset = static_cast<uint32_t>(line) * 160;
    if (line < FIRST_DISPLAY_LINE) {
        video_counter = base;
    } else if (line < loop.display_end_line) {
        video_counter = base + line_offset - 10080;
        line_renderer(line - loop.display_first_line, base + line_offset - 10240);
        mfp_count_event();
    } else if (line >= FRAME_LINES) {
        frame_end();
    }
}

// At most one interrupt per check: the MFP (level 6), else VBL (4), else HBL (2).
void interrupt_check() {
    if (run_state == RUN_STATE_DOUBLE_FAULT) return;  // a halted CPU takes no interrupts
    if (!mfp_check_interrupt()) {
        if (loop.vbl_pending == 1 && int_mask <= 3) {
            cpu_interrupt(VECTOR_VBL, 4);
            loop.vbl_pending = 0;
        } else if (loop.hbl_pending == 1 && int_mask <= 1) {
            cpu_interrupt(VECTOR_HBL, 2);
            loop.hbl_pending = 0;
        }
    }
    if (loop.vbl_pending == 0 && loop.hbl_pending == 0) cpu.attention = 0;
}

inline void run_batch() {
    // Host address minus emulated address, for RAM and for 0xE00000 onwards
    // (I/O area included): one select instead of a branch per fetch.
    const uintptr_t ram_at = reinterpret_cast<uintptr_t>(ram_base);
    const uintptr_t high_at = reinterpret_cast<uintptr_t>(rom_buffer) - HIGH_START;
    const OpcodeHandler* const handlers = batch_handlers;
    int batch_cycles = 0;
    for (int i = 0; i < BATCH_INSTRUCTIONS; ++i) {
        const uint32_t pc = cpu.pc;
        const uint32_t a = pc & 0xFFFFFF;
        // The bus's even_fetchable and fetch_host_ptr, written out: through the
        // helpers GCC spills the two bases around every handler call.
        if ((a & 1) || a - RAM_SIZE < HIGH_START - RAM_SIZE || run_state == RUN_STATE_DOUBLE_FAULT) [[unlikely]] {
            fetch_fault(a);
            break;
        }
        // The program counter is stored on its own, ahead of the fetch: the
        // handler's read of it then does not wait for the fetch as well.
        const uint32_t next_pc = pc + 2;
        cpu.pc = next_pc;
        // The second word may lie in the spill bytes after RAM or the pad after the high buffer.
        const uint8_t* p = reinterpret_cast<const uint8_t*>((a < RAM_SIZE ? ram_at : high_at) + a);
        const uint32_t prefetch = uint32_t{host_load16(p)} | uint32_t{host_load16(p + 2)} << 16;
        cpu.prefetch = prefetch;
        const uint32_t opcode = prefetch & 0xFFFF;
        batch_cycles += handlers[opcode >> 3](&cpu, opcode, opcode >> 3, next_pc);
    }
    if (batch_cycles == 0) batch_cycles = EMPTY_BATCH_CYCLES;
    sound_cycles += batch_cycles;
    mfp_count_down(batch_cycles);
    loop.line_cycles_left -= batch_cycles;
    video_counter += static_cast<uint32_t>(batch_cycles) & ~3u;
    if (loop.line_cycles_left <= 0) line_end();
    if (cpu.attention == 1) interrupt_check();
}

}  // namespace

void render_line_none(int, uint32_t) {}

void reset_frame_clock() {
    next_frame_time = SDL_GetTicks() + 20;
    current_frameskip = frameskip_option;
}

int auto_frame_skip() { return auto_frame_skip_at(SDL_GetTicks()); }

// Tick counts wrap after 49 days: they are compared by their signed difference.
int auto_frame_skip_at(uint32_t t) {
    const int32_t late = static_cast<int32_t>(t - next_frame_time);
    const int32_t p = frame_period_ms;
    int skip = 0;
    if (late > -5) {
        skip = late < p ? 1 : late < 2 * p ? 2 : late < 3 * p ? 3 : 4;
        skip_backlog += skip;
        if (skip_backlog > 5) {
            skip_backlog = 2;
            next_frame_time = t;
            skip = 0;
        }
    } else if (skip_backlog != 0) {
        skip_backlog = 0;
    } else if (late < -5) {
        SDL_Delay(next_frame_time - t - 5);
    }
    next_frame_time += static_cast<uint32_t>(frame_period_ms);
    return skip;
}

int reset_machine() {
    mem_reset();
    reinsert_drive(0);
    reinsert_drive(1);
    reset_io_chips();
    cpu_reset();
    ikbd_reset();
    return 0;
}

void run_emulation_start() {
    reset_machine();
    init_screen();
    reset_input();
    load_vkbd();
    if (sound_option)
        start_emulated_sound();
    else
        SDL_PauseAudio(1);
    current_frameskip = frameskip_option;
    clear_screen();
    reset_input();
    next_frame_time = SDL_GetTicks() + 20;
    current_frameskip = frameskip_option;
    reset_loop_state();
    emulation_running = 1;
}

void run_batches(int batches) {
    for (int i = 0; i < batches; ++i) run_batch();
}

void run_frames(int frames) {
    const uint32_t target = emulation_frames + static_cast<uint32_t>(frames);
    while (emulation_frames != target) run_batch();
}

void run_emulation() {
    run_emulation_start();
    while (emulation_running) run_batch();
}

void enter_menu() {
    end_fast_forward();  // its key's release goes to the menu
    drive_a_changed = 0;
    drive_b_changed = 0;
    const int save_disks_before = save_disks_option;
    stop_emulated_sound();
    free_vkbd();
    force_border_redraw();
    start_front_end(0);
    if (sound_option == 0) SDL_PauseAudio(0);
    const int result = run_main_menu();
    return_from_menu(result, save_disks_before);
}

void return_from_menu(int result, int save_disks_before_menu) {
    release_held_input();
    // Writes made while saving was on are kept even when the menu turned it off.
    if (save_disks_before_menu && !save_disks_option) {
        for (int d = 0; d < 2; ++d) save_disk_changes(d);
    }
    if (!drive_a_changed && !drive_b_changed) menu_fade_out();
    menu_exit_hook();
    current_frameskip = frameskip_option;
    if (drive_a_changed) reinsert_drive(0);
    if (drive_b_changed) reinsert_drive(1);
    clear_screen();
    drive_icon_frames = 0;
    if (result == MENU_RESET) {
        if (save_disks_option != save_disks_before_menu) {
            reinsert_drive(0);
            reinsert_drive(1);
        }
        rom_reset_check();
        reset_io_chips();
        ikbd_reset();
        cpu_reset();
    }
    load_vkbd();
    draw_border_bands();
    if (sound_option) {
        sound_end_frame();
        start_emulated_sound();
    } else {
        SDL_PauseAudio(1);
    }
    reset_input();
    reset_frame_clock();
}

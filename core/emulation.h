// Start-up, the emulation loop, frame pacing, the menu round trip and machine reset.
#pragma once
#include <cstdint>

#include "core/cpu.h"

// Options: set by the menus, read by the core; they last for the run only.
constexpr int FRAMESKIP_AUTO = -1;
extern int frameskip_option;  // FRAMESKIP_AUTO or 0-5
extern int sound_option;      // 0 off, 1 on
extern int save_disks_option; // 0 off, -1 on
extern int vsync_option;

extern int emulation_running;
extern int current_frameskip;
extern int frames_to_skip;
extern uint32_t next_frame_time;
extern int frame_period_ms;
extern int video_hz;
extern int skip_backlog;
using LineRenderer = void (*)(int row, uint32_t address);
extern LineRenderer line_renderer;
extern int mouse_scale;
extern int lower_border_frames;
extern int disk_dirty[2];
extern int disk_idle_frames[2];

// The loop's own state, kept for the whole run; not part of save states.
struct EmulationLoop {
    int scan_line;           // 0 right after a frame end, 1-313 after each line end
    int line_cycles_left;    // may go negative; the excess carries into the next line
    int cycles_per_line;     // 512 at 50 Hz, 427 at 60 Hz
    int display_first_line;  // 64, or 84 while the window is enlarged
    int display_end_line;    // 264, or 304 while enlarged
    int vbl_pending;
    int hbl_pending;
    int motor_frames;        // frame ends counted while the floppy motor is on
};
extern EmulationLoop emulation_loop;
extern uint32_t emulation_frames;  // frame ends since program start

// The handlers the batch dispatches through: opcode_table, unless a test or
// benchmark points it at a table of its own.
extern const OpcodeHandler* batch_handlers;

// Never returns.
void run_emulation();
// Bounded runs for tests and benchmarks: the start of run_emulation, then a
// number of batches or of frame ends.
void run_emulation_start();
void run_batches(int batches);
void run_frames(int frames);
// auto_frame_skip with the time given instead of read.
int auto_frame_skip_at(uint32_t now);
// The second half of enter_menu, after the menu returned result.
void return_from_menu(int result, int save_disks_before_menu);
void reset_frame_clock();
int auto_frame_skip();
void render_line_none(int row, uint32_t address);
void enter_menu();
int reset_machine();

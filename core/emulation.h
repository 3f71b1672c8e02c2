// Start-up, the emulation loop, frame pacing, the menu round trip and machine reset.
#pragma once
#include <cstdint>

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

void run_emulation();
void reset_frame_clock();
int auto_frame_skip();
void render_line_none(int row, uint32_t address);
void enter_menu();
int reset_machine();

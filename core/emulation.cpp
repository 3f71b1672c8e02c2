// Placeholder until the emulation loop lands: the globals the other parts share.
#include "core/emulation.h"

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

void render_line_none(int, uint32_t) {}
void run_emulation() {}
void reset_frame_clock() {}
int auto_frame_skip() { return 0; }
void enter_menu() {}
int reset_machine() { return 0; }

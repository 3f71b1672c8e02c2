// Placeholder until display output lands.
#include "core/display.h"

SDL_Surface* screen;
int drive_icon_frames;

void init_screen() {}
void render_line_low(int, uint32_t) {}
void render_line_medium(int, uint32_t) {}
void clear_screen() {}
void sync_border_colour() {}
void force_border_redraw() {}
void draw_border_bands() {}
void clear_vkbd_area() {}
void refresh_borders(int) {}
void refresh_vkbd_area() {}
void toggle_fullscreen() {}
int load_drive_icons() { return 0; }
void draw_drive_icon() {}
void erase_drive_icon() {}
void set_caption_and_icon() {}

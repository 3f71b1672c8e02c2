// Display output: screen, palette, line renderers, borders, drive icon, caption.
#pragma once
#include <cstdint>

struct SDL_Surface;
extern SDL_Surface* screen;
extern int drive_icon_frames;

void init_screen();
void render_line_low(int row, uint32_t address);
void render_line_medium(int row, uint32_t address);
void clear_screen();
void sync_border_colour();
void force_border_redraw();
void draw_border_bands();
void clear_vkbd_area();
void refresh_borders(int hold);
void refresh_vkbd_area();
void toggle_fullscreen();
int load_drive_icons();
void draw_drive_icon();
void erase_drive_icon();
void set_caption_and_icon();

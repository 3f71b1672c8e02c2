// Display output: screen, palette, line renderers, borders, drive icon, caption.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

struct SDL_Surface;
extern SDL_Surface* screen;
extern int drive_icon_frames;

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 240;
constexpr uint32_t LINE_BYTES = 160;  // one displayed ST line
constexpr int BORDER_ROWS = 20;       // height of each border band
constexpr int VKBD_AREA_TOP = 200;    // first host row of the virtual keyboard area

// Host pixel value of each ST colour index, refreshed from the palette
// registers whenever display_changed is set.
extern uint16_t host_palette[16];
// Host colour the border bands (or the keyboard area) were last painted in.
extern uint16_t border_colour;
// Host row of ST display row 0: 20 with the keyboard hidden, 0 with it shown.
extern int screen_y_offset;

extern SDL_Surface* drive_icons[9];
extern int drive_icon_frame;
extern unsigned drive_icon_draws;
extern int fullscreen_toggles;

constexpr size_t WINDOW_ICON_BMP_SIZE = 3126;
extern const std::array<uint8_t, WINDOW_ICON_BMP_SIZE> window_icon_bmp;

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
void flip_screen();
void free_drive_icons();

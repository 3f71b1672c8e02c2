// The menu drawing kit: everything a menu frame is drawn with, on back_buffer.
#pragma once
#include <cstdint>

struct SDL_Surface;

// Pixel offset of the top-left background tile; it drifts one pixel right and
// down per animated draw.
extern int background_x;
extern int background_y;
// 0: the next draw_background holds still (and sets it back to 1).
extern int background_animate;
// The credits line along the top: its x and the tick count of its last start.
extern int scroller_x;
extern uint32_t scroller_start;
// False until the first animated draw starts the line.
extern bool scroller_started;
// Colour pulse of the window frame and shadow: level 0..32 and direction.
extern int pulse_level;
extern int pulse_falling;

constexpr int SCROLLER_HOME_X = 280;

// Glyph number of a character in the fonts, or -1 when it draws nothing.
int glyph_index(char c);
// The 315-character credits line.
extern const char* const scroller_text;

void darken_surface(SDL_Surface* surface, uint16_t n);
void pulse_window_colours();
void present_back_buffer();
void menu_exit_hook();
void draw_text_xy(int x, int y, const char* text, SDL_Surface* font);
void draw_background();
void draw_text_xy_plain(int x, int y, const char* text);
void draw_text_xy_accent(int x, int y, const char* text);
void draw_text_cell(int column, int row, const char* text, SDL_Surface* font);
void draw_text(int column, int row, const char* text);
void draw_text_accent(int column, int row, const char* text);
void draw_text_highlighted(int column, int row, const char* text);
void draw_progress_bar(int x, int y, int width, int height, int value, int max);
void draw_text_centred(int half_row, const char* text);
void draw_text_centred_accent(int half_row, const char* text);
void draw_number(int column, int row, int n);
void draw_number_accent(int column, int row, int n);
void draw_window(int x, int y, int width, int height, const char* title);
void menu_fade_in();
void menu_fade_out();

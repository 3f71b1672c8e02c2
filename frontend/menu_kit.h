// The menu drawing kit: everything a menu frame is drawn with, on back_buffer.
#pragma once
#include <cstdint>

struct SDL_Surface;

extern int background_x;
extern int background_y;
extern int background_animate;
extern int scroller_x;
extern uint32_t scroller_start;
extern int pulse_level;
extern int pulse_falling;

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

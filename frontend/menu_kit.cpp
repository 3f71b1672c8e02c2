// Placeholder until the drawing kit lands: nothing is drawn.
#include "frontend/menu_kit.h"

int background_x = 12345678;
int background_y = 12345678;
int background_animate = 1;
int scroller_x = 280;
uint32_t scroller_start;
int pulse_level;
int pulse_falling;

void darken_surface(SDL_Surface*, uint16_t) {}
void pulse_window_colours() {}
void present_back_buffer() {}
void menu_exit_hook() {}
void draw_text_xy(int, int, const char*, SDL_Surface*) {}
void draw_background() {}
void draw_text_xy_plain(int, int, const char*) {}
void draw_text_xy_accent(int, int, const char*) {}
void draw_text_cell(int, int, const char*, SDL_Surface*) {}
void draw_text(int, int, const char*) {}
void draw_text_accent(int, int, const char*) {}
void draw_text_highlighted(int, int, const char*) {}
void draw_progress_bar(int, int, int, int, int, int) {}
void draw_text_centred(int, const char*) {}
void draw_text_centred_accent(int, const char*) {}
void draw_number(int, int, int) {}
void draw_number_accent(int, int, int) {}
void draw_window(int, int, int, int, const char*) {}
void menu_fade_in() {}
void menu_fade_out() {}

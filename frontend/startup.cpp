// Placeholder until the front-end start-up lands: assets stay empty and the
// sounds are silent; main brings SDL up itself.
#include "frontend/startup.h"

SDL_Surface* back_buffer;
SDL_Surface* text_font;
SDL_Surface* accent_font;
SDL_Surface* background_tile;
SDL_Surface* window_tile;
uint32_t highlight_colour;
uint32_t window_shadow_colour;
uint32_t window_frame_colour;
uint32_t bar_frame_colour;
uint32_t bar_fill_colour;
uint32_t window_shadow_base;
uint32_t window_frame_base;
Mix_Chunk* menu_sounds[MENU_SOUND_COUNT];
_Mix_Music* menu_music;
int game_db_loaded;

void start_front_end(int) {}
void init_menu_audio() {}
void play_click_sound() {}
void play_file_sound() {}
void play_main_sound() {}
void play_wait_sound() {}
void play_goodbye_sound() {}
void play_save_sound() {}
void play_error_sound() {}
void set_audio_running(bool) {}

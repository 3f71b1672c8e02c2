// Front-end start-up: SDL, the screen, the joysticks, the menu assets and
// colours, the audio device with the menu sounds and music, the splash.
#pragma once
#include <cstdint>

struct SDL_Surface;
struct Mix_Chunk;
struct _Mix_Music;

extern SDL_Surface* back_buffer;
extern SDL_Surface* text_font;
extern SDL_Surface* accent_font;
extern SDL_Surface* background_tile;
extern SDL_Surface* window_tile;

// Menu colours, pixel values in the back buffer's format.
extern uint32_t highlight_colour;
extern uint32_t window_shadow_colour;
extern uint32_t window_frame_colour;
extern uint32_t bar_frame_colour;
extern uint32_t bar_fill_colour;
extern uint32_t window_shadow_base;
extern uint32_t window_frame_base;

constexpr int MENU_SOUND_COUNT = 7;
extern Mix_Chunk* menu_sounds[MENU_SOUND_COUNT];
extern _Mix_Music* menu_music;
extern int game_db_loaded;

// full = 1: the whole start-up (once); 0: the menu's fade-in only.
void start_front_end(int full);
// The five menu colours: the defaults, each replaced by its well-formed line
// of data/colors.txt; then the pulse's two base copies.
void load_menu_colours();
void init_menu_audio();
void play_click_sound();
void play_file_sound();
void play_main_sound();
void play_wait_sound();
void play_goodbye_sound();
void play_save_sound();
void play_error_sound();
void set_audio_running(bool run);

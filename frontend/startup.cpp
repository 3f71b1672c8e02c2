// Front-end start-up: SDL, the window, the joysticks, the menu images and
// colours, the audio device with the menu sounds and music, the splash.
#include "frontend/startup.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/display.h"
#include "core/fileio.h"
#include "core/input.h"
#include "core/paths.h"
#include "core/sound.h"
#include "frontend/game_db.h"
#include "frontend/main_menu.h"
#include "frontend/menu_kit.h"

// Start-up runs one chain in start_front_end: the video mode first, then a back buffer in the
// screen's format, the images, the colours mapped to that format, the audio, the splash and the
// game database. The order matters, because SDL_DisplayFormat needs a video mode and
// load_menu_colours needs back_buffer. The loaders return null when a file cannot be had; for the
// fonts and tiles that ends the process with a code of its own, while a sound, the music or the
// splash may be absent. The frames of splash and fade are composed in back_buffer and then copied
// to screen.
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
// Taken from the shadow and frame colours once data/colors.txt has been read, so they hold the
// colours in force and not the built-in defaults.
uint32_t window_shadow_base;
uint32_t window_frame_base;
Mix_Chunk* menu_sounds[MENU_SOUND_COUNT];
_Mix_Music* menu_music;
int game_db_loaded;

namespace {

constexpr Uint32 SDL_SUBSYSTEMS = SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK;
constexpr Uint32 WINDOW_FLAGS = SDL_HWSURFACE | SDL_HWPALETTE;
constexpr Uint32 FONT_KEY_FLAGS = SDL_SRCCOLORKEY | SDL_RLEACCEL;

constexpr int AUDIO_RATE = 22050;
// At 22050 frames a second, 256 frames are about 12 ms of sound per buffer.
constexpr int AUDIO_CHUNK_FRAMES = 256;
constexpr int MENU_MUSIC_VOLUME = 80;
constexpr int SHARED_CHANNEL = 0;  // effects on it cut each other off
// SDL_mixer takes -1 as a request for the first unreserved channel that is idle.
constexpr int FREE_CHANNEL = -1;

// The values index both SOUND_FILES and menu_sounds, so the three must keep the same order and
// MENU_SOUND_COUNT must grow with them.
enum MenuSound { CLICK, FILE_OPEN, MAIN, WAIT, GOODBYE, SAVE, ERROR };
constexpr std::array<const char*, MENU_SOUND_COUNT> SOUND_FILES{
    "data/click.wav", "data/file.wav", "data/main.wav",  "data/wait.wav",
    "data/goodbye.wav", "data/save.wav", "data/error.wav",
};

// Ties a key of the colours file to the global it sets and to the default red, green and blue.
struct MenuColour {
    const char* key;
    uint32_t* value;
    uint8_t r, g, b;
};
// The order here is also the order of lines expected in data/colors.txt.
const std::array<MenuColour, 5> MENU_COLOURS{{
    {"menu_inv_color", &highlight_colour, 32, 32, 64},
    {"menu_win0_color", &window_shadow_colour, 16, 8, 8},
    {"menu_win1_color", &window_frame_colour, 32, 16, 16},
    {"menu_barra0_color", &bar_frame_colour, 48, 32, 32},
    {"menu_barra1_color", &bar_fill_colour, 80, 64, 64},
}};
// fgets keeps one byte for the terminator, so up to 255 characters of a line are seen.
constexpr size_t COLOUR_LINE_CAPACITY = 256;

// Splash and background fade: each frame darkens by n, in these steps.
constexpr int FADE_IN_FIRST = 128, FADE_IN_STEP = 4;
// From 0 to 120 in steps of 8 makes 16 frames, against 32 for the fade in (128 down to 4 in steps
// of 4).
constexpr int FADE_OUT_LAST = 120, FADE_OUT_STEP = 8;
// 225 waits of 20 ms hold the picture for about 4.5 seconds.
constexpr int SPLASH_HOLD_WAITS = 225;
constexpr Uint32 FRAME_DRAW_MS = 10, FRAME_SHOW_MS = 20, DISCARD_MS = 5;

// Loads a BMP of the start-up folder into path's image; on failure, why is in reason.
SDL_Surface* load_bmp(const char* name, char (&path)[PATH_CAPACITY], const char*& reason) {
    if (!startup_path(name, path)) {
        std::snprintf(path, sizeof path, "%s", name);
        reason = "the path is too long";
        return nullptr;
    }
    SDL_RWops* rw = open_regular_rw(path);
    if (!rw) {
        reason = file_error_text(errno);
        return nullptr;
    }
    SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);
    if (!loaded) reason = SDL_GetError();
    return loaded;
}

// A start-up failure says what failed and on which file before the process ends.
[[noreturn]] void fail_start(int code, const char* what, const char* path, const char* reason) {
    std::fprintf(stderr, "quillmoor: %s %s: %s\n", what, path, reason);
    std::exit(code);
}

// Loads and converts a menu image; the process ends with load_code or
// convert_code when it cannot.
SDL_Surface* load_menu_image(const char* name, int load_code, int convert_code) {
    char path[PATH_CAPACITY];
    const char* reason = "";
    SDL_Surface* loaded = load_bmp(name, path, reason);
    if (!loaded) fail_start(load_code, "cannot load the menu image", path, reason);
    SDL_Surface* converted = SDL_DisplayFormat(loaded);
    SDL_FreeSurface(loaded);
    if (!converted) fail_start(convert_code, "cannot convert the menu image", path, SDL_GetError());
    return converted;
}

SDL_Surface* load_font(const char* name) {
    SDL_Surface* font = load_menu_image(name, -1, -2);
    // Black becomes transparent, so only the glyph pixels cover what is beneath. The key is mapped
    // with the converted surface's format and so has to follow the conversion.
    SDL_SetColorKey(font, FONT_KEY_FLAGS, SDL_MapRGB(font->format, 0, 0, 0));
    return font;
}

void bring_up_sdl() {
    SDL_Init(SDL_SUBSYSTEMS);
    screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 16, WINDOW_FLAGS);
    if (!screen) {
        std::fprintf(stderr, "SDL_SetVideoMode(): %s\n", SDL_GetError());
        std::exit(1);
    }
    SDL_ShowCursor(SDL_DISABLE);
    if (quit_pending()) menu_quit_requested = 1;  // the next call empties the queue
    SDL_JoystickEventState(SDL_ENABLE);
    SDL_JoystickOpen(0);
    SDL_JoystickOpen(1);
    set_caption_and_icon();
}

void create_back_buffer() {
    const SDL_PixelFormat* f = screen->format;
    back_buffer = SDL_CreateRGBSurface(screen->flags, screen->w, screen->h, f->BitsPerPixel, f->Rmask, f->Gmask,
                                       f->Bmask, f->Amask);
    if (!back_buffer) fail_start(-1, "cannot create", "the menu back buffer", SDL_GetError());
}

void load_menu_images() {
    text_font = load_font("data/text.bmp");
    accent_font = load_font("data/text2.bmp");
    background_tile = load_menu_image("data/background.bmp", -3, -3);
    window_tile = load_menu_image("data/window.bmp", -4, -5);
}

// "0x" and one or more hex digits; keeps the low byte of the number.
bool parse_hex_byte(const char*& p, uint8_t& out) {
    // The tests run left to right and stop at the first mismatch, so a short string is not read
    // past its terminator. On failure p and out are left alone.
    if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X') || !std::isxdigit(static_cast<unsigned char>(p[2]))) return false;
    p += 2;
    unsigned v = 0;
    for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        // Masking at each digit keeps v from overflowing however long the number is: 0x1FF goes
        // 0x01, 0x1F, 0xFF and gives 255.
        v = ((v << 4) | static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10)) & 0xFF;
    }
    out = static_cast<uint8_t>(v);
    return true;
}

// key=0xR,0xG,0xB with nothing but white space after it.
bool parse_colour_line(const char* line, const char* key, uint8_t& r, uint8_t& g, uint8_t& b) {
    const size_t key_length = std::strlen(key);
    // The '=' must follow the key directly, so a longer key that merely begins with this one is
    // refused.
    if (std::strncmp(line, key, key_length) != 0 || line[key_length] != '=') return false;
    const char* p = line + key_length + 1;
    // menu_inv_color=0x20,0x20,0x40 gives 32, 32, 64. r and g may already be written when a later
    // part fails, so the caller uses them only on true.
    if (!parse_hex_byte(p, r) || *p++ != ',' || !parse_hex_byte(p, g) || *p++ != ',' || !parse_hex_byte(p, b))
        return false;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    return *p == '\0';
}

bool blank(const char* line) {
    while (std::isspace(static_cast<unsigned char>(*line))) ++line;
    return *line == '\0';
}

// Next non-blank line into line (cut at its capacity, the rest skipped); false at the end.
bool read_line(FILE* file, char (&line)[COLOUR_LINE_CAPACITY]) {
    while (std::fgets(line, sizeof line, file)) {
        // No newline means the line was cut or is the file's last. Reading on to the newline keeps
        // the tail of a long line from counting as the next colour's line.
        if (!std::strchr(line, '\n')) {
            int c;
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
        }
        if (!blank(line)) return true;
    }
    return false;
}

// A quit request only shortens the start-up here; the screen after it acts on it.
void keep_quit_request(const SDL_Event& event) {
    if (event.type == SDL_QUIT) menu_quit_requested = 1;
}

void read_events(bool& skip) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        keep_quit_request(event);
        // The last event decides, but a quit once taken ends it whatever follows.
        skip = event.type == SDL_KEYDOWN || menu_quit_requested;
    }
}

// One frame of the splash (or, without a picture, of the background):
// darkened by n, shown, then the events read.
void show_faded_frame(SDL_Surface* picture, const SDL_Rect& at, int n, bool& skip) {
    if (picture) {
        // SDL_BlitSurface writes the clipped rectangle back into its argument, so it gets a copy
        // and at stays the same for each frame.
        SDL_Rect to = at;
        SDL_BlitSurface(picture, nullptr, back_buffer, &to);
    } else {
        draw_background();
    }
    // This darkens back_buffer in place, which is why the picture or background is drawn afresh
    // before it; otherwise the steps would add up.
    darken_surface(back_buffer, static_cast<uint16_t>(n));
    SDL_Delay(FRAME_DRAW_MS);
    SDL_BlitSurface(back_buffer, nullptr, screen, nullptr);
    SDL_UpdateRect(screen, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    SDL_Delay(FRAME_SHOW_MS);
    read_events(skip);
}

// Fades in from n = 128 down to 4; true when a key press cut it short.
bool fade_in_frames(SDL_Surface* picture, const SDL_Rect& at, bool& skip) {
    for (int n = FADE_IN_FIRST; n > 0; n -= FADE_IN_STEP) {
        show_faded_frame(picture, at, n, skip);
        if (skip) return true;
    }
    return false;
}

// The title picture: fade in, hold, fade out; a key press or a quit request
// ends it at once.
// Returns whether it was skipped.
bool show_splash() {
    char path[PATH_CAPACITY];
    const char* reason = "";
    SDL_Surface* loaded = load_bmp("data/splash.bmp", path, reason);
    if (!loaded) return false;  // the splash is optional
    SDL_Surface* picture = SDL_DisplayFormat(loaded);
    SDL_FreeSurface(loaded);
    // A picture that does not convert counts as none.
    if (!picture) return false;

    SDL_Rect at{};
    at.x = static_cast<Sint16>((back_buffer->w - picture->w) / 2);
    at.y = static_cast<Sint16>((back_buffer->h - picture->h) / 2);
    SDL_FillRect(back_buffer, nullptr, 0);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        keep_quit_request(event);
        SDL_Delay(DISCARD_MS);
    }

    // A program asked to quit before its splash showed has no use for it.
    bool skip = menu_quit_requested != 0;
    if (!skip && !fade_in_frames(picture, at, skip)) {
        for (int i = 0; i < SPLASH_HOLD_WAITS && !skip; ++i) {
            SDL_Delay(FRAME_SHOW_MS);
            read_events(skip);
        }
        for (int n = 0; n <= FADE_OUT_LAST && !skip; n += FADE_OUT_STEP) show_faded_frame(picture, at, n, skip);
    }
    SDL_FreeSurface(picture);
    return skip;
}

Mix_Chunk* load_sound(const char* name) {
    char path[PATH_CAPACITY];
    if (!startup_path(name, path)) return nullptr;
    SDL_RWops* rw = open_regular_rw(path);
    // SDL_mixer converts the sample to the open device's format here, so the device has to be
    // opened before.
    return rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
}

_Mix_Music* load_music(const char* name) {
    char path[PATH_CAPACITY];
    // Mix_LoadMUS opens the path by itself, so the regular-file test is made beforehand.
    if (!startup_path(name, path) || !is_regular_file(path)) return nullptr;
    return Mix_LoadMUS(path);
}

// The 0 plays the sound once, with no repeats, and the -1 sets no time limit.
void play(int sound, int channel) { Mix_PlayChannelTimed(channel, menu_sounds[sound], 0, -1); }

}  // namespace

void load_menu_colours() {
    // Defaults go in first, so a missing or short file still leaves all five colours set.
    for (const MenuColour& c : MENU_COLOURS) *c.value = SDL_MapRGB(back_buffer->format, c.r, c.g, c.b);
    char path[PATH_CAPACITY];
    FILE* file = startup_path("data/colors.txt", path) ? open_regular_file(path) : nullptr;
    if (file) {
        // Five lines in a fixed order; a line that is not well formed keeps its default.
        char line[COLOUR_LINE_CAPACITY];
        for (const MenuColour& c : MENU_COLOURS) {
            // Lines are matched by position among the non-blank ones: a malformed line uses up its
            // colour's turn, and an extra line at the top makes every later key mismatch.
            if (!read_line(file, line)) break;
            uint8_t r, g, b;
            if (parse_colour_line(line, c.key, r, g, b)) *c.value = SDL_MapRGB(back_buffer->format, r, g, b);
        }
        std::fclose(file);
    }
    window_shadow_base = window_shadow_colour;
    window_frame_base = window_frame_colour;
}

void init_menu_audio() {
    const bool opened = Mix_OpenAudio(AUDIO_RATE, AUDIO_S16SYS, 1, AUDIO_CHUNK_FRAMES) == 0;
    for (int i = 0; i < MENU_SOUND_COUNT; ++i) menu_sounds[i] = load_sound(SOUND_FILES[static_cast<size_t>(i)]);
    // The module player crashes on a load without an open device.
    menu_music = opened ? load_music("data/music.mod") : nullptr;
    // The -1 repeats the music without end.
    Mix_PlayMusic(menu_music, -1);
    Mix_VolumeMusic(MENU_MUSIC_VOLUME);
}

void start_front_end(int full) {
    if (!screen) bring_up_sdl();
    if (!full) {
        menu_fade_in();
        return;
    }
    create_back_buffer();
    load_menu_images();
    load_menu_colours();
    init_menu_audio();
    // A quit asked for before the start-up drew anything leaves out the fade too.
    if (!show_splash() && !menu_quit_requested) {
        bool skip = false;
        fade_in_frames(nullptr, SDL_Rect{}, skip);
    }
    build_crc_table();
    game_db_loaded = load_game_db();
}

void play_click_sound() { play(CLICK, FREE_CHANNEL); }
void play_file_sound() { play(FILE_OPEN, SHARED_CHANNEL); }
void play_main_sound() { play(MAIN, FREE_CHANNEL); }
void play_wait_sound() { play(WAIT, SHARED_CHANNEL); }
void play_goodbye_sound() { play(GOODBYE, FREE_CHANNEL); }
void play_save_sound() { play(SAVE, SHARED_CHANNEL); }
void play_error_sound() { play(ERROR, FREE_CHANNEL); }

void set_audio_running(bool run) {
    // SDL is called only when the state changes, with audio_unpaused as the record of it, so
    // repeated calls with the same value do nothing.
    if (run && !audio_unpaused) {
        SDL_PauseAudio(0);
        audio_unpaused = 1;
    } else if (!run && audio_unpaused) {
        SDL_PauseAudio(1);
        audio_unpaused = 0;
    }
}

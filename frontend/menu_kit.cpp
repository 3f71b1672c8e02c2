// The menu drawing kit: every menu frame is composed on back_buffer with these
// pieces and copied to the screen in one go.
#include "frontend/menu_kit.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/display.h"
#include "frontend/startup.h"

// One step before the first animated position, so that a static first draw
// already covers the whole screen and the first animated draw lands on -320/-240.
int background_x = -321;
int background_y = -241;
// Zero asks for one still frame: draw_background then skips the movement, the scroller and the
// colour pulse, and sets this back to 1.
int background_animate = 1;
int scroller_x = SCROLLER_HOME_X;
// SDL tick at which the scrolling text was last at its home position; scroller_x is worked out
// from it.
uint32_t scroller_start;
// Kept apart from scroller_start because 0 is a valid tick value and could not mark "not started".
bool scroller_started;
// How much the window frame colour is lowered, from 0 to PULSE_TOP; pulse_falling holds the
// direction.
int pulse_level;
int pulse_falling;

namespace {

constexpr int GLYPH_SIZE = 8;
constexpr int PULSE_STEP = 4;
// A multiple of PULSE_STEP, so the level lands exactly on 32 and on 0 before turning.
constexpr int PULSE_TOP = 32;
// The lead and the credits are 17 + 233 = 250 characters, or 2000 pixels. At this position the
// last credit letter has just left the screen and only the blank tail is still passing.
constexpr int SCROLLER_RESTART_X = -2000;
constexpr int WINDOW_TILE_WIDTH = 32;
constexpr int WINDOW_TILE_HEIGHT = 24;
constexpr int FADE_STEP_MS = 10;
constexpr int MENU_MUSIC_VOLUME = 80;

constexpr std::string_view SCROLLER_LEAD = "                 ";
constexpr std::string_view SCROLLER_CREDITS =
    "Quillmoor - a 68000 home computer with 1 MB of RAM, TOS in ROM, floppy drives, "
    "sound chip and the video shifter - insert disks, reset, save states and quit here - "
    "font, pictures, sounds and music made by the program itself - have fun";
constexpr std::string_view SCROLLER_TAIL =
    "                                                                 ";
static_assert(SCROLLER_LEAD.size() == 17 && SCROLLER_TAIL.size() == 65);
// Guards the sizes that the restart position and the 316-character array depend on: 315 characters
// plus the NUL. A change to the credits must keep their length or adjust all three.
static_assert(SCROLLER_LEAD.size() + SCROLLER_CREDITS.size() + SCROLLER_TAIL.size() == 315);

constexpr auto make_scroller_text() {
    // Zero-initialised, so the element after the last copied character is the terminator that
    // draw_text_xy stops at.
    std::array<char, 316> text{};
    size_t n = 0;
    for (std::string_view part : {SCROLLER_LEAD, SCROLLER_CREDITS, SCROLLER_TAIL})
        for (char c : part) text[n++] = c;
    return text;
}
constexpr auto SCROLLER_LINE = make_scroller_text();

SDL_Rect make_rect(int x, int y, int width, int height) {
    SDL_Rect r;
    r.x = static_cast<Sint16>(x);
    r.y = static_cast<Sint16>(y);
    r.w = static_cast<Uint16>(width);
    r.h = static_cast<Uint16>(height);
    return r;
}

void fill(int x, int y, int width, int height, uint32_t colour) {
    // Sizes are checked before they become unsigned 16-bit values, where a width of -1 would turn
    // into 65535.
    if (!back_buffer || width <= 0 || height <= 0) return;
    SDL_Rect r = make_rect(x, y, width, height);
    SDL_FillRect(back_buffer, &r, colour);
}

void blit_at(SDL_Surface* source, SDL_Rect* area, int x, int y) {
    if (!source || !back_buffer) return;
    // SDL takes only the position from the target rectangle, so its size can be 0. A null area
    // copies the whole source.
    SDL_Rect to = make_rect(x, y, 0, 0);
    SDL_BlitSurface(source, area, back_buffer, &to);
}

uint8_t lowered(uint8_t v, int by) { return static_cast<uint8_t>(v > by ? v - by : 0); }

// Reads the pixel format of back_buffer, so callers must have checked that it is not null.
uint32_t lowered_colour(uint32_t base, int by) {
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(base, back_buffer->format, &r, &g, &b);
    return SDL_MapRGB(back_buffer->format, lowered(r, by), lowered(g, by), lowered(b, by));
}

// Rounds down for negative values too, where plain division rounds towards zero: -3 gives -2 and 3
// gives 1.
int floor_half(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// Six frames of the background darkened by each n in turn, music following.
void fade(const std::array<int, 6>& steps) {
    for (int n : steps) {
        Mix_VolumeMusic(MENU_MUSIC_VOLUME - 2 * n);
        // The background is redrawn for every step, so each n darkens a fresh picture and the
        // steps do not add up.
        draw_background();
        darken_surface(back_buffer, static_cast<uint16_t>(n));
        SDL_Delay(FADE_STEP_MS);
        if (back_buffer && screen) {
            SDL_BlitSurface(back_buffer, nullptr, screen, nullptr);
            SDL_UpdateRect(screen, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
        }
        SDL_Delay(FADE_STEP_MS);
    }
}

}  // namespace

// Gives the position in the font strip, where digits come first, then capitals, then small
// letters, then signs: 'C' is 12 and 'a' is 36. A space and other characters without a glyph give
// -1.
int glyph_index(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
    if (c >= 'a' && c <= 'z') return 36 + (c - 'a');
    switch (c) {
        case '#': return 62;
        case '=': return 63;
        case '.': return 64;
        case '/': return 65;
        case ',': return 66;
        case ':': return 67;
        case '-':
        case '_': return 68;
        case '(': return 69;
        case ')': return 70;
        default: return -1;
    }
}

const char* const scroller_text = SCROLLER_LINE.data();

void darken_surface(SDL_Surface* surface, uint16_t n) {
    // The loop below reads two bytes per pixel, so surfaces of other depths are left as they are.
    if (!surface || surface->format->BytesPerPixel != 2) return;
    const SDL_PixelFormat* f = surface->format;
    if (SDL_LockSurface(surface) != 0) return;
    const std::array<uint32_t, 3> masks{f->Rmask, f->Gmask, f->Bmask};
    const std::array<uint8_t, 3> shifts{f->Rshift, f->Gshift, f->Bshift};
    for (int y = 0; y < surface->h; ++y) {
        // Rows are found by pitch, not by width, since SDL may pad them.
        uint8_t* row = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
        for (int x = 0; x < surface->w; ++x) {
            uint16_t p;
            std::memcpy(&p, row + 2 * x, 2);
            uint32_t out = 0;
            for (size_t i = 0; i < 3; ++i) {
                uint32_t v = (p & masks[i]) >> shifts[i];
                // Subtracts n from the raw channel value, not from an 8-bit one, and stops at 0 so
                // no channel borrows from its neighbour. In 5-6-5 format white with n = 16 becomes
                // 15, 47, 15, or 0x7DEF.
                v = v > n ? v - n : 0;
                out |= (v << shifts[i]) & masks[i];
            }
            p = static_cast<uint16_t>(out);
            std::memcpy(row + 2 * x, &p, 2);
        }
    }
    SDL_UnlockSurface(surface);
}

void pulse_window_colours() {
    if (!back_buffer) return;
    // Both colours are worked out from the fixed base colours, so rounding does not build up over
    // many pulses. The shadow moves by an eighth of the level, at most 4.
    window_shadow_colour = lowered_colour(window_shadow_base, pulse_level >> 3);
    window_frame_colour = lowered_colour(window_frame_base, pulse_level);
    // At either end a call only turns the direction, so 0 and 32 each last two calls and a full
    // cycle takes 18.
    if (pulse_falling) {
        if (pulse_level > 0)
            pulse_level -= PULSE_STEP;
        else
            pulse_falling = 0;
    } else {
        if (pulse_level < PULSE_TOP)
            pulse_level += PULSE_STEP;
        else
            pulse_falling = 1;
    }
}

void present_back_buffer() {
    SDL_Delay(FADE_STEP_MS);
    if (!back_buffer || !screen) return;
    SDL_BlitSurface(back_buffer, nullptr, screen, nullptr);
    // All zeros make SDL update the whole screen.
    SDL_UpdateRect(screen, 0, 0, 0, 0);
}

void menu_exit_hook() {}

void draw_text_xy(int x, int y, const char* text, SDL_Surface* font) {
    if (!text) return;
    // Positions wrap in 16 bits, as SDL's rectangles hold them.
    uint16_t px = static_cast<uint16_t>(x);
    const int16_t py = static_cast<int16_t>(y);
    for (const char* c = text; *c; ++c) {
        int g = glyph_index(*c);
        if (g >= 0) {
            SDL_Rect glyph = make_rect(GLYPH_SIZE * g, 0, GLYPH_SIZE, GLYPH_SIZE);
            // The cast back to signed lets text start left of the screen: -2000 is held as 63536
            // and becomes -2000 again here.
            blit_at(font, &glyph, static_cast<int16_t>(px), py);
        }
        // Advances for characters without a glyph too, which is how spaces leave a gap.
        px = static_cast<uint16_t>(px + GLYPH_SIZE);
    }
}

void draw_background() {
    if (background_animate) {
        // Moves one pixel per draw up to 0 and then jumps back by a full screen width; from the
        // initial -321 the first moving draw gives -320.
        background_x = background_x < 0 ? background_x + 1 : -(screen ? screen->w : SCREEN_WIDTH);
        background_y = background_y < 0 ? background_y + 1 : -(screen ? screen->h : SCREEN_HEIGHT);
    }
    if (back_buffer && background_tile && background_tile->w > 0 && background_tile->h > 0) {
        const int tw = background_tile->w, th = background_tile->h;
        // Starts at the negative offset and runs past the far edges, so the moving tiles leave no
        // strip uncovered.
        for (int x = background_x; x < back_buffer->w + tw - 1; x += tw)
            for (int y = background_y; y < back_buffer->h + th - 1; y += th) blit_at(background_tile, nullptr, x, y);
    }
    if (!background_animate) {
        // The still frame is used up here; returning now also leaves the scroller and the window
        // colours unchanged.
        background_animate = 1;
        return;
    }
    const uint32_t now = SDL_GetTicks();
    if (!scroller_started) {
        scroller_started = true;
        scroller_start = now;
    }
    // One pixel to the left for every 16 ms, whatever the frame rate: 1600 ms after the start the
    // text is 100 pixels from home. The unsigned subtraction stays right when the tick counter
    // wraps.
    scroller_x = SCROLLER_HOME_X - static_cast<int>((now - scroller_start) >> 4);
    if (scroller_x < SCROLLER_RESTART_X) {
        scroller_start = now;
        scroller_x = SCROLLER_HOME_X;
    }
    draw_text_xy(scroller_x, 0, scroller_text, accent_font);
    // Runs after the background, so windows drawn later in the same frame use the new colours.
    pulse_window_colours();
}

void draw_text_xy_plain(int x, int y, const char* text) { draw_text_xy(x, y, text, text_font); }
void draw_text_xy_accent(int x, int y, const char* text) { draw_text_xy(x, y, text, accent_font); }

void draw_text_cell(int column, int row, const char* text, SDL_Surface* font) {
    draw_text_xy(static_cast<int16_t>(GLYPH_SIZE * column), static_cast<int16_t>(GLYPH_SIZE * row), text, font);
}

void draw_text(int column, int row, const char* text) { draw_text_cell(column, row, text, text_font); }
void draw_text_accent(int column, int row, const char* text) { draw_text_cell(column, row, text, accent_font); }

void draw_text_highlighted(int column, int row, const char* text) {
    if (!text) return;
    const int length = static_cast<int>(std::strlen(text));
    // The bar reaches 2 pixels beyond the text on every side, hence 4 more than the text width and
    // 12 for the 8-pixel height. It must be filled before the text, or it would cover it.
    fill(static_cast<int16_t>(GLYPH_SIZE * column - 2), static_cast<int16_t>(GLYPH_SIZE * row - 2),
         static_cast<uint16_t>(GLYPH_SIZE * length + 4), 12, highlight_colour);
    draw_text_cell(column, row, text, accent_font);
}

void draw_progress_bar(int x, int y, int width, int height, int value, int max) {
    fill(x - 1, y - 1, width + 2, height + 2, bar_frame_colour);
    // Without a usable maximum only the frame is drawn, and the division below is avoided.
    if (max <= 0) return;
    // Multiplied in 64 bits before dividing, so large values neither overflow nor lose precision:
    // 50 of 200 in a width of 100 fills 25.
    const int64_t filled = static_cast<int64_t>(value) * width / max;
    if (filled > 0) fill(x, y, static_cast<int>(filled < 0xFFFF ? filled : 0xFFFF), height, bar_fill_colour);
}

static void draw_centred(int half_row, const char* text, SDL_Surface* font) {
    if (!text) return;
    const int length = static_cast<int>(std::strlen(text));
    // Column 20 is the middle of a 40-column line, so 10 characters start at column 15. Half rows
    // round down: 7 becomes row 3.
    draw_text_cell(20 - length / 2, half_row / 2, text, font);
}

void draw_text_centred(int half_row, const char* text) { draw_centred(half_row, text, text_font); }
void draw_text_centred_accent(int half_row, const char* text) { draw_centred(half_row, text, accent_font); }

static void draw_number_in(int column, int row, int n, SDL_Surface* font) {
    char text[24];
    std::snprintf(text, sizeof text, "%d", n);
    draw_text_cell(column, row, text, font);
}

void draw_number(int column, int row, int n) { draw_number_in(column, row, n, text_font); }
void draw_number_accent(int column, int row, int n) { draw_number_in(column, row, n, accent_font); }

void draw_window(int x, int y, int width, int height, const char* title) {
    // Position snaps down to the 8-pixel text grid and size to whole tiles, so text cells line up
    // with the window. For example x = 54, width 250 gives left 48 and 7 tiles, 224 pixels.
    const int column = x / GLYPH_SIZE, row = y / GLYPH_SIZE;
    const int across = width / WINDOW_TILE_WIDTH, down = height / WINDOW_TILE_HEIGHT;
    const int left = GLYPH_SIZE * column, top = GLYPH_SIZE * row;
    const int inner_width = WINDOW_TILE_WIDTH * across, inner_height = WINDOW_TILE_HEIGHT * down;
    const int cells_across = 4 * across;

    // Painted from back to front: the frame covers most of the shadow, leaving 10 pixels of it at
    // the right and the bottom, and the tiles then cover the frame's inside.
    fill(left + 6, top - 4, inner_width + 6, inner_height + 18, window_shadow_colour);
    fill(left - 2, top - 10, inner_width + 4, inner_height + 14, window_frame_colour);
    for (int j = 0; j < down; ++j)
        for (int i = 0; i < across; ++i)
            blit_at(window_tile, nullptr, left + WINDOW_TILE_WIDTH * i, top + WINDOW_TILE_HEIGHT * j);

    // The title bar is the text row above the tiles; the frame starts 10 pixels above them to make
    // room for it.
    draw_text_cell(column, row - 1, "o -", accent_font);
    draw_text_cell(column + cells_across - 6, row - 1, "-- =ox", accent_font);
    if (title) {
        const int length = static_cast<int>(std::strlen(title));
        // A title wider than the window gives a negative offset and hangs over both sides. A
        // 13-character title over 28 cells starts at cell 7.
        draw_text_cell(column + floor_half(cells_across - length), row - 1, title, accent_font);
    }
}

// Ends with n = 0, the background at full brightness.
void menu_fade_in() { fade({80, 64, 48, 32, 16, 0}); }
// The same steps backwards; the last, 80, is more than a six-bit channel can hold, so a 16-bit
// picture in 5-6-5 format ends black.
void menu_fade_out() { fade({0, 16, 32, 48, 64, 80}); }

#include "core/display.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fileio.h"
#include "core/io.h"
#include "core/memory.h"
#include "core/paths.h"
#include "frontend/vkbd.h"
#include "window_icon.h"

SDL_Surface* screen;
int drive_icon_frames;

uint16_t host_palette[16] = {0x0000, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080,
                             0x0100, 0x0200, 0x0400, 0x0800, 0x1000, 0x2000, 0x4000, 0x8000};
uint16_t border_colour;
int screen_y_offset = BORDER_ROWS;

SDL_Surface* drive_icons[9];
int drive_icon_frame;
unsigned drive_icon_draws;
int fullscreen_toggles;

const std::array<uint8_t, WINDOW_ICON_BMP_SIZE> window_icon_bmp = window_icon_bmp_image;

namespace {

constexpr uint32_t VIDEO_FLAGS_WINDOW = SDL_HWSURFACE | SDL_HWPALETTE;
constexpr uint32_t VIDEO_FLAGS_FULLSCREEN = SDL_HWSURFACE | SDL_HWPALETTE | SDL_FULLSCREEN;
constexpr int ROW_BYTES = SCREEN_WIDTH * 2;
constexpr int DRIVE_ICON_X = 300, DRIVE_ICON_Y = 220, DRIVE_ICON_SIZE = 20;

// One bitplane byte to its eight pixels' bits, pixels 0-3 (leftmost first)
// in bits 0, 4, 8, 12 and pixels 4-7 in bits 32, 36, 40, 44: weighting the
// four planes by 1, 2, 4, 8 and adding gives each pixel's colour index in its
// own nibble, without carries, and each half in the low 16 bits of a register.
constexpr std::array<uint64_t, 256> low_plane_bits = [] {
    std::array<uint64_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned i = 0; i < 8; ++i)
            if ((b >> (7 - i)) & 1) table[b] |= uint64_t{1} << (i < 4 ? 4 * i : 32 + 4 * (i - 4));
    return table;
}();
// The same for medium resolution, where each host pixel shows two ST pixels
// as palette entry left + 4 * right: one byte of a plane covers four host
// pixels, the left ST pixel's bit at 4k and the right one's at 4k + 2.
// Weighting the two planes by 1 and 2 gives the entries.
constexpr std::array<uint16_t, 256> medium_plane_bits = [] {
    std::array<uint16_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned k = 0; k < 4; ++k) {
            if ((b >> (7 - 2 * k)) & 1) table[b] = static_cast<uint16_t>(table[b] | 1u << (4 * k));
            if ((b >> (6 - 2 * k)) & 1) table[b] = static_cast<uint16_t>(table[b] | 1u << (4 * k + 2));
        }
    return table;
}();

// ST colour level 0-7 to an 8-bit component.
constexpr std::array<uint8_t, 8> level_to_component = [] {
    std::array<uint8_t, 8> table{};
    for (int level = 0; level < 8; ++level) table[static_cast<size_t>(level)] = static_cast<uint8_t>(level * 36.428);
    return table;
}();

uint8_t* screen_pixels;
int screen_pitch;
int previous_hold;
std::array<uint8_t, SCREEN_HEIGHT * ROW_BYTES> fullscreen_copy;

[[noreturn]] void fail_video_mode() {
    std::fprintf(stderr, "SDL_SetVideoMode(): %s\n", SDL_GetError());
    std::exit(1);
}

void record_screen_geometry() {
    screen_pixels = static_cast<uint8_t*>(screen->pixels);
    screen_pitch = screen->pitch;
}

bool lock_screen() { return !SDL_MUSTLOCK(screen) || SDL_LockSurface(screen) == 0; }
void unlock_screen() {
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
}

void fill_rows(int top, int count, uint16_t colour) {
    SDL_Rect rows{0, static_cast<Sint16>(top), SCREEN_WIDTH, static_cast<Uint16>(count)};
    SDL_FillRect(screen, &rows, colour);
    SDL_UpdateRect(screen, 0, top, SCREEN_WIDTH, static_cast<Uint32>(count));
}

void paint_border_bands() {
    fill_rows(0, BORDER_ROWS, border_colour);
    fill_rows(SCREEN_HEIGHT - BORDER_ROWS, BORDER_ROWS, border_colour);
    screen_y_offset = BORDER_ROWS;
}

// The keyboard's picture goes back over the area just filled.
void redraw_vkbd() { draw_vkbd(); }

void paint_vkbd_area() {
    fill_rows(VKBD_AREA_TOP, SCREEN_HEIGHT - VKBD_AREA_TOP, border_colour);
    redraw_vkbd();
}

void convert_palette(int entries) {
    if (!display_changed) return;
    display_changed = 0;
    for (int i = 0; i < entries; ++i) {
        unsigned v = palette[i];
        host_palette[i] = static_cast<uint16_t>(SDL_MapRGB(screen->format, level_to_component[(v >> 8) & 7],
                                                           level_to_component[(v >> 4) & 7], level_to_component[v & 7]));
    }
}

// The line's 160 bytes: straight from RAM when they all lie inside it,
// otherwise the words inside RAM copied into a zeroed buffer, so that the rest
// shows colour 0 and nothing outside RAM is read.
const uint8_t* line_source(uint32_t address, std::array<uint8_t, LINE_BYTES>& partial) {
    if (uint64_t{address} + LINE_BYTES <= RAM_SIZE) return ram_base + address;
    partial.fill(0);
    for (uint32_t i = 0; i < LINE_BYTES; i += 2)
        if (uint64_t{address} + i + 2 <= RAM_SIZE) std::memcpy(&partial[i], ram_base + address + i, 2);
    return partial.data();
}

// Two host pixels, left in the low half, for each byte of two palette
// entries (left in the low nibble); rebuilt whenever host_palette differs
// from the copy it was made from.
std::array<uint32_t, 256> pixel_pairs;
std::array<uint16_t, 16> pixel_pairs_palette;
bool pixel_pairs_made;

void refresh_pixel_pairs() {
    if (pixel_pairs_made && std::memcmp(pixel_pairs_palette.data(), host_palette, sizeof host_palette) == 0) return;
    std::memcpy(pixel_pairs_palette.data(), host_palette, sizeof host_palette);
    for (unsigned i = 0; i < 256; ++i) pixel_pairs[i] = uint32_t{host_palette[i & 15]} | uint32_t{host_palette[i >> 4]} << 16;
    pixel_pairs_made = true;
}

// Four host pixels from four palette entries, one per nibble of the low
// 16 bits, leftmost lowest.
void store_four(uint8_t* dest, uint32_t entries) {
    std::memcpy(dest, &pixel_pairs[entries & 0xFF], 4);
    std::memcpy(dest + 4, &pixel_pairs[(entries >> 8) & 0xFF], 4);
}

// Emulated memory holds each plane word in host order: the high byte, the
// left eight pixels, comes second.
void draw_low_eight(uint8_t* dest, const uint8_t* plane_bytes) {
    const auto& bits = low_plane_bits;
    const uint64_t entries = bits[plane_bytes[0]] + 2 * bits[plane_bytes[2]] + 4 * bits[plane_bytes[4]] +
                             8 * bits[plane_bytes[6]];
    store_four(dest, static_cast<uint32_t>(entries));
    store_four(dest + 8, static_cast<uint32_t>(entries >> 32));
}

void draw_low_group(uint8_t* dest, const uint8_t* src) {
    draw_low_eight(dest, src + 1);
    draw_low_eight(dest + 16, src);
}

// 16 ST pixels of each of two planes to 8 host pixels.
void draw_medium_block(uint8_t* dest, const uint8_t* words) {
    const auto& bits = medium_plane_bits;
    store_four(dest, bits[words[1]] + 2u * bits[words[3]]);
    store_four(dest + 8, bits[words[0]] + 2u * bits[words[2]]);
}

void draw_medium_group(uint8_t* dest, const uint8_t* src) {
    draw_medium_block(dest, src);
    draw_medium_block(dest + 16, src + 4);
}

// Table lookups do not vectorise: the vectorised loop gathers through the
// stack at twice the instructions.
#if defined(__GNUC__) && !defined(__clang__)
#define QM_SCALAR_LOOPS [[gnu::optimize("no-tree-vectorize")]]
#else
#define QM_SCALAR_LOOPS
#endif

template <int PALETTE_ENTRIES, void (*DRAW_GROUP)(uint8_t*, const uint8_t*)>
QM_SCALAR_LOOPS void render_line(int row, uint32_t address) {
    if (!screen) return;
    convert_palette(PALETTE_ENTRIES);
    int64_t y = int64_t{row} + screen_y_offset;
    if (y < 0 || y >= SCREEN_HEIGHT) return;
    refresh_pixel_pairs();
    if (!lock_screen()) return;
    if (screen->pixels != screen_pixels || screen->pitch != screen_pitch) record_screen_geometry();

    std::array<uint8_t, LINE_BYTES> partial;
    const uint8_t* src = line_source(address, partial);
    uint8_t* dest = screen_pixels + y * screen_pitch;
#ifdef __clang__
#pragma clang loop vectorize(disable) unroll_count(4)
#else
#pragma GCC unroll 4
#endif
    for (uint32_t group = 0; group < LINE_BYTES / 8; ++group) DRAW_GROUP(dest + group * 32, src + group * 8);

    unlock_screen();
    SDL_UpdateRect(screen, 0, static_cast<Sint32>(y), SCREEN_WIDTH, 1);
}

// Copies the picture row by row through the given pitch, between the screen
// and a packed 320x240 buffer.
void copy_picture(uint8_t* packed, bool to_screen) {
    if (!lock_screen()) return;
    uint8_t* pixels = static_cast<uint8_t*>(screen->pixels);
    int rows = screen->h < SCREEN_HEIGHT ? screen->h : SCREEN_HEIGHT;
    size_t row_bytes = screen->pitch < ROW_BYTES ? static_cast<size_t>(screen->pitch) : ROW_BYTES;
    for (int y = 0; y < rows; ++y) {
        uint8_t* on_screen = pixels + static_cast<ptrdiff_t>(y) * screen->pitch;
        uint8_t* in_buffer = packed + static_cast<ptrdiff_t>(y) * ROW_BYTES;
        if (to_screen)
            std::memcpy(on_screen, in_buffer, row_bytes);
        else
            std::memcpy(in_buffer, on_screen, row_bytes);
    }
    unlock_screen();
}

SDL_Rect drive_icon_box() {
    return SDL_Rect{DRIVE_ICON_X, DRIVE_ICON_Y, DRIVE_ICON_SIZE, DRIVE_ICON_SIZE};
}

}  // namespace

void init_screen() {
    if (!screen) {
        screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 16, VIDEO_FLAGS_FULLSCREEN);
        SDL_ShowCursor(SDL_DISABLE);
        if (!screen) fail_video_mode();
        SDL_FillRect(screen, nullptr, 0);
    }
    record_screen_geometry();
    screen_y_offset = BORDER_ROWS;
}

void render_line_low(int row, uint32_t address) { render_line<16, draw_low_group>(row, address); }
void render_line_medium(int row, uint32_t address) { render_line<4, draw_medium_group>(row, address); }

void clear_screen() {
    if (!screen) return;
    SDL_FillRect(screen, nullptr, border_colour);
    SDL_Flip(screen);
}

void sync_border_colour() { border_colour = host_palette[0]; }
void force_border_redraw() { border_colour = static_cast<uint16_t>(~host_palette[0]); }

void draw_border_bands() {
    if (!screen) return;
    paint_border_bands();
}

void clear_vkbd_area() {
    if (!screen) return;
    fill_rows(VKBD_AREA_TOP, SCREEN_HEIGHT - VKBD_AREA_TOP, border_colour);
    screen_y_offset = 0;
}

// While the display window is enlarged its lines cover the bands; once it
// closes, the bands still hold the last enlarged picture and are repainted.
void refresh_borders(int hold) {
    if (!screen) return;
    bool window_closed = previous_hold != 0 && hold == 0;
    previous_hold = hold;
    if (screen_y_offset == 0) {
        if (window_closed) {
            border_colour = host_palette[0];
            paint_vkbd_area();
        }
        return;
    }
    if (host_palette[0] == border_colour && !window_closed) return;
    border_colour = host_palette[0];
    if (hold) return;
    paint_border_bands();
}

void refresh_vkbd_area() {
    if (!screen || screen_y_offset != 0 || host_palette[0] == border_colour) return;
    border_colour = host_palette[0];
    paint_vkbd_area();
}

void toggle_fullscreen() {
    if (!screen) return;
    fullscreen_copy.fill(0);
    copy_picture(fullscreen_copy.data(), false);

    screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 16,
                              fullscreen_toggles % 2 == 0 ? VIDEO_FLAGS_FULLSCREEN : VIDEO_FLAGS_WINDOW);
    if (!screen) fail_video_mode();
    record_screen_geometry();
    copy_picture(fullscreen_copy.data(), true);

    force_border_redraw();
    fullscreen_toggles += 1;

    border_colour = host_palette[0];
    if (screen_y_offset == 0)
        paint_vkbd_area();
    else
        paint_border_bands();
}

void flip_screen() {
    if (screen) SDL_Flip(screen);
}

int load_drive_icons() {
    free_drive_icons();
    for (int n = 0; n < 9; ++n) {
        char name[32];
        char path[PATH_CAPACITY];
        std::snprintf(name, sizeof name, "data/disk%i.bmp", n);
        if (!startup_path(name, path)) return -1;
        SDL_RWops* rw = open_regular_rw(path);
        SDL_Surface* loaded = rw ? SDL_LoadBMP_RW(rw, 1) : nullptr;
        if (!loaded) return -1;
        SDL_Surface* converted = SDL_DisplayFormat(loaded);
        SDL_FreeSurface(loaded);
        if (!converted) return -1;
        SDL_SetColorKey(converted, SDL_SRCCOLORKEY | SDL_RLEACCEL, 0);
        drive_icons[n] = converted;
    }
    return 0;
}

void free_drive_icons() {
    for (SDL_Surface*& icon : drive_icons) {
        if (icon) SDL_FreeSurface(icon);
        icon = nullptr;
    }
}

void draw_drive_icon() {
    if (!screen) return;
    SDL_Rect box = drive_icon_box();
    SDL_FillRect(screen, &box, border_colour);
    if (drive_icon_frame >= 0 && drive_icon_frame < 9 && drive_icons[drive_icon_frame])
        SDL_BlitSurface(drive_icons[drive_icon_frame], nullptr, screen, &box);
    SDL_UpdateRect(screen, box.x, box.y, box.w, box.h);
    if (drive_icon_draws % 4 == 0) drive_icon_frame = (drive_icon_frame + 1) % 8;
    drive_icon_draws += 1;
}

void erase_drive_icon() {
    if (!screen) return;
    SDL_Rect box = drive_icon_box();
    SDL_FillRect(screen, &box, border_colour);
    SDL_UpdateRect(screen, box.x, box.y, box.w, box.h);
}

void set_caption_and_icon() {
    SDL_WM_SetCaption("Quillmoor", "Quillmoor");
    SDL_ShowCursor(SDL_DISABLE);
    SDL_Surface* icon = SDL_LoadBMP_RW(SDL_RWFromConstMem(window_icon_bmp.data(), WINDOW_ICON_BMP_SIZE), 1);
    if (icon) {
        SDL_WM_SetIcon(icon, nullptr);
        SDL_FreeSurface(icon);
    }
}

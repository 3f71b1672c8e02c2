// The virtual keyboard: a picture of the keyboard beneath the emulated screen,
// a blinking cursor box moved key by key, and a legend of the selected key.
// Everything draws straight to the screen.
#include "frontend/vkbd.h"

#include <SDL.h>

#include <cstdio>

#include "core/display.h"
#include "core/fileio.h"
#include "core/paths.h"

// load_vkbd fills the keyboard picture and the key previews, and step_vkbd then runs once per
// step, turning the bits of vkbd_moves into a cursor move, a typed key or a latched key. The
// cursor box is painted over the picture on screen, so it is removed by drawing the whole picture
// again. vkbd_cursor indexes both vkbd_keys and vkbd_key_images. Without a loaded picture or a
// screen, drawing and stepping do nothing.
SDL_Surface* vkbd_image;
// Filled from slot 0 up to the first image that does not load; the slots after it are null and
// show no preview.
SDL_Surface* vkbd_key_images[VKBD_IMAGE_SLOTS];
int vkbd_cursor;
uint32_t vkbd_cursor_colour;
int vkbd_visible;
int vkbd_moves;
int vkbd_latched_key;

namespace {

// A data file as a display-format surface, or null with SDL's error set.
SDL_Surface* load_display_bmp(const char* name) {
    char path[PATH_CAPACITY];
    if (!startup_path(name, path)) {
        // load_vkbd prints SDL_GetError, so failures outside SDL put their reason there too.
        SDL_SetError("Path too long: %s", name);
        return nullptr;
    }
    SDL_RWops* rw = open_regular_rw(path);
    if (!rw) {
        SDL_SetError("Couldn't open %s", path);
        return nullptr;
    }
    SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);
    if (!loaded) return nullptr;
    SDL_Surface* converted = SDL_DisplayFormat(loaded);
    SDL_FreeSurface(loaded);
    return converted;
}

void free_surface(SDL_Surface*& surface) {
    if (surface) SDL_FreeSurface(surface);
    // The reference lets the caller's pointer become null, so freeing twice does no harm.
    surface = nullptr;
}

// Blits at (x, y) and updates what SDL clipped the blit to.
void blit_to_screen(SDL_Surface* image, int x, int y) {
    SDL_Rect at{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_BlitSurface(image, nullptr, screen, &at);
    SDL_UpdateRect(screen, at.x, at.y, at.w, at.h);
}

void draw_preview() {
    SDL_Surface* preview = vkbd_key_images[vkbd_cursor];
    if (preview) blit_to_screen(preview, VKBD_X + vkbd_image->w + VKBD_PREVIEW_GAP, VKBD_Y + VKBD_PREVIEW_GAP);
}

void draw_cursor_box() {
    const VkbdKey& key = vkbd_keys[static_cast<size_t>(vkbd_cursor)];
    SDL_Rect box{static_cast<Sint16>(VKBD_X + key.x), static_cast<Sint16>(VKBD_Y + key.y), key.w, key.h};
    SDL_FillRect(screen, &box, vkbd_cursor_colour);
    SDL_UpdateRect(screen, box.x, box.y, box.w, box.h);
    // Inverting the colour after each draw makes the box blink between two colours from one step
    // to the next.
    vkbd_cursor_colour = ~vkbd_cursor_colour;
}

}  // namespace

int load_vkbd() {
    // Releases an earlier load first, and leaves every preview slot null for the loop below to
    // stop in.
    free_vkbd();
    vkbd_image = load_display_bmp("data/vkbd.bmp");
    if (!vkbd_image) {
        std::printf("Virtual Keyboard Bitmap Error: %s\n", SDL_GetError());
        return -1;
    }
    for (int i = 0; i < VKBD_IMAGE_SLOTS; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "data/key%i.bmp", i);
        vkbd_key_images[i] = load_display_bmp(name);
        if (!vkbd_key_images[i]) break;
    }
    vkbd_cursor = 0;
    vkbd_visible = 0;
    vkbd_latched_key = 0;
    return 0;
}

void free_vkbd() {
    for (SDL_Surface*& preview : vkbd_key_images) free_surface(preview);
    free_surface(vkbd_image);
    vkbd_visible = 0;
}

void draw_vkbd() {
    if (!vkbd_image || !screen) return;
    blit_to_screen(vkbd_image, VKBD_X, VKBD_Y);
    draw_preview();
}

int step_vkbd() {
    if (!vkbd_image || !screen) return 0;
    const int moves = vkbd_moves;
    // Must come before vkbd_cursor changes, and covers the typed and latched cases as well.
    if (moves) draw_vkbd();  // erases the old cursor box
    if (moves & VKBD_MOVE_TYPE) {
        // Cleared so that one press types one key; the direction bits are not cleared here.
        vkbd_moves = 0;
        return vkbd_keys[static_cast<size_t>(vkbd_cursor)].sdl_key;
    }
    if (moves & VKBD_MOVE_LATCH) {
        vkbd_moves = 0;
        vkbd_latched_key = vkbd_keys[static_cast<size_t>(vkbd_cursor)].sdl_key;
        return 0;
    }
    if (moves & VKBD_MOVE_LEFT)
        vkbd_cursor = vkbd_keys[static_cast<size_t>(vkbd_cursor)].left;
    else if (moves & VKBD_MOVE_RIGHT)
        vkbd_cursor = vkbd_keys[static_cast<size_t>(vkbd_cursor)].right;
    // Tested apart from left and right, so a diagonal follows two links: first sideways, then up
    // or down from the key just reached.
    if (moves & VKBD_MOVE_UP)
        vkbd_cursor = vkbd_keys[static_cast<size_t>(vkbd_cursor)].up;
    else if (moves & VKBD_MOVE_DOWN)
        vkbd_cursor = vkbd_keys[static_cast<size_t>(vkbd_cursor)].down;
    draw_cursor_box();
    // draw_vkbd above drew the preview of the old key, so the one for the new key goes over it.
    if (moves) draw_preview();
    return 0;
}

void clear_vkbd_latch() { vkbd_latched_key = 0; }

// The virtual keyboard: an on-screen keyboard typed with the joystick.
#pragma once
#include <cstdint>

#include "frontend/vkbd_layout.h"

struct SDL_Surface;

constexpr int VKBD_IMAGE_SLOTS = 110;
constexpr int VKBD_X = 20, VKBD_Y = 200;  // screen position of the keyboard image
constexpr int VKBD_PREVIEW_GAP = 2;       // the preview sits this far right of and below the image's top

// Bits of vkbd_moves.
enum VkbdMove : int {
    VKBD_MOVE_LEFT = 0x01,
    VKBD_MOVE_RIGHT = 0x02,
    VKBD_MOVE_UP = 0x04,
    VKBD_MOVE_DOWN = 0x08,
    VKBD_MOVE_TYPE = 0x10,
    VKBD_MOVE_LATCH = 0x20,
};

extern SDL_Surface* vkbd_image;
extern SDL_Surface* vkbd_key_images[VKBD_IMAGE_SLOTS];
extern int vkbd_cursor;
extern uint32_t vkbd_cursor_colour;
extern int vkbd_visible;
extern int vkbd_moves;
extern int vkbd_latched_key;

// 0, or -1 when the keyboard image does not load.
int load_vkbd();
void free_vkbd();
void draw_vkbd();
// The SDL key code to type, or 0.
int step_vkbd();
void clear_vkbd_latch();

// Input mapping: host events to the keyboard processor and the emulator's own actions.
#pragma once
#include <array>
#include <cstdint>

struct _SDL_Joystick;

// Direction buttons 0-7 of the handheld's stick.
enum Direction : int {
    DIR_UP, DIR_UP_LEFT, DIR_LEFT, DIR_DOWN_LEFT, DIR_DOWN, DIR_DOWN_RIGHT, DIR_RIGHT, DIR_UP_RIGHT,
};
// Bits of an ST joystick port's state byte.
constexpr int PORT_UP = 0x01, PORT_DOWN = 0x02, PORT_LEFT = 0x04, PORT_RIGHT = 0x08, PORT_FIRE = 0x80;
constexpr int PORT_DIRECTIONS = 0x0F;

constexpr int VKBD_HELD_NONE = -1234567;
constexpr int VKBD_STEP_MS = 100;
constexpr int FAST_FORWARD_FRAMESKIP = 80;
constexpr int AXIS_DEAD_ZONE = 3200;  // axes 0 and 1 steer beyond plus or minus this

extern int direction_held[8];
// The ports as events left them, and as last seen by the reports to the keyboard processor.
extern int joystick_port_input[2];
extern int joystick_port_state[2];
// Port 0's direction bits from joystick 0's axes 0 and 1, and from its hat.
extern int axis_port_bits;
extern int hat_port_bits;
extern _SDL_Joystick* joysticks[2];
extern int fast_forward;
extern int saved_sound_option;
extern int axis2_held;
extern int vkbd_typed_key;
extern int vkbd_held_key;
extern uint32_t last_vkbd_step_time;
// ST scan codes (0-127) pressed through this mapping and not yet released.
constexpr int ST_KEY_COUNT = 128;
extern std::array<uint8_t, ST_KEY_COUNT> st_key_down;

// ST scan code sent for each SDL key code; unmapped keys type the space bar.
constexpr int KEY_TABLE_SIZE = 324;
constexpr uint8_t ST_SPACE = 0x39;
constexpr uint8_t ST_ESCAPE = 0x01;
extern const std::array<uint8_t, KEY_TABLE_SIZE> key_to_scancode;

void reset_input();
// Whether a quit request waits in SDL's queue, the window system's events
// fetched first. Setting an event state (SDL_JoystickEventState) empties the
// queue, so a caller takes the request before.
bool quit_pending();
void poll_input();
// Ends fast-forward, if it is on, as releasing its key does.
void end_fast_forward();
// Releases, to the keyboard processor, every key, joystick direction and fire
// button and mouse button still down: the menu takes their releases.
void release_held_input();

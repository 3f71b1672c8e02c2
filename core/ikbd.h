// The keyboard processor behind the keyboard ACIA: command interpreter, mouse,
// joysticks and the output queue the emulation loop drains into the ACIA.
#pragma once
#include <cstdint>

constexpr int IKBD_QUEUE_SIZE = 20;
constexpr int IKBD_QUEUE_LIMIT = 19;  // bytes are appended only below this length
constexpr int IKBD_COMMAND_SIZE = 10;

struct IkbdMouse {
    uint8_t buttons;           // bit 1 left, bit 0 right
    uint8_t reported_buttons;
    int32_t scale_x, scale_y;
    int32_t abs_max_x, abs_max_y;
    int32_t keycode_dx, keycode_dy;
    int32_t threshold_x, threshold_y;
    int32_t x, y;              // the keyboard processor's pointer position
    int32_t reported_x, reported_y;
    int32_t button_action;
    int32_t mode;              // 0 disabled, 1 relative, 2 absolute, 3 keycode
    int32_t y_origin_bottom;
    int32_t moved;             // 1 when a mouse report is due
};
static_assert(sizeof(IkbdMouse) == 68);

struct IkbdJoystick {
    int32_t mode;
    int32_t rate;
    int32_t state[2];
    int32_t keycode_params[6];
};

extern uint8_t ikbd_queue[IKBD_QUEUE_SIZE];
extern int32_t ikbd_queue_len;
extern uint8_t ikbd_command[IKBD_COMMAND_SIZE];
extern int32_t ikbd_command_pos;
extern IkbdMouse ikbd_mouse;
extern IkbdJoystick ikbd_joysticks;
extern int32_t ikbd_joystick_mode_set;
extern int32_t ikbd_joystick_hold;
extern uint8_t ikbd_last_fire[2];
extern int32_t ikbd_host_x, ikbd_host_y;

void ikbd_command_byte(uint8_t byte);
void ikbd_key_down(int scan_code);
void ikbd_key_up(int scan_code);
void ikbd_send(int byte);
int ikbd_has_output();
void ikbd_host_mouse(int x, int y);
void ikbd_buttons_down(int mask);
void ikbd_buttons_up(int mask);
void ikbd_mouse_report();
void ikbd_joystick(int port, int state);
void ikbd_transfer();
void ikbd_reset();

// Placeholder until the keyboard processor lands.
#include "core/ikbd.h"

uint8_t ikbd_queue[IKBD_QUEUE_SIZE];
int32_t ikbd_queue_len;
uint8_t ikbd_command[IKBD_COMMAND_SIZE];
int32_t ikbd_command_pos;
IkbdMouse ikbd_mouse;
IkbdJoystick ikbd_joysticks;
int32_t ikbd_joystick_mode_set;
int32_t ikbd_joystick_hold;
uint8_t ikbd_last_fire[2];
int32_t ikbd_host_x, ikbd_host_y;

void ikbd_command_byte(uint8_t) {}
void ikbd_key_down(int) {}
void ikbd_key_up(int) {}
void ikbd_send(int) {}
int ikbd_has_output() { return 0; }
void ikbd_host_mouse(int, int) {}
void ikbd_buttons_down(int) {}
void ikbd_buttons_up(int) {}
void ikbd_mouse_report() {}
void ikbd_joystick(int, int) {}
void ikbd_transfer() {}
void ikbd_reset() {}

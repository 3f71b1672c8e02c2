// The virtual keyboard: an on-screen keyboard typed with the joystick.
#pragma once

int load_vkbd();
void free_vkbd();
void draw_vkbd();
int step_vkbd();
void clear_vkbd_latch();

// Placeholder until the virtual keyboard lands.
#include "frontend/vkbd.h"

int load_vkbd() { return 0; }
void free_vkbd() {}
void draw_vkbd() {}
int step_vkbd() { return 0; }
void clear_vkbd_latch() {}

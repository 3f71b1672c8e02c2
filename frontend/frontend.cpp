// Placeholder until the front end lands: no menu (as if Run were chosen) and
// no ROM error screen (the message, then the exit a quit there would give).
#include "frontend/frontend.h"

#include <cstdio>
#include <cstdlib>

void start_front_end(int) {}
void menu_fade_out() {}
void menu_exit_hook() {}
MenuResult run_main_menu() { return MENU_RESUME; }

void show_rom_error() {
    std::printf("ROM not found\n");
    std::exit(1);
}

int load_vkbd() { return 0; }
void free_vkbd() {}

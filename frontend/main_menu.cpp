// Placeholder until the menus land: no menu (as if Run were chosen) and no ROM
// error screen (the message, then the exit a quit there would give).
#include "frontend/main_menu.h"

#include <cstdio>
#include <cstdlib>

MenuResult run_main_menu() { return MENU_RESUME; }

void show_rom_error() {
    std::printf("ROM not found\n");
    std::exit(1);
}

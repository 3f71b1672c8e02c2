// The front end as the emulation loop uses it: start-up, the main menu, the
// ROM error screen and the virtual keyboard's images.
#pragma once

enum MenuResult : int { MENU_RESUME = 1, MENU_RESET = 2 };

// full = 1: the whole start-up (SDL, screen, joysticks, assets); 0: the menu's fade-in only.
void start_front_end(int full);
void menu_fade_out();
void menu_exit_hook();
MenuResult run_main_menu();
void show_rom_error();
int load_vkbd();
void free_vkbd();

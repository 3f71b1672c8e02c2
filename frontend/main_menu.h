// The main menu and the "ROM not found" screen.
#pragma once

enum MenuAction : int {
    MENU_ACTION_NONE = -1,
    MENU_ACTION_EXIT = 0,
    MENU_ACTION_FILEMANAGER = 1,
    MENU_ACTION_RUN = 2,
    MENU_ACTION_RESET = 3,
    MENU_ACTION_BACK = 4,
    MENU_ACTION_SAVESTATES = 5,
};
enum MenuResult : int { MENU_RESUME = 1, MENU_RESET = 2 };

MenuResult run_main_menu();
void show_rom_error();

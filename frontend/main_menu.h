// The main menu and the "ROM not found" screen.
#pragma once

union SDL_Event;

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

constexpr int MENU_ITEM_COUNT = 9;

// The action chosen, and at the end the result returned; -1 at the start of every run.
extern int menu_action;
// The item under the cursor, kept from one visit to the next.
extern int menu_cursor;
// Frames drawn; the blink phase is on when it is 3, 4 or 5 mod 6.
extern int menu_blink;
// Set when a quit request is taken by the start-up's splash and fade, or by
// the file manager or the save-state menu as they close: the screen that
// follows leaves the program as on its own quit request.
extern int menu_quit_requested;

// Returns only with a result; the exit item and a quit request end the process (code 0).
MenuResult run_main_menu();
// Draws and presents one frame with the cursor on item `cursor`.
void draw_main_menu(int cursor);
// Waits for any input and returns; a quit request, taken by the start-up, as
// that input or pending with it, ends the process (code 1).
void show_rom_error();

// The commands of the menus' controls, named for their meaning in the main
// menu; the save-state menu reads the same keys and buttons and gives the last
// four its own meanings.
enum MenuCommand : int {
    MENU_COMMAND_NONE = -1,
    MENU_COMMAND_UP,
    MENU_COMMAND_DOWN,
    MENU_COMMAND_LEFT,
    MENU_COMMAND_RIGHT,
    MENU_COMMAND_ACTIVATE,
    MENU_COMMAND_BACK,
    MENU_COMMAND_RESET,
    MENU_COMMAND_RUN,
    MENU_COMMAND_FILEMANAGER,
    MENU_COMMAND_SAVESTATES,
    MENU_COMMAND_COUNT,
};
// A key press or a joystick button press (of either joystick).
bool is_menu_press(const SDL_Event& event);
// The command of a press; MENU_COMMAND_NONE for unmapped presses and other events.
MenuCommand menu_command(const SDL_Event& event);

// Animation frames of an empty window whose left edge starts at start.x and
// right edge stays at right: frame i is at start + i * step, 15 ms apart.
struct WindowStep {
    int x, y;
};
void animate_window(int frames, WindowStep start, WindowStep step, int right, int height);

// Blink counters step within a multiple of the six-frame cycle, so they never overflow.
constexpr int BLINK_WRAP = 6 * 100000000;
inline bool blink_on(int counter) { return counter % 6 >= 3; }
inline int next_blink(int counter) { return (counter + 1) % BLINK_WRAP; }

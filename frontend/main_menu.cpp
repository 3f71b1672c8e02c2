// The main menu: options, the way to the file manager and the save-state menu,
// run, reset and exit; and the "ROM not found" screen.
#include "frontend/main_menu.h"

#include <SDL.h>

#include <array>
#include <cstdlib>

#include "core/emulation.h"
#include "core/floppy.h"
#include "frontend/file_manager.h"
#include "frontend/menu_kit.h"
#include "frontend/startup.h"
#include "frontend/state_menu.h"
#include "frontend/vkbd.h"

int menu_action = MENU_ACTION_NONE;
int menu_cursor;
int menu_blink;
int menu_quit_requested;

namespace {

struct KeyCommand {
    SDLKey key;
    MenuCommand command;
};
// Searched from the top by menu_command, so a key listed twice would give its first command.
constexpr std::array<KeyCommand, 22> key_commands = {{
    {SDLK_UP, MENU_COMMAND_UP},           {SDLK_w, MENU_COMMAND_UP},
    {SDLK_DOWN, MENU_COMMAND_DOWN},       {SDLK_s, MENU_COMMAND_DOWN},
    {SDLK_LEFT, MENU_COMMAND_LEFT},       {SDLK_a, MENU_COMMAND_LEFT},
    {SDLK_RIGHT, MENU_COMMAND_RIGHT},     {SDLK_d, MENU_COMMAND_RIGHT},
    {SDLK_RETURN, MENU_COMMAND_ACTIVATE}, {SDLK_e, MENU_COMMAND_ACTIVATE},
    {SDLK_z, MENU_COMMAND_ACTIVATE},      {SDLK_LCTRL, MENU_COMMAND_ACTIVATE},
    {SDLK_q, MENU_COMMAND_BACK},          {SDLK_LALT, MENU_COMMAND_BACK},
    {SDLK_TAB, MENU_COMMAND_RESET},       {SDLK_1, MENU_COMMAND_RESET},
    {SDLK_BACKSPACE, MENU_COMMAND_RUN},   {SDLK_2, MENU_COMMAND_RUN},
    {SDLK_c, MENU_COMMAND_FILEMANAGER},   {SDLK_LSHIFT, MENU_COMMAND_FILEMANAGER},
    {SDLK_SPACE, MENU_COMMAND_SAVESTATES}, {SDLK_x, MENU_COMMAND_SAVESTATES},
}};

constexpr MenuCommand N = MENU_COMMAND_NONE;
// Indexed by joystick button number: 0, 2, 4 and 6 are the directions, 8 is run and 15 activate.
// The order is therefore part of the mapping, and N keeps the places of buttons without a command.
constexpr std::array<MenuCommand, 16> button_commands = {
    MENU_COMMAND_UP,  N, MENU_COMMAND_LEFT,  N, MENU_COMMAND_DOWN,        N,
    MENU_COMMAND_RIGHT, N, MENU_COMMAND_RUN, MENU_COMMAND_RESET, N,       N,
    MENU_COMMAND_FILEMANAGER, MENU_COMMAND_BACK, MENU_COMMAND_SAVESTATES, MENU_COMMAND_ACTIVATE,
};

struct Item {
    const char* label;
    int row;
    MenuAction action;  // MENU_ACTION_NONE for the options
};
constexpr std::array<Item, MENU_ITEM_COUNT> items = {{
    {"Filemanager (X)", 4, MENU_ACTION_FILEMANAGER},
    {"SaveStates (Y)", 7, MENU_ACTION_SAVESTATES},
    {"Frameskip", 10, MENU_ACTION_NONE},
    {"Sound", 12, MENU_ACTION_NONE},
    {"VSync", 14, MENU_ACTION_NONE},
    {"Save Disks", 16, MENU_ACTION_NONE},
    {"Reset (R)", 19, MENU_ACTION_RESET},
    {"Run (L)", 22, MENU_ACTION_RUN},
    {"Exit - Quit Quillmoor", 25, MENU_ACTION_EXIT},
}};
constexpr int ITEM_FRAMESKIP = 2;
constexpr int ITEM_SOUND = 3;
constexpr int ITEM_VSYNC = 4;
constexpr int ITEM_SAVE_DISKS = 5;

constexpr std::array<int, 10> separator_rows = {3, 5, 6, 8, 18, 20, 21, 23, 24, 26};

struct Value {
    const char* text;
    int column;
};
// Frameskip 0-5, then auto.
constexpr std::array<Value, 7> frameskip_values = {{
    {"0", 18}, {"1", 20}, {"2", 22}, {"3", 24}, {"4", 26}, {"5", 28}, {"auto", 30},
}};
// Off must stay at index 0 and on at index 1, because draw_switch turns the option into that
// index.
constexpr std::array<Value, 2> switch_values = {{{"off", 18}, {"on", 24}}};

using Flags = std::array<bool, MENU_COMMAND_COUNT>;

// Draws an option's values, the current one highlighted when the cursor is
// elsewhere and blinking when it is on the option.
template <size_t COUNT>
void draw_values(const std::array<Value, COUNT>& values, size_t current, int row, bool under_cursor) {
    for (size_t i = 0; i < COUNT; ++i) {
        // Off the cursor the current value is lit steadily; under it, only in the second half of
        // each six-frame blink cycle.
        const bool highlight = i == current && (!under_cursor || blink_on(menu_blink));
        if (highlight)
            draw_text_highlighted(values[i].column, row, values[i].text);
        else
            draw_text(values[i].column, row, values[i].text);
    }
}

// Any negative option selects entry 6, "auto"; 0 to 5 are their own index.
size_t frameskip_index() { return frameskip_option < 0 ? 6 : static_cast<size_t>(frameskip_option); }

void draw_switch(int item, int option, int cursor) {
    // Tests for non-zero rather than 1, since save disks uses -1 for on.
    draw_values(switch_values, option != 0 ? 1 : 0, items[item].row, cursor == item);
}

// Acts on the item under the cursor with the flags of the pass.
void item_step(const Flags& flags, bool& done) {
    const bool left = flags[MENU_COMMAND_LEFT];
    const bool right = flags[MENU_COMMAND_RIGHT];
    switch (menu_cursor) {
        // The values form a ring: left from auto gives 5 and right from 5 gives auto. Left from 0
        // gives -1, which frameskip_index shows as auto. Left wins when both flags are set.
        case ITEM_FRAMESKIP:
            if (left)
                frameskip_option = frameskip_option == FRAMESKIP_AUTO ? 5 : frameskip_option - 1;
            else if (right)
                frameskip_option = frameskip_option == 5 ? FRAMESKIP_AUTO : frameskip_option + 1;
            break;
        case ITEM_SOUND:
            if (left) sound_option = 0;
            else if (right) sound_option = 1;
            break;
        case ITEM_VSYNC:
            if (left) vsync_option = 0;
            else if (right) vsync_option = 1;
            break;
        case ITEM_SAVE_DISKS:
            if (left) save_disks_option = 0;
            else if (right) save_disks_option = -1;
            break;
        // The remaining items have no value to change, so left and right do nothing on them and
        // activate takes the action from the table.
        default:
            if (flags[MENU_COMMAND_ACTIVATE]) {
                menu_action = items[static_cast<size_t>(menu_cursor)].action;
                done = true;
            }
            break;
    }
}

// One drain of the event queue; true once an action is chosen. Flags stay set
// for the whole pass and every press evaluates them all again.
bool main_menu_pass() {
    Flags flags{};
    bool done = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // A quit request uses the Exit item's action, so it also gets the closing animation,
        // goodbye sound and fade before the process ends.
        if (event.type == SDL_QUIT) {
            menu_action = MENU_ACTION_EXIT;
            done = true;
            continue;
        }
        if (!is_menu_press(event)) continue;
        play_click_sound();
        const MenuCommand command = menu_command(event);
        // MENU_COMMAND_NONE is -1 and would index before the array. An unmapped press still clicks
        // and still runs the tests below with the flags already set.
        if (command != MENU_COMMAND_NONE) flags[command] = true;
        // The order of these tests is a priority, because flags from earlier presses in the pass
        // remain set: with both reset and run pressed, reset is chosen whichever came first.
        if (flags[MENU_COMMAND_BACK]) {
            menu_action = MENU_ACTION_BACK;
            done = true;
            item_step(flags, done);
        } else if (flags[MENU_COMMAND_RESET]) {
            menu_action = MENU_ACTION_RESET;
            done = true;
            flags[MENU_COMMAND_ACTIVATE] = true;
        } else if (flags[MENU_COMMAND_FILEMANAGER]) {
            menu_action = MENU_ACTION_FILEMANAGER;
            done = true;
            item_step(flags, done);
        } else if (flags[MENU_COMMAND_SAVESTATES]) {
            menu_action = MENU_ACTION_SAVESTATES;
            done = true;
            item_step(flags, done);
        } else if (flags[MENU_COMMAND_RUN]) {
            menu_action = MENU_ACTION_RUN;
            done = true;
            flags[MENU_COMMAND_ACTIVATE] = true;
        } else if (flags[MENU_COMMAND_UP]) {
            // Wraps from the first item to the last; the branch is needed because -1 is no valid
            // index into items.
            menu_cursor = menu_cursor == 0 ? MENU_ITEM_COUNT - 1 : menu_cursor - 1;
            item_step(flags, done);
        } else if (flags[MENU_COMMAND_DOWN]) {
            menu_cursor = (menu_cursor + 1) % MENU_ITEM_COUNT;
            item_step(flags, done);
        } else {
            item_step(flags, done);
        }
    }
    return done;
}

// The window grows out of the bottom of the screen into the menu's place, and back.
void open_animation() {
    play_main_sound();
    // Clears away whatever the previous screen left before the first window frame appears.
    draw_background();
    // Ten frames take the left edge from 140 to 50 and the top from 240 to 24, close to where
    // draw_main_menu puts its window. The fixed right edge of 300 is also that of the menu, 40 +
    // 260.
    present_back_buffer();
    animate_window(10, {140, 240}, {-10, -24}, 300, 200);
}

void close_animation() {
    // Starts at the last position of the opening, (50, 24), and retraces it to (140, 240).
    animate_window(10, {50, 24}, {10, 24}, 300, 200);
    // The last animation frame still contains a window, so one bare background has to follow it.
    draw_background();
    present_back_buffer();
}

[[noreturn]] void leave_program() {
    // The sound starts first so that it can play during the fade and the delay; SDL_Quit comes
    // last because everything before it uses SDL.
    play_goodbye_sound();
    menu_fade_out();
    SDL_Delay(333);
    SDL_Quit();
    std::exit(0);
}

// The "Please wait" box over the last frame, left up while the core inserts disks.
MenuResult leave_with(MenuResult result) {
    menu_action = result;
    draw_window(96, 64, 140, 32, "-------");
    // Holds for one draw: the next draw_background keeps its position and then sets the flag back
    // to 1.
    background_animate = 0;
    if (drive_a_changed) play_wait_sound();
    draw_text(14, 9, "Please wait");
    present_back_buffer();
    clear_vkbd_latch();
    return result;
}

}  // namespace

void animate_window(int frames, WindowStep start, WindowStep step, int right, int height) {
    for (int i = 0; i < frames; ++i) {
        const int x = start.x + step.x * i;
        draw_background();
        // The width is whatever remains up to the fixed right edge: opening from x = 140 to 50 it
        // grows from 160 to 250. draw_window rounds down to whole 32-pixel tiles, so the visible
        // growth is from 5 tiles to 7.
        draw_window(x, start.y + step.y * i, right - x, height, "");
        present_back_buffer();
        // Comes on top of the 10 ms that present_back_buffer waits for each frame.
        SDL_Delay(15);
    }
}

bool is_menu_press(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN || event.type == SDL_JOYBUTTONDOWN;
}

MenuCommand menu_command(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN) {
        for (const KeyCommand& k : key_commands)
            if (k.key == event.key.keysym.sym) return k.command;
    } else if (event.type == SDL_JOYBUTTONDOWN && event.jbutton.button < button_commands.size()) {
        return button_commands[event.jbutton.button];
    }
    return MENU_COMMAND_NONE;
}

void draw_main_menu(int cursor) {
    draw_background();
    draw_window(40, 24, 260, 200, "---- Quillmoor rc4 ------");
    for (int row : separator_rows) draw_text(6, row, "------------------------------");
    for (int i = 0; i < MENU_ITEM_COUNT; ++i) {
        const Item& item = items[static_cast<size_t>(i)];
        // Only items with an action blink by their label; for an option the label stays plain and
        // draw_values blinks the value instead.
        if (item.action != MENU_ACTION_NONE && i == cursor && blink_on(menu_blink))
            draw_text_highlighted(6, item.row, item.label);
        else
            draw_text(6, item.row, item.label);
    }
    draw_values(frameskip_values, frameskip_index(), items[ITEM_FRAMESKIP].row, cursor == ITEM_FRAMESKIP);
    draw_switch(ITEM_SOUND, sound_option, cursor);
    draw_switch(ITEM_VSYNC, vsync_option, cursor);
    draw_switch(ITEM_SAVE_DISKS, save_disks_option, cursor);
    present_back_buffer();
    // Advances once for each frame drawn, so the blink speed follows the frame rate, not the
    // clock.
    menu_blink = next_blink(menu_blink);
}

MenuResult run_main_menu() {
    for (;;) {
        // The start-up or the screen just closed took a quit request.
        if (menu_quit_requested) leave_program();
        menu_action = MENU_ACTION_NONE;
        open_animation();
        bool done = false;
        while (!done) {
            draw_main_menu(menu_cursor);
            done = main_menu_pass();
        }
        close_animation();
        switch (menu_action) {
            case MENU_ACTION_EXIT: leave_program();
            case MENU_ACTION_FILEMANAGER: run_filemanager(); break;
            case MENU_ACTION_SAVESTATES: run_state_menu(); break;
            case MENU_ACTION_RUN: return leave_with(MENU_RESUME);
            case MENU_ACTION_RESET: return leave_with(emulation_running ? MENU_RESET : MENU_RESUME);
            case MENU_ACTION_BACK:
                if (emulation_running) return leave_with(MENU_RESUME);
                break;
            default: break;
        }
    }
}

void show_rom_error() {
    if (menu_quit_requested) std::exit(1);  // taken by the start-up
    for (int i = 0; i < 20; ++i) {
        background_animate = 0;
        draw_background();
        draw_window(54, 110, 250, 64, "--- ERROR ---");
        draw_text(14, 14, "ROM not found");
        draw_text(8, 16, "Press any button to retry");
        present_back_buffer();
    }
    SDL_Delay(333);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) std::exit(1);
        SDL_Delay(10);
    }
    // Any event ends the wait; a quit request ends the program.
    while (!SDL_PollEvent(&event)) SDL_Delay(10);
    if (event.type == SDL_QUIT) std::exit(1);
    while (SDL_PollEvent(&event))
        if (event.type == SDL_QUIT) std::exit(1);
    draw_background();
    present_back_buffer();
    SDL_Delay(333);
}

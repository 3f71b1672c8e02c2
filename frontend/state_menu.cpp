// The save-state menu: choose a slot, then save to it, load from it, or copy
// it to or from the memory card ("Memory" is a slot, "Card" the card).
#include "frontend/state_menu.h"

#include <SDL.h>

#include "core/emulation.h"
#include "core/savestate.h"
#include "frontend/main_menu.h"
#include "frontend/menu_kit.h"
#include "frontend/startup.h"

// Runs a modal loop that opens the window, draws and reads input until an action is chosen, closes
// the window, then carries the action out. The input pass leaves its choice in state_menu_action,
// which the loop reads once the closing animation has played. A chosen operation gets the current
// slot; success leaves the menu, while failure shows a message and opens it again. The slot and
// cursor outlive each visit, so the menu reopens where it was left.
int state_menu_action = STATE_ACTION_NONE;
int state_slot;
int state_cursor;
int state_blink;

// The order must follow STATE_ACTION_LOAD to STATE_ACTION_SLOT_TO_CARD, because run_state_menu
// indexes with the action less 1: action 3 takes entry 2, "Card Load".
std::array<StateOperation, 4> state_operations = {{
    {"Loading", load_state, "No exists"},
    {"Saving", save_state, "Memory Overflow"},
    {"Card Load", load_state_from_card, "No Card Saved"},
    {"Card Save", save_state_to_card, "Card Overflow"},
}};

namespace {

constexpr int STATE_SLOT_COUNT = 4;
// The slot row plus the five entries of action_rows; cursor row n shows entry n - 1.
constexpr int STATE_ROW_COUNT = 6;

struct ActionRow {
    const char* label;
    int text_row;
};
// Cursor rows 1-5.
constexpr std::array<ActionRow, 5> action_rows = {{
    {"Load From Memory (Y)", 11},
    {"Save To Memory (X)", 13},
    {"Load From Card (L)", 17},
    {"Save To Card (R)", 19},
    {"Main Menu (B)", 23},
}};
constexpr std::array<const char*, STATE_SLOT_COUNT> slot_labels = {"0", "1", "2", "3"};

using Flags = std::array<bool, MENU_COMMAND_COUNT>;

// The main menu's reset, run, file manager and save states controls are the
// shortcuts here: save to the card, load from it, save to and load from the slot.
bool state_menu_pass() {
    // Flags add up over the events of one pass and start clear on the next.
    Flags flags{};
    bool done = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            state_menu_action = STATE_ACTION_CLOSE;
            menu_quit_requested = 1;
            done = true;
            continue;
        }
        if (!is_menu_press(event)) continue;
        play_click_sound();
        const MenuCommand command = menu_command(event);
        // MENU_COMMAND_NONE is -1 and would index before the array; an unmapped press has still
        // clicked.
        if (command != MENU_COMMAND_NONE) flags[command] = true;
        bool row_step = true;
        if (flags[MENU_COMMAND_BACK]) {
            state_menu_action = STATE_ACTION_BACK;
            done = true;
        } else if (flags[MENU_COMMAND_RUN] || flags[MENU_COMMAND_RESET] || flags[MENU_COMMAND_SAVESTATES] ||
                   flags[MENU_COMMAND_FILEMANAGER]) {
            state_menu_action = flags[MENU_COMMAND_RUN]          ? STATE_ACTION_CARD_TO_SLOT
                                : flags[MENU_COMMAND_RESET]      ? STATE_ACTION_SLOT_TO_CARD
                                : flags[MENU_COMMAND_SAVESTATES] ? STATE_ACTION_LOAD
                                                                 : STATE_ACTION_SAVE;
            done = true;
            flags[MENU_COMMAND_ACTIVATE] = true;
            // Keeps the row under the cursor from replacing the shortcut's action below: with the
            // cursor on row 2, the run control still gives action 3.
            row_step = false;
        } else if (flags[MENU_COMMAND_UP]) {
            state_cursor = state_cursor == 0 ? STATE_ROW_COUNT - 1 : state_cursor - 1;
        } else if (flags[MENU_COMMAND_DOWN]) {
            state_cursor = (state_cursor + 1) % STATE_ROW_COUNT;
        } else if (flags[MENU_COMMAND_LEFT]) {
            // Left and right change the slot whatever row the cursor is on, wrapping between 0 and
            // 3.
            state_slot = state_slot == 0 ? STATE_SLOT_COUNT - 1 : state_slot - 1;
        } else if (flags[MENU_COMMAND_RIGHT]) {
            state_slot = (state_slot + 1) % STATE_SLOT_COUNT;
        }
        if (row_step && flags[MENU_COMMAND_ACTIVATE] && state_cursor > 0) {
            // Rows 1-4 equal their action values, but row 5 would read as STATE_ACTION_BACK, so it
            // is turned into STATE_ACTION_CLOSE. Row 0 has nothing to activate.
            state_menu_action = state_cursor == STATE_ROW_COUNT - 1 ? STATE_ACTION_CLOSE : state_cursor;
            done = true;
        }
    }
    return done;
}

void open_animation() {
    play_save_sound();
    draw_background();
    present_back_buffer();
    // The left edge goes from 128 to 72 and the top from 192 to 24 over frames 0 to 7; the right
    // edge, 272, is that of the menu window (64 + 208).
    animate_window(8, {128, 192}, {-8, -24}, 272, 172);
}

// The closing window is 160 high, the opening one 172.
void close_animation() {
    // Starts at the opening's last position and runs its steps backwards.
    animate_window(8, {72, 24}, {8, 24}, 272, 160);
    draw_background();
    present_back_buffer();
}

}  // namespace

void draw_state_menu(int cursor) {
    draw_background();
    draw_window(64, 40, 208, 172, "SaveStates");
    for (int row = 6; row <= 24; row += 2) draw_text(10, row, "--------------------");
    draw_text(10, 7, "SaveState");
    const bool on = blink_on(state_blink);
    for (int slot = 0; slot < STATE_SLOT_COUNT; ++slot) {
        const int column = 21 + 2 * slot;
        // The chosen slot stays highlighted while the cursor is on another row, and blinks when
        // the cursor is on the slot row.
        if (slot == state_slot && (cursor != 0 || on))
            draw_text_highlighted(column, 7, slot_labels[static_cast<size_t>(slot)]);
        else
            draw_text(column, 7, slot_labels[static_cast<size_t>(slot)]);
    }
    for (int row = 1; row < STATE_ROW_COUNT; ++row) {
        const ActionRow& a = action_rows[static_cast<size_t>(row - 1)];
        if (row == cursor && on)
            draw_text_highlighted(10, a.text_row, a.label);
        else
            draw_text(10, a.text_row, a.label);
    }
    present_back_buffer();
    state_blink = next_blink(state_blink);
}

void show_state_error(const char* message) {
    play_error_sound();
    for (int i = 0; i < 40; ++i) {
        // draw_background sets this back to 1, so it has to be cleared before every frame to hold
        // the background still.
        background_animate = 0;
        draw_background();
        draw_window(64, 60, 160, 32, "--- ERROR ---");
        draw_text(9, 8, message);
        present_back_buffer();
    }
    SDL_Delay(2500);
}

void show_please_wait(const char* title) {
    background_animate = 0;
    draw_background();
    draw_window(64, 64, 172, 32, title);
    play_wait_sound();
    draw_text(12, 9, "Please wait");
    // Presented before the caller starts the operation, so the notice is on screen while that
    // runs.
    present_back_buffer();
    SDL_Delay(1000);
}

void run_state_menu() {
    if (!emulation_running) {
        show_state_error("No running");
        return;
    }
    state_menu_action = STATE_ACTION_NONE;
    for (;;) {
        open_animation();
        bool done = false;
        while (!done) {
            draw_state_menu(state_cursor);
            done = state_menu_pass();
        }
        close_animation();
        if (state_menu_action == STATE_ACTION_CLOSE || state_menu_action == STATE_ACTION_BACK) return;
        if (state_menu_action >= STATE_ACTION_LOAD && state_menu_action <= STATE_ACTION_SLOT_TO_CARD) {
            const StateOperation& op = state_operations[static_cast<size_t>(state_menu_action - STATE_ACTION_LOAD)];
            show_please_wait(op.title);
            // On success state_menu_action keeps the operation's value, 1 to 4, after the return.
            if (op.call(state_slot) == 0) return;
            show_state_error(op.failure);
        }
        state_menu_action = STATE_ACTION_NONE;
    }
}

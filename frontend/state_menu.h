// The save-state menu: four slots and the memory card.
#pragma once
#include <array>

enum StateMenuAction : int {
    STATE_ACTION_NONE = -1,
    STATE_ACTION_CLOSE = 0,
    STATE_ACTION_LOAD = 1,
    STATE_ACTION_SAVE = 2,
    STATE_ACTION_CARD_TO_SLOT = 3,
    STATE_ACTION_SLOT_TO_CARD = 4,
    STATE_ACTION_BACK = 5,
};

extern int state_menu_action;
// The slot (0-3) and the row under the cursor (0 slot row, 1-4 the actions, 5 back), kept across visits.
extern int state_slot;
extern int state_cursor;
extern int state_blink;

// The four actions of rows 1-4: the "Please wait" title, the core's call
// with the slot (0 on success) and the message of a failure. Tests may stand
// other calls in.
struct StateOperation {
    const char* title;
    int (*call)(int slot);
    const char* failure;
};
extern std::array<StateOperation, 4> state_operations;

void run_state_menu();
void draw_state_menu(int cursor);
void show_state_error(const char* message);
void show_please_wait(const char* title);

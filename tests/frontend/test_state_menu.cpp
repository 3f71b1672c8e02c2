// The save-state menu: its cursor, slot and shortcuts with stand-in core
// calls, the failure boxes, and the real save-state calls in a start-up folder.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <filesystem>

#include "core/display.h"
#include "core/emulation.h"
#include "core/paths.h"
#include "core/savestate.h"
#include "frontend/main_menu.h"
#include "frontend/menu_kit.h"
#include "frontend/startup.h"
#include "frontend/state_menu.h"
#include "menu_fixture.h"

using harness::joy_down;
using harness::key_down;

namespace {

struct Call {
    int operation;  // 0 load, 1 save, 2 card to slot, 3 slot to card
    int slot;
    bool operator==(const Call&) const = default;
};
// GoogleTest picks this up when a comparison fails, so a mismatch reads "op 1 slot 2" instead of
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Call& c) { return os << "op " << c.operation << " slot " << c.slot; }

// Grows in call order until somebody clears it. SetUp does so once per test, so a test that loops
// over several runs has to clear it itself.
std::vector<Call> calls;
// How many calls still fail before they succeed.
int failures_left;

// A table entry's function receives only the slot, so the operation number is fixed by the
// template argument, one instantiation per entry. The call is recorded before the result is
// chosen, so failed calls show up in the list too.
template <int OPERATION>
int stand_in(int slot) {
    calls.push_back({OPERATION, slot});
    // With failures_left at 1 the first call returns -1 and the next one 0, which is how a test
    // gets a failure followed by a success.
    if (failures_left > 0) {
        --failures_left;
        return -1;
    }
    return 0;
}

// Taken before a test can overwrite the table. TearDown restores from it, and RealStateMenu uses
// it to get the real calls back.
const std::array<StateOperation, 4> real_operations = state_operations;

struct StateMenu : ::testing::Test {
    void SetUp() override {
        ensure_menus();
        harness::reset();
        state_slot = 0;
        state_cursor = 0;
        state_blink = 0;
        // With 0 here run_state_menu would not open the menu at all, as
        // BeforeTheFirstRunOnlyNoRunning shows.
        emulation_running = 1;
        menu_quit_requested = 0;
        calls.clear();
        failures_left = 0;
        // Only the call member is replaced; the rest of each entry stays real. The table index and
        // the template argument must agree, since expected calls name operations by that number.
        state_operations[0].call = stand_in<0>;
        state_operations[1].call = stand_in<1>;
        state_operations[2].call = stand_in<2>;
        state_operations[3].call = stand_in<3>;
    }
    void TearDown() override {
        state_operations = real_operations;
        emulation_running = 0;
    }
};

// One run of the menu: the slot and cursor it starts with, the events it gets, and what must hold
// when it returns. Each inner list of passes is one drain of the event queue, so events in the
// same list reach the menu together.
struct PassCase {
    const char* name;
    int slot, cursor;
    std::vector<harness::Pass> passes;
    int action;  // state_menu_action at the end
    std::vector<Call> calls;
    int slot_after, cursor_after;
};

// Ends the cases whose own keys leave the menu open, so that run_state_menu returns.
const SDL_Event BACK = key_down(SDLK_q);

// Slots wrap within 0 to 3 and rows within 0 to 5. In the "joystick: 2 and 6" case slot 0 goes to
// 3, then 2, then back to 3, and button 13 leaves with no call made. An expected call of {2, 3}
// means operation 2 on slot 3. Shortcuts must leave the cursor where it was, hence the equal
// cursor values before and after in those cases.
const PassCase pass_cases[] = {
    {"left from slot 0 wraps to 3", 0, 0, {{key_down(SDLK_LEFT)}, {BACK}}, STATE_ACTION_BACK, {}, 3, 0},
    {"right from slot 3 wraps to 0", 3, 0, {{key_down(SDLK_d)}, {BACK}}, STATE_ACTION_BACK, {}, 0, 0},
    {"left and right work on any row", 1, 4, {{key_down(SDLK_a)}, {key_down(SDLK_a)}, {key_down(SDLK_RIGHT)}, {BACK}},
     STATE_ACTION_BACK, {}, 0, 4},
    {"up from row 0 wraps to row 5", 0, 0, {{key_down(SDLK_UP)}, {BACK}}, STATE_ACTION_BACK, {}, 0, 5},
    {"down from row 5 wraps to row 0", 0, 5, {{key_down(SDLK_s)}, {BACK}}, STATE_ACTION_BACK, {}, 0, 0},
    {"w moves up, Down moves down", 0, 3, {{key_down(SDLK_w)}, {key_down(SDLK_w)}, {key_down(SDLK_DOWN)}, {BACK}},
     STATE_ACTION_BACK, {}, 0, 2},
    {"activate on the slot row does nothing", 2, 0,
     {{key_down(SDLK_RETURN)}, {key_down(SDLK_e)}, {key_down(SDLK_z)}, {key_down(SDLK_LCTRL)}, {joy_down(15)}, {BACK}},
     STATE_ACTION_BACK, {}, 2, 0},
    {"activate on row 1 loads", 2, 1, {{key_down(SDLK_RETURN)}}, STATE_ACTION_LOAD, {{0, 2}}, 2, 1},
    {"activate on row 2 saves", 1, 2, {{key_down(SDLK_e)}}, STATE_ACTION_SAVE, {{1, 1}}, 1, 2},
    {"activate on row 3 loads from the card", 3, 3, {{key_down(SDLK_z)}}, STATE_ACTION_CARD_TO_SLOT, {{2, 3}}, 3, 3},
    {"activate on row 4 saves to the card", 0, 4, {{key_down(SDLK_LCTRL)}}, STATE_ACTION_SLOT_TO_CARD, {{3, 0}}, 0, 4},
    {"activate on row 5 closes", 0, 5, {{key_down(SDLK_RETURN)}}, STATE_ACTION_CLOSE, {}, 0, 5},
    {"Space loads wherever the cursor is", 1, 4, {{key_down(SDLK_SPACE)}}, STATE_ACTION_LOAD, {{0, 1}}, 1, 4},
    {"x loads", 1, 0, {{key_down(SDLK_x)}}, STATE_ACTION_LOAD, {{0, 1}}, 1, 0},
    {"c saves", 2, 5, {{key_down(SDLK_c)}}, STATE_ACTION_SAVE, {{1, 2}}, 2, 5},
    {"left Shift saves", 2, 1, {{key_down(SDLK_LSHIFT)}}, STATE_ACTION_SAVE, {{1, 2}}, 2, 1},
    {"Backspace loads from the card", 3, 2, {{key_down(SDLK_BACKSPACE)}}, STATE_ACTION_CARD_TO_SLOT, {{2, 3}}, 3, 2},
    {"2 loads from the card", 3, 0, {{key_down(SDLK_2)}}, STATE_ACTION_CARD_TO_SLOT, {{2, 3}}, 3, 0},
    {"Tab saves to the card", 0, 1, {{key_down(SDLK_TAB)}}, STATE_ACTION_SLOT_TO_CARD, {{3, 0}}, 0, 1},
    {"1 saves to the card", 0, 5, {{key_down(SDLK_1)}}, STATE_ACTION_SLOT_TO_CARD, {{3, 0}}, 0, 5},
    {"left Alt goes back", 0, 3, {{key_down(SDLK_LALT)}}, STATE_ACTION_BACK, {}, 0, 3},
    {"a quit request closes", 0, 3, {{harness::quit_event()}}, STATE_ACTION_CLOSE, {}, 0, 3},
    {"back then activate in one pass takes the row's action", 1, 2, {{BACK, key_down(SDLK_RETURN)}},
     STATE_ACTION_SAVE, {{1, 1}}, 1, 2},
    {"a shortcut wins over a later move in the pass", 1, 2, {{key_down(SDLK_x), key_down(SDLK_DOWN)}},
     STATE_ACTION_LOAD, {{0, 1}}, 1, 2},
    {"joystick: 0 and 4 move the row", 0, 2, {{joy_down(0)}, {joy_down(0, 1)}, {joy_down(4)}, {joy_down(13)}},
     STATE_ACTION_BACK, {}, 0, 1},
    {"joystick: 2 and 6 change the slot", 0, 0, {{joy_down(2)}, {joy_down(2)}, {joy_down(6)}, {joy_down(13)}},
     STATE_ACTION_BACK, {}, 3, 0},
    {"joystick: 15 activates", 2, 1, {{joy_down(15)}}, STATE_ACTION_LOAD, {{0, 2}}, 2, 1},
    {"joystick: 14 loads", 2, 5, {{joy_down(14)}}, STATE_ACTION_LOAD, {{0, 2}}, 2, 5},
    {"joystick: 12 saves", 2, 5, {{joy_down(12)}}, STATE_ACTION_SAVE, {{1, 2}}, 2, 5},
    {"joystick: 8 loads from the card", 2, 5, {{joy_down(8)}}, STATE_ACTION_CARD_TO_SLOT, {{2, 2}}, 2, 5},
    {"joystick: 9 saves to the card", 2, 5, {{joy_down(9, 1)}}, STATE_ACTION_SLOT_TO_CARD, {{3, 2}}, 2, 5},
    {"releases and unmapped buttons do nothing", 0, 0,
     {{harness::key_up(SDLK_DOWN), harness::joy_up(4), joy_down(1)}, {BACK}}, STATE_ACTION_BACK, {}, 0, 0},
};

// The whole table runs inside one test, so SetUp happens only once and the loop has to restore for
// itself whatever a previous case changed.
TEST_F(StateMenu, ScriptedPasses) {
    for (const PassCase& c : pass_cases) {
        SCOPED_TRACE(c.name);
        harness::reset();
        calls.clear();
        // Made anew for each case and before the menu runs, so the trace holds the waits of this
        // case alone.
        WaitTrace waits;
        state_slot = c.slot;
        state_cursor = c.cursor;
        // The quit case leaves this at 1, which would make the cases after it fail.
        menu_quit_requested = 0;
        harness::script(c.passes);
        run_state_menu();
        EXPECT_EQ(state_menu_action, c.action);
        bool quit = false;  // only a quit request asks the main menu to end the program
        // The expected flag is worked out from the scripted events, so the table needs no column
        // for it. Closing from row 5 gives the same action as a quit request but must leave the
        // flag at 0.
        for (const harness::Pass& pass : c.passes)
            for (const SDL_Event& e : pass) quit = quit || e.type == SDL_QUIT;
        EXPECT_EQ(menu_quit_requested, quit ? 1 : 0);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(state_slot, c.slot_after);
        EXPECT_EQ(state_cursor, c.cursor_after);
        // A leftover pass would mean that the menu closed earlier than the case intends.
        EXPECT_EQ(harness::passes_left(), 0u);
        // Eight frames of opening and eight of closing, then the "Please wait" second before a call.
        std::vector<std::string> expected{"15x16"};
        // "x loads" therefore expects 15x16 and 1000, while "left Alt goes back" expects 15x16
        // alone.
        if (!c.calls.empty()) expected.push_back("1000");
        EXPECT_EQ(waits.trace(), expected);
    }
}

// The scripted x would load if the menu opened. The pass still being unread shows that no events
// were taken, and the single 2500 wait is that of a message box without any menu frames.
TEST_F(StateMenu, BeforeTheFirstRunOnlyNoRunning) {
    emulation_running = 0;
    WaitTrace waits;
    harness::script({{key_down(SDLK_x)}});
    run_state_menu();
    EXPECT_EQ(harness::passes_left(), 1u);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(waits.trace(), std::vector<std::string>{"2500"});
}

// The error box's tiles and text on the screen (64, 56) to (224, 80); the
// background around it and the pulsing frame move between visits.
std::vector<uint32_t> screen_pixels() {
    std::vector<uint32_t> out;
    // Collects 24 rows of 160 pixels, 3840 values, in the same order each time, so two results can
    // be compared as whole vectors.
    for (int y = 56; y < 80; ++y)
        for (int x = 64; x < 224; ++x) out.push_back(harness::pixel(screen, x, y));
    return out;
}

TEST_F(StateMenu, FailureShowsItsMessageAndOpensTheMenuAgain) {
    ASSERT_NE(back_buffer, nullptr);
    // Indexed by operation number, as are the shortcuts below: entry 2 pairs "No Card Saved" with
    // the 2 key, which loads from the card.
    const char* messages[] = {"No exists", "Memory Overflow", "No Card Saved", "Card Overflow"};
    const SDL_Event shortcuts[] = {key_down(SDLK_SPACE), key_down(SDLK_c), key_down(SDLK_2), key_down(SDLK_1)};
    for (int op = 0; op < 4; ++op) {
        SCOPED_TRACE(messages[op]);
        harness::reset();
        calls.clear();
        failures_left = 1;
        state_slot = 2;
        state_cursor = 4;
        std::vector<uint32_t> box;
        // The box is on the screen only during its 2500 ms wait and the reopened menu draws over
        // it, so the pixels are copied from inside that wait.
        WaitTrace waits([&](uint32_t ms) {
            if (ms == 2500) box = screen_pixels();
        });
        // Fails, the menu opens again with the same slot and cursor; then the same succeeds.
        harness::script({{shortcuts[op]}, {shortcuts[op]}});
        run_state_menu();
        EXPECT_EQ(calls, (std::vector<Call>{{op, 2}, {op, 2}}));
        EXPECT_EQ(state_slot, 2);
        EXPECT_EQ(state_cursor, 4);
        // The first three entries are the failed round and its error box, the last two the second
        // round, which succeeds without a box.
        EXPECT_EQ(waits.trace(), (std::vector<std::string>{"15x16", "1000", "2500", "15x16", "1000"}));
        // With the hook still set, a 2500 ms wait while the box is drawn again would overwrite the
        // saved pixels, and the picture would be compared with itself.
        harness::on_delay(nullptr);
        show_state_error(messages[op]);
        EXPECT_EQ(box, screen_pixels());
        // Shows that the compared area really holds the text: if it did not, the equality above
        // would pass for any message.
        show_state_error("other");
        EXPECT_NE(box, screen_pixels());
    }
}

// Makes pictures to look at rather than to compare. All three are drawn on the same screen, so
// each is saved before the next is drawn.
TEST_F(StateMenu, Screenshots) {
    ASSERT_NE(back_buffer, nullptr);
    state_slot = 1;
    state_blink = 3;
    draw_state_menu(2);
    harness::save_screenshot(screen, "state_menu");
    show_state_error("No exists");
    harness::save_screenshot(screen, "state_error");
    show_please_wait("Saving");
    harness::save_screenshot(screen, "state_please_wait");
}

// The real save-state calls, in a start-up folder holding the card.
struct RealStateMenu : StateMenu {
    void SetUp() override {
        StateMenu::SetUp();
        state_operations = real_operations;
        folder = std::make_unique<FrontendFolder>(false);
        // The real calls work on the machine's memory and chips, so these must be allocated and in
        // a known state first.
        test_machine_reset();
        test_chips_reset();
        // A slot file left by an earlier test would let a load from a "never saved" slot succeed.
        delete_state_files();
    }
    void TearDown() override {
        delete_state_files();
        folder.reset();
        StateMenu::TearDown();
    }
    // Runs the menu once on the passes; the waits show whether an error box came up.
    std::vector<std::string> run(std::vector<harness::Pass> passes) {
        // Slot and cursor are left alone here, so successive runs in a test carry on from where
        // the last one ended.
        harness::reset();
        WaitTrace waits;
        harness::script(std::move(passes));
        run_state_menu();
        EXPECT_EQ(harness::passes_left(), 0u);
        return waits.trace();
    }
    std::unique_ptr<FrontendFolder> folder;
};

const std::vector<std::string> SUCCEEDED{"15x16", "1000"};
// A failure opens the menu again, so the script needs a further pass with BACK; the last 15x16 is
// that second opening and closing.
const std::vector<std::string> FAILED_THEN_BACK{"15x16", "1000", "2500", "15x16"};

TEST_F(RealStateMenu, SaveLoadAndTheCard) {
    char card[PATH_CAPACITY];
    ASSERT_TRUE(startup_path("quillmoor.sav", card));
    put_ram_long(0x1000, 0x12345678);
    state_slot = 1;
    EXPECT_EQ(run({{key_down(SDLK_c)}}), SUCCEEDED);  // save to slot 1
    // Wiped between save and load, so the value checked below can only have come from the slot.
    put_ram_long(0x1000, 0);
    EXPECT_EQ(run({{key_down(SDLK_SPACE)}}), SUCCEEDED);  // load slot 1
    EXPECT_EQ(ram_long(0x1000), 0x12345678u);

    EXPECT_FALSE(std::filesystem::exists(card));
    EXPECT_EQ(run({{key_down(SDLK_BACKSPACE)}, {BACK}}), FAILED_THEN_BACK);  // no card yet
    EXPECT_EQ(run({{key_down(SDLK_TAB)}}), SUCCEEDED);                      // slot 1 to the card
    EXPECT_TRUE(std::filesystem::exists(card));

    // The failing load proves slot 3 empty, so what it holds later must have come from the card.
    state_slot = 3;
    EXPECT_EQ(run({{key_down(SDLK_x)}, {BACK}}), FAILED_THEN_BACK);  // slot 3 never saved
    EXPECT_EQ(run({{key_down(SDLK_2)}}), SUCCEEDED);                // the card into slot 3
    put_ram_long(0x1000, 0);
    EXPECT_EQ(run({{joy_down(14)}}), SUCCEEDED);  // load slot 3
    EXPECT_EQ(ram_long(0x1000), 0x12345678u);
}

// The cursor carries over between the runs: up from 0 wraps to 5, two downs in one pass lead
// through 0 to 1, then one down reaches 2 and one up returns to 1.
TEST_F(RealStateMenu, RowsZeroAndFiveAndTheActionRows) {
    state_slot = 0;
    state_cursor = 0;
    // Activate on the slot row does nothing; up to row 5 and activate closes.
    EXPECT_EQ(run({{key_down(SDLK_RETURN)}, {key_down(SDLK_UP)}, {key_down(SDLK_RETURN)}}),
              std::vector<std::string>{"15x16"});
    EXPECT_EQ(state_menu_action, STATE_ACTION_CLOSE);
    EXPECT_EQ(state_cursor, 5);
    // Row 1 on a slot never saved fails; row 2 saves it; row 1 then loads it.
    EXPECT_EQ(run({{key_down(SDLK_DOWN), key_down(SDLK_DOWN)}, {key_down(SDLK_RETURN)}, {BACK}}), FAILED_THEN_BACK);
    EXPECT_EQ(state_cursor, 1);
    EXPECT_EQ(run({{key_down(SDLK_DOWN)}, {key_down(SDLK_RETURN)}}), SUCCEEDED);
    EXPECT_EQ(run({{key_down(SDLK_UP)}, {key_down(SDLK_RETURN)}}), SUCCEEDED);
    EXPECT_EQ(state_menu_action, STATE_ACTION_LOAD);
}

}  // namespace

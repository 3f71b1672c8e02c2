// The main menu under the fake clock with scripted passes, and the ROM error screen.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <cstdio>
#include <cstdlib>

#include "core/display.h"
#include "core/emulation.h"
#include "core/floppy.h"
#include "frontend/main_menu.h"
#include "frontend/menu_kit.h"
#include "frontend/startup.h"
#include "frontend/vkbd.h"
#include "menu_fixture.h"

using harness::joy_down;
using harness::key_down;
using harness::key_up;

namespace {

// Drives the main menu and the ROM error screen with scripted input and checks what they return,
// draw, play and wait for. A test typically sets the menu's global options, gives harness::script
// a list of passes, each holding the events that arrive together, and calls run_main_menu or
// show_rom_error, which run under a fake clock. The outcome is read back from the same globals,
// from the pixels of back_buffer and screen, and from the mixer. Those globals outlive a test, so
// SetUp puts them into a known state first. Paths that end the process run in child processes.
struct MainMenu : ::testing::Test {
    void SetUp() override {
        ensure_menus();
        harness::reset();
        menu_cursor = 0;
        menu_blink = 0;
        frameskip_option = FRAMESKIP_AUTO;
        sound_option = 1;
        vsync_option = 0;
        // Disk saving uses -1 for on and 0 for off, unlike sound and vsync, which use 1 and 0.
        save_disks_option = -1;
        emulation_running = 0;
        drive_a_changed = 0;
        drive_b_changed = 0;
        menu_quit_requested = 0;
    }
    // The flag is a global, so a test that set it to 1 would otherwise leave it set for whatever
    // runs next.
    void TearDown() override { emulation_running = 0; }
};

// A copy of the five globals that the menu's keys can change, so one comparison also catches an
// option that should have stayed as it was. For example {2, 3, 1, 0, -1} is the cursor on
// frameskip, frameskip 3, sound on, vsync off and disk saving on.
struct Options {
    // The cursor runs from 0 to 8 and wraps: 2 is frameskip, 3 sound, 4 vsync, 5 disk saving, 6
    // Reset, 7 Run and 8 the exit item. Frameskip goes round through auto and 0 to 5, so left from
    // 0 gives auto and then 5.
    int cursor, frameskip, sound, vsync, save_disks;
    bool operator==(const Options&) const = default;
};
Options current_options() { return {menu_cursor, frameskip_option, sound_option, vsync_option, save_disks_option}; }
void set_options(const Options& o) {
    menu_cursor = o.cursor;
    frameskip_option = o.frameskip;
    sound_option = o.sound;
    vsync_option = o.vsync;
    save_disks_option = o.save_disks;
}
// GoogleTest finds this by argument-dependent lookup when a comparison of two Options fails;
// without it the message would show raw bytes. It has to stay in the same namespace as Options.
std::ostream& operator<<(std::ostream& os, const Options& o) {
    return os << "cursor " << o.cursor << " frameskip " << o.frameskip << " sound " << o.sound << " vsync "
              << o.vsync << " save disks " << o.save_disks;
}

// Ends a script without touching the options: Backspace returns MENU_RESUME, even with the cursor
// on the exit item. It must be defined above pass_cases, which copies it while both are
// initialised in order of definition.
const SDL_Event RUN = key_down(SDLK_BACKSPACE);
constexpr int AUTO = FRAMESKIP_AUTO;

struct PassCase {
    const char* name;
    Options before;
    int running;
    std::vector<harness::Pass> passes;
    MenuResult result;
    Options after;
    int openings;  // times the menu opened
};

// Presses in one pass build on each other: an earlier one stays in force and acts again with the
// next. With frameskip 3, left and then the unmapped k give 2 and 1; right and then left give 4
// and, as left wins, 3 again. From cursor 4, down and then e step to 5 and 6, where the activation
// hits Reset. Run does not repeat the earlier press: left and then Backspace stop at 2.
const PassCase pass_cases[] = {
    {"up from the first item wraps to the last", {0, AUTO, 1, 0, -1}, 0, {{key_down(SDLK_UP)}, {RUN}},
     MENU_RESUME, {8, AUTO, 1, 0, -1}, 1},
    {"w from the last item goes up", {8, AUTO, 1, 0, -1}, 0, {{key_down(SDLK_w)}, {RUN}}, MENU_RESUME,
     {7, AUTO, 1, 0, -1}, 1},
    {"down from the last item wraps to the first", {8, AUTO, 1, 0, -1}, 0, {{key_down(SDLK_DOWN)}, {RUN}},
     MENU_RESUME, {0, AUTO, 1, 0, -1}, 1},
    {"button 4 moves down, button 0 up, on either joystick", {3, AUTO, 1, 0, -1}, 0,
     {{joy_down(4)}, {joy_down(4, 1)}, {joy_down(0)}, {RUN}}, MENU_RESUME, {4, AUTO, 1, 0, -1}, 1},
    {"frameskip left: 0, auto, 5", {2, 0, 1, 0, -1}, 0, {{key_down(SDLK_LEFT)}, {key_down(SDLK_a)}, {RUN}},
     MENU_RESUME, {2, 5, 1, 0, -1}, 1},
    {"frameskip right: auto, 0", {2, AUTO, 1, 0, -1}, 0, {{key_down(SDLK_RIGHT)}, {RUN}}, MENU_RESUME,
     {2, 0, 1, 0, -1}, 1},
    {"frameskip right: 5, auto", {2, 5, 1, 0, -1}, 0, {{key_down(SDLK_d)}, {RUN}}, MENU_RESUME,
     {2, AUTO, 1, 0, -1}, 1},
    {"frameskip with buttons 2 and 6", {2, 3, 1, 0, -1}, 0, {{joy_down(2)}, {joy_down(2)}, {joy_down(6)}, {RUN}},
     MENU_RESUME, {2, 2, 1, 0, -1}, 1},
    {"left wins over right in one pass", {2, 3, 1, 0, -1}, 0, {{key_down(SDLK_RIGHT), key_down(SDLK_LEFT)}, {RUN}},
     MENU_RESUME, {2, 3, 1, 0, -1}, 1},
    {"two lefts in one pass act twice", {2, 3, 1, 0, -1}, 0, {{key_down(SDLK_LEFT), key_down(SDLK_LEFT)}, {RUN}},
     MENU_RESUME, {2, 1, 1, 0, -1}, 1},
    {"a left and an unmapped press in one pass act twice", {2, 3, 1, 0, -1}, 0,
     {{key_down(SDLK_LEFT), key_down(SDLK_k)}, {RUN}}, MENU_RESUME, {2, 1, 1, 0, -1}, 1},
    {"releases and other events do nothing", {2, 3, 1, 0, -1}, 0,
     {{key_up(SDLK_LEFT), harness::joy_up(2), key_up(SDLK_DOWN)}, {RUN}}, MENU_RESUME, {2, 3, 1, 0, -1}, 1},
    {"sound off and on", {3, AUTO, 1, 0, -1}, 0, {{key_down(SDLK_LEFT)}, {RUN}}, MENU_RESUME, {3, AUTO, 0, 0, -1}, 1},
    {"sound on", {3, AUTO, 0, 0, -1}, 0, {{key_down(SDLK_RIGHT)}, {RUN}}, MENU_RESUME, {3, AUTO, 1, 0, -1}, 1},
    {"vsync on and off", {4, AUTO, 1, 0, -1}, 0, {{key_down(SDLK_RIGHT)}, {key_down(SDLK_LEFT)}, {key_down(SDLK_d)}, {RUN}},
     MENU_RESUME, {4, AUTO, 1, 1, -1}, 1},
    {"save disks off and on", {5, AUTO, 1, 0, -1}, 0, {{key_down(SDLK_LEFT)}, {RUN}}, MENU_RESUME,
     {5, AUTO, 1, 0, 0}, 1},
    {"save disks on is -1", {5, AUTO, 1, 0, 0}, 0, {{key_down(SDLK_RIGHT)}, {RUN}}, MENU_RESUME, {5, AUTO, 1, 0, -1}, 1},
    {"activate on the options changes nothing", {2, 3, 1, 0, -1}, 0,
     {{key_down(SDLK_RETURN)}, {key_down(SDLK_DOWN)}, {key_down(SDLK_e)}, {key_down(SDLK_DOWN)}, {key_down(SDLK_z)},
      {key_down(SDLK_DOWN)}, {key_down(SDLK_LCTRL)}, {joy_down(15)}, {RUN}},
     MENU_RESUME, {5, 3, 1, 0, -1}, 1},
    {"reset before the first run resumes, the cursor stays", {3, AUTO, 1, 0, -1}, 0, {{key_down(SDLK_TAB)}},
     MENU_RESUME, {3, AUTO, 1, 0, -1}, 1},
    {"reset while running resets, the cursor stays", {3, AUTO, 1, 0, -1}, 1, {{key_down(SDLK_1)}}, MENU_RESET,
     {3, AUTO, 1, 0, -1}, 1},
    {"button 9 resets", {0, AUTO, 1, 0, -1}, 1, {{joy_down(9, 1)}}, MENU_RESET, {0, AUTO, 1, 0, -1}, 1},
    {"activate on Reset while running", {6, AUTO, 1, 0, -1}, 1, {{key_down(SDLK_RETURN)}}, MENU_RESET,
     {6, AUTO, 1, 0, -1}, 1},
    {"activate on Run", {7, AUTO, 1, 0, -1}, 1, {{joy_down(15)}}, MENU_RESUME, {7, AUTO, 1, 0, -1}, 1},
    {"run with 2 and button 8", {4, AUTO, 1, 0, -1}, 1, {{key_down(SDLK_2)}}, MENU_RESUME, {4, AUTO, 1, 0, -1}, 1},
    {"button 8 runs", {4, AUTO, 1, 0, -1}, 0, {{joy_down(8)}}, MENU_RESUME, {4, AUTO, 1, 0, -1}, 1},
    {"back before the first run opens the menu again", {3, AUTO, 1, 0, -1}, 0, {{key_down(SDLK_q)}, {RUN}},
     MENU_RESUME, {3, AUTO, 1, 0, -1}, 2},
    {"left Alt and button 13 are back too", {3, AUTO, 1, 0, -1}, 0,
     {{key_down(SDLK_LALT)}, {joy_down(13)}, {RUN}}, MENU_RESUME, {3, AUTO, 1, 0, -1}, 3},
    {"back while running resumes", {3, AUTO, 1, 0, -1}, 1, {{key_down(SDLK_q)}}, MENU_RESUME,
     {3, AUTO, 1, 0, -1}, 1},
    {"back wins over reset", {3, AUTO, 1, 0, -1}, 1, {{key_down(SDLK_TAB), key_down(SDLK_q)}}, MENU_RESUME,
     {3, AUTO, 1, 0, -1}, 1},
    {"back after reset activates the item under the cursor", {6, AUTO, 1, 0, -1}, 1,
     {{key_down(SDLK_TAB), key_down(SDLK_q)}}, MENU_RESET, {6, AUTO, 1, 0, -1}, 1},
    {"a second press in the pass moves the cursor again", {4, AUTO, 1, 0, -1}, 1,
     {{key_down(SDLK_DOWN), key_down(SDLK_e)}}, MENU_RESET, {6, AUTO, 1, 0, -1}, 1},
    {"run after a left in one pass still moves the option once", {2, 3, 1, 0, -1}, 0,
     {{key_down(SDLK_LEFT), RUN}}, MENU_RESUME, {2, 2, 1, 0, -1}, 1},
    {"a press after a quit request replaces it", {0, AUTO, 1, 0, -1}, 0, {{harness::quit_event(), RUN}},
     MENU_RESUME, {0, AUTO, 1, 0, -1}, 1},
};

// The cases share one test body, so each round resets the harness, makes a new WaitTrace that
// counts this case's waits alone, and sets all five options from the table.
TEST_F(MainMenu, ScriptedPasses) {
    for (const PassCase& c : pass_cases) {
        SCOPED_TRACE(c.name);
        harness::reset();
        WaitTrace waits;
        set_options(c.before);
        emulation_running = c.running;
        // Any non-zero key will do here; it makes the check for 0 after the menu meaningful.
        vkbd_latched_key = SDLK_a;
        harness::script(c.passes);
        EXPECT_EQ(run_main_menu(), c.result);
        EXPECT_EQ(vkbd_latched_key, 0);  // the latch is cleared on the way out
        EXPECT_EQ(menu_action, c.result);
        EXPECT_EQ(current_options(), c.after);
        // A menu that left too early would leave passes unread, which the options alone might not
        // show.
        EXPECT_EQ(harness::passes_left(), 0u);
        // Ten frames of opening and ten of closing per visit.
        EXPECT_EQ(waits.trace(), std::vector<std::string>{"15x" + std::to_string(20 * c.openings)});
    }
}

}  // namespace

namespace {

// With emulation_running at 0 from SetUp, x leads to an error box instead of the save states. The
// menu then opens a second time, and that visit takes the Backspace of the second pass.
TEST_F(MainMenu, SaveStatesBeforeTheFirstRunShowNoRunningThenTheMenuAgain) {
    WaitTrace waits;
    harness::script({{key_down(SDLK_x)}, {RUN}});
    EXPECT_EQ(run_main_menu(), MENU_RESUME);
    // The error box's 2.5 s between two visits of the menu.
    EXPECT_EQ(waits.trace(), (std::vector<std::string>{"15x20", "2500", "15x20"}));
}

TEST_F(MainMenu, SaveStatesAndFileManagerOpenTheMenuAgain) {
    // Without this, button 14 would not reach the save-state menu, and the first q would go to the
    // main menu instead.
    emulation_running = 1;
    WaitTrace waits;
    // Save states (button 14), back out of them; file manager (button 12), cancel it; run.
    harness::script({{joy_down(14)}, {key_down(SDLK_q)}, {joy_down(12)}, {key_down(SDLK_q)}, {RUN}});
    EXPECT_EQ(run_main_menu(), MENU_RESUME);
    EXPECT_EQ(harness::passes_left(), 0u);
    // Main menu 20, save-state menu 16, main menu 20, file manager 20, main menu 20.
    EXPECT_EQ(waits.trace(), (std::vector<std::string>{"15x96"}));
}

// Run from the exit item or a quit request in a child; its exit handler
// reports the music volume after the fade and whether the goodbye effect plays.
void leave_through_exit(std::vector<harness::Pass> passes) {
    WaitTrace waits;  // a menu that goes on past its script fails fast
    harness::script(std::move(passes));
    // Gives the fade a known starting level, so the volume of 16 that the tests expect at exit can
    // come only from the fade.
    Mix_VolumeMusic(80);
    // Handlers run in reverse order of registration, so this one runs ahead of clean-up registered
    // before it, while the mixer can still be asked. The lambda captures nothing because atexit
    // takes a plain function pointer.
    std::atexit([] {
        bool goodbye = false;
        // Mix_AllocateChannels(-1) returns the number of channels and changes nothing.
        // Mix_GetChunk can name a chunk that has already ended, hence the Mix_Playing test beside
        // it.
        for (int channel = 0; channel < Mix_AllocateChannels(-1); ++channel)
            goodbye = goodbye || (Mix_Playing(channel) && Mix_GetChunk(channel) == menu_sounds[4]);
        // EXPECT_EXIT matches its pattern against the child's standard error, so the findings have
        // to be printed there.
        std::fprintf(stderr, "volume %d goodbye %d\n", Mix_VolumeMusic(-1), goodbye ? 1 : 0);
    });
    // The call is expected not to return; if it does, the death test fails.
    run_main_menu();
}

TEST_F(MainMenu, ExitPlaysGoodbyeFadesOutAndEndsWithCodeZero) {
    // This style starts the test program again for each child and runs the test up to the
    // statement under test, so SetUp and the cursor assignments are repeated there. A plain fork
    // would carry over just the calling thread and lose any audio thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    menu_cursor = 8;
    EXPECT_EXIT(leave_through_exit({{key_down(SDLK_RETURN)}}), ::testing::ExitedWithCode(0), "volume 16 goodbye 1");
    EXPECT_EXIT(leave_through_exit({{harness::quit_event()}}), ::testing::ExitedWithCode(0), "volume 16 goodbye 1");
    // Away from the exit item the quit request has to work by itself. The unmapped k behind it
    // leaves it standing, whereas Backspace in the last case of the table replaces it.
    menu_cursor = 3;
    EXPECT_EXIT(leave_through_exit({{harness::quit_event(), key_down(SDLK_k)}}), ::testing::ExitedWithCode(0),
                "volume 16 goodbye 1");
}

// A quit request in the file manager or the save-state menu closes it, and the
// main menu then leaves the program as its exit item does.
TEST_F(MainMenu, AQuitRequestInTheFileManagerOrTheSaveStateMenuEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(leave_through_exit({{key_down(SDLK_c)}, {harness::quit_event()}}), ::testing::ExitedWithCode(0),
                "volume 16 goodbye 1");
    emulation_running = 1;
    EXPECT_EXIT(leave_through_exit({{key_down(SDLK_x)}, {harness::quit_event()}}), ::testing::ExitedWithCode(0),
                "volume 16 goodbye 1");
}

// A quit request the start-up's splash took: the menu leaves through its exit
// path before it opens, whether or not the emulation has run.
TEST_F(MainMenu, AQuitRequestTakenByTheStartUpEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    menu_quit_requested = 1;
    // The script is empty, so the flag alone must end the program.
    EXPECT_EXIT(leave_through_exit({}), ::testing::ExitedWithCode(0), "volume 16 goodbye 1");
}

// The highlight bar's pixel just left of and above a text cell.
bool highlighted_at(int column, int row) {
    // Cells are 8 by 8 pixels: column 30, row 10 starts at (240, 80), and the pixel read is (239,
    // 79). Looking outside the cell keeps the glyph's own pixels out of the comparison, but column
    // 0 or row 0 would give a coordinate of -1.
    return harness::pixel(back_buffer, 8 * column - 1, 8 * row - 1) == highlight_colour;
}

TEST_F(MainMenu, SelectedItemAndCurrentValuesBlinkThreeFramesOnThreeOff) {
    ASSERT_NE(back_buffer, nullptr);
    frameskip_option = FRAMESKIP_AUTO;  // "auto" at column 30, row 10
    sound_option = 0;                   // "off" at column 18, row 12
    struct Case {
        int cursor;
        int blink;
        bool run_item, auto_value, off_value;
    };
    // The bar under the cursor shows when blink / 3 is odd: absent at 0 to 2, present at 3 to 5,
    // absent at 6, present at 9. The current value of an option the cursor is not on stays barred
    // throughout, so "auto" is lit in the rows with cursor 7. Once the cursor is on its option it
    // blinks too, and {2, 1} has it dark.
    const Case cases[] = {
        {7, 0, false, true, true}, {7, 2, false, true, true}, {7, 3, true, true, true},  {7, 5, true, true, true},
        {7, 6, false, true, true}, {2, 1, false, false, true}, {2, 4, false, true, true}, {3, 2, false, true, false},
        {3, 9, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cursor " << c.cursor << " blink " << c.blink);
        menu_blink = c.blink;
        draw_main_menu(c.cursor);
        // Drawing itself advances the counter, one step per call, which is why the loop sets it
        // again before each draw.
        EXPECT_EQ(menu_blink, c.blink + 1);
        EXPECT_EQ(highlighted_at(6, 22), c.run_item);
        EXPECT_EQ(highlighted_at(30, 10), c.auto_value);
        EXPECT_EQ(highlighted_at(18, 12), c.off_value);
        EXPECT_FALSE(highlighted_at(24, 12));  // "on" is not the current value
        EXPECT_FALSE(highlighted_at(6, 10));   // option labels never are
    }
    harness::save_screenshot(back_buffer, "main_menu");
}

// Whether the box's text row differs from the window tile, i.e. text was drawn on it.
bool text_on_tiles(int x, int y, int width) {
    // The tile repeats from the box's corner at (96, 64), so screen pixel (112, 72) is compared
    // with tile pixel (16 % w, 8 % h). x must be at least 96 and y at least 64, since a negative
    // remainder would point outside the tile. One differing pixel is enough.
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < width; ++dx)
            if (harness::pixel(screen, x + dx, y + dy) != harness::pixel(window_tile, (x + dx - 96) % window_tile->w,
                                                                        (y + dy - 64) % window_tile->h))
                return true;
    return false;
}

TEST_F(MainMenu, LeavingShowsPleaseWaitAndPlaysTheWaitSoundWhenDriveAChanged) {
    ASSERT_NE(menu_sounds[3], nullptr);
    ASSERT_NE(menu_sounds[5], nullptr);
    // The box and its text are expected in both rounds; the sound is what depends on
    // drive_a_changed.
    for (int changed : {0, 1}) {
        SCOPED_TRACE(changed);
        harness::reset();
        drive_a_changed = changed;
        // This leaves menu_sounds[5] on channel 0. It is still there after the menu if the drive
        // did not change, and replaced by menu_sounds[3] if it did.
        play_save_sound();  // something else on channel 0 first
        harness::script({{RUN}});
        EXPECT_EQ(run_main_menu(), MENU_RESUME);
        EXPECT_EQ(Mix_GetChunk(0), changed ? menu_sounds[3] : menu_sounds[5]);
        EXPECT_EQ(background_animate, 0);
        // The box's tiles from (96, 64), "Please wait" at (112, 72).
        EXPECT_EQ(harness::pixel(screen, 100, 66), harness::pixel(window_tile, 4, 2));
        // Eleven characters of 8 pixels make 88, so the text ends at x = 200, and the cell checked
        // next, at 216, must show bare tile.
        EXPECT_TRUE(text_on_tiles(112, 72, 88));
        EXPECT_FALSE(text_on_tiles(216, 72, 8));
    }
}

// Gives these tests a suite name of their own while keeping the set-up of MainMenu.
struct RomError : MainMenu {};

TEST_F(RomError, AnyEventEndsTheWait) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // A pointer move and the releases end this wait as well as a key press does, although the menu
    // ignores releases.
    const SDL_Event enders[] = {motion, key_up(SDLK_a), harness::joy_up(3), key_down(SDLK_x)};
    for (const SDL_Event& e : enders) {
        SCOPED_TRACE(static_cast<int>(e.type));
        harness::reset();
        WaitTrace waits;
        // Pending events are discarded first; then three empty polls, then the event.
        harness::script({{key_down(SDLK_a), motion}, {}, {}, {}, {e}});
        show_rom_error();
        // Reaching the last pass shows that the key press in the first one was thrown away and did
        // not end the wait.
        EXPECT_EQ(harness::passes_left(), 0u);
        EXPECT_EQ(waits.trace(), (std::vector<std::string>{"333", "333"}));
    }
}

// The scripts place the request in the wait, among the events discarded at the start, and behind a
// key release that would itself end the wait. The exit code is 1 here, where leaving the menu
// gives 0.
TEST_F(RomError, AQuitRequestBeforeDuringOrAfterTheWaitEndsWithCodeOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            harness::script({{}, {}, {harness::quit_event()}});
            show_rom_error();
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            harness::script({{key_down(SDLK_a), harness::quit_event()}});
            show_rom_error();
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            harness::script({{}, {key_up(SDLK_a), harness::quit_event()}});
            show_rom_error();
        },
        ::testing::ExitedWithCode(1), "");
    // Taken by the start-up: no input needed.
    EXPECT_EXIT(
        {
            menu_quit_requested = 1;
            show_rom_error();
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(RomError, ShowsTheMessageOnAStillBackground) {
    ASSERT_NE(back_buffer, nullptr);
    harness::script({{}, {key_down(SDLK_a)}});
    bool shot = false;
    // The hook runs inside the fake delay, so the picture is taken while show_rom_error is still
    // waiting with its message up. The shot flag stops later waits from saving it again.
    harness::on_delay([&](uint32_t ms) {
        if (ms == 333 && !shot) shot = !harness::save_screenshot(screen, "rom_error").empty();
    });
    const int x_before = background_x;
    show_rom_error();
    EXPECT_EQ(background_x, x_before + 1);  // only the last draw moved it
}

}  // namespace

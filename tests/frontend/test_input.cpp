// Input mapping: SDL events pushed onto the real queue on the dummy drivers,
// read by poll_input under the fake clock.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/diskchange.h"
#include "core/display.h"
#include "core/emulation.h"
#include "core/floppy.h"
#include "core/ikbd.h"
#include "core/input.h"
#include "core/io.h"
#include "core/memory.h"
#include "core/sound.h"
#include "frontend/main_menu.h"
#include "frontend/vkbd.h"
#include "harness.h"
#include "menu_fixture.h"

namespace {

// SDL_Event is a union whose first byte is the type, so setting e.type and e.jaxis.type writes the
// same storage twice. The value is narrowed to 16 bits, so callers must stay within -32768 to
// 32767.
SDL_Event axis_event(int axis, int value, int which = 0) {
    SDL_Event e{};
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.type = SDL_JOYAXISMOTION;
    e.jaxis.which = static_cast<Uint8>(which);
    e.jaxis.axis = static_cast<Uint8>(axis);
    e.jaxis.value = static_cast<Sint16>(value);
    return e;
}

// The value is a mask of SDL_HAT_* bits, so a diagonal such as SDL_HAT_LEFTDOWN arrives as one
// event with two bits set.
SDL_Event hat_event(int value, int which = 0) {
    SDL_Event e{};
    e.type = SDL_JOYHATMOTION;
    e.jhat.type = SDL_JOYHATMOTION;
    e.jhat.which = static_cast<Uint8>(which);
    e.jhat.value = static_cast<Uint8>(value);
    return e;
}

// Carries the absolute position alone; xrel and yrel stay zero from the initialiser.
SDL_Event mouse_motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<Uint16>(x);
    e.motion.y = static_cast<Uint16>(y);
    return e;
}

// SDL 1.2 reports the wheel as buttons too, so this helper also builds the wheel events of the
// button test.
SDL_Event mouse_button(int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.type = e.type;
    e.button.button = static_cast<Uint8>(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

// Takes an int rather than an SDLKey so that tests can send codes with no enumerator, such as 400.
// Just the sym is replaced; the other fields stay those of an 'a' press.
SDL_Event key_code_down(int code) {
    SDL_Event e = harness::key_down(SDLK_a);
    e.key.keysym.sym = static_cast<SDLKey>(code);
    return e;
}
SDL_Event key_code_up(int code) {
    SDL_Event e = harness::key_up(SDLK_a);
    e.key.keysym.sym = static_cast<SDLKey>(code);
    return e;
}

// The loop copies each event because SDL_PushEvent takes a non-const pointer. A full queue fails
// the ASSERT, which leaves this helper but not the calling test, so poll would still go on to run
// poll_input.
void push(const std::vector<SDL_Event>& events) {
    for (SDL_Event e : events) ASSERT_EQ(SDL_PushEvent(&e), 0);
}

// Pushes the events and runs one poll_input.
void poll(const std::vector<SDL_Event>& events) {
    push(events);
    poll_input();
}

// Copies the bytes now waiting in the keyboard controller's queue. Nothing is consumed, so later
// calls see the earlier bytes again unless a test sets ikbd_queue_len to 0.
std::vector<uint8_t> queued() { return {ikbd_queue, ikbd_queue + ikbd_queue_len}; }

void drain_real_queue() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
}

// Puts the input globals back to rest between tests, and between the cases of a table-driven test.
// The frameskip settings, save_disks_option and menu_cursor are not touched here, so a test that
// depends on one of them has to set it.
void reset_input_state() {
    std::memset(direction_held, 0, sizeof direction_held);
    joystick_port_input[0] = joystick_port_input[1] = 0;
    joystick_port_state[0] = joystick_port_state[1] = 0;
    axis_port_bits = hat_port_bits = 0;
    fast_forward = 0;
    saved_sound_option = 0;
    axis2_held = 0;
    vkbd_typed_key = 0;
    vkbd_held_key = VKBD_HELD_NONE;
    st_key_down.fill(0);
    // This is -1 in unsigned arithmetic: a tick count of 99 is exactly 100 ms later by
    // wrap-around, which the keyboard step test relies on.
    last_vkbd_step_time = 0xFFFFFFFFu;
    vkbd_moves = 0;
    free_vkbd();
    mouse_scale = 1;
    lower_border_frames = 0;
    ikbd_queue_len = 0;
    ikbd_joystick_mode_set = 0;
    ikbd_joystick_hold = 0;
    ikbd_joysticks = IkbdJoystick{};
    ikbd_last_fire[0] = ikbd_last_fire[1] = 0;
    ikbd_mouse = IkbdMouse{};
    ikbd_host_x = ikbd_host_y = 0;
    shift_mode = 0;
    sound_option = 0;
}

// Switches the harness to SDL's real queue for the length of one test. The queue is emptied at
// both ends, and in TearDown before real events are switched off, so an event left by one test
// cannot steer the next.
struct Input : ::testing::Test {
    void SetUp() override {
        harness::reset();
        harness::ensure_screen();
        harness::use_real_events(true);
        drain_real_queue();
        reset_input_state();
    }
    void TearDown() override {
        drain_real_queue();
        free_vkbd();
        harness::use_real_events(false);
    }
};

// One row of the port table: all events go through a single poll, and port0 and port1 are the
// state bytes expected after it.
struct PortCase {
    const char* name;
    std::vector<SDL_Event> events;
    int port0;
    int port1;
};

// The state byte holds up 0x01, down 0x02, left 0x04, right 0x08 and fire 0x80. Buttons, axes and
// hat are combined by OR: hat left-down gives 0x04 | 0x02, and fire makes it 0x86. Opposite
// directions do not cancel, so up with down is 0x03.
TEST_F(Input, PortBitsFromButtonsAxesAndHats) {
    using harness::joy_down;
    using harness::joy_up;
    // The rows also fix the sources as independent: releasing the left button leaves the axis's
    // 0x04 in place. For the dead zone, 3200 still counts as centred while -3201 already steers.
    const std::vector<PortCase> cases = {
        {"up", {joy_down(0)}, 0x01, 0},
        {"button 13 is up too", {joy_down(13)}, 0x01, 0},
        {"up and up-left", {joy_down(0), joy_down(1)}, 0x05, 0},
        {"up and down", {joy_down(0), joy_down(4)}, 0x03, 0},
        {"right and up-right", {joy_down(6), joy_down(7)}, 0x09, 0},
        {"down-right", {joy_down(5)}, 0x0A, 0},
        {"left and down-left", {joy_down(2), joy_down(3)}, 0x06, 0},
        {"released", {joy_down(2), joy_up(2)}, 0x00, 0},
        {"fire with up", {joy_down(15), joy_down(0)}, 0x81, 0},
        {"fire released", {joy_down(15), joy_up(15)}, 0x00, 0},
        {"buttons of joystick 1 count alike", {joy_down(6, 1)}, 0x08, 0},
        {"axis 0 left", {axis_event(0, -5000)}, 0x04, 0},
        {"axis 0 right", {axis_event(0, 5000)}, 0x08, 0},
        {"axis 0 at the dead zone's edge", {axis_event(0, 3200)}, 0x00, 0},
        {"axis 1 up", {axis_event(1, -3201)}, 0x01, 0},
        {"axis 1 down", {axis_event(1, 32767)}, 0x02, 0},
        {"axis back to the middle", {axis_event(0, -5000), axis_event(0, 100)}, 0x00, 0},
        {"axis of joystick 1 steers nothing", {axis_event(0, -5000, 1)}, 0x00, 0},
        {"axis right with up held", {joy_down(0), axis_event(0, 9000)}, 0x09, 0},
        {"axis left, button released", {axis_event(0, -9000), joy_down(2), joy_up(2)}, 0x04, 0},
        {"hat 0 up", {hat_event(SDL_HAT_UP)}, 0x01, 0},
        {"hat 0 down-left with fire", {hat_event(SDL_HAT_LEFTDOWN), joy_down(15)}, 0x86, 0},
        {"hat 0 up with down held", {joy_down(4), hat_event(SDL_HAT_UP)}, 0x03, 0},
        {"hat 0 centred", {hat_event(SDL_HAT_UP), hat_event(SDL_HAT_CENTERED)}, 0x00, 0},
        {"hat 1 steers port 1", {hat_event(SDL_HAT_RIGHTUP, 1)}, 0x00, 0x09},
        {"hat 1 centred", {hat_event(SDL_HAT_LEFT, 1), hat_event(SDL_HAT_CENTERED, 1)}, 0x00, 0x00},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a direction still held at the end of one row would be ORed into the next
        // row's result.
        reset_input_state();
        poll(c.events);
        EXPECT_EQ(joystick_port_state[0], c.port0);
        EXPECT_EQ(joystick_port_state[1], c.port1);
        // The controller's own copy must match the port state, since both are compared with the
        // same expected bytes.
        EXPECT_EQ(ikbd_joysticks.state[0], c.port0);
        EXPECT_EQ(ikbd_joysticks.state[1], c.port1);
    }
}

// A change on port 0 is sent as 0xFF and the state byte, one on port 1 as 0xFE and its byte. Each
// event gets its own poll because one poll reports the state it ends with, not the steps in
// between.
TEST_F(Input, JoystickReportsCarryTheStateBytes) {
    ikbd_joystick_mode_set = 1;  // event reporting: state packets only
    poll({harness::joy_down(0)});
    poll({harness::joy_down(15)});
    poll({harness::joy_up(0)});
    poll({hat_event(SDL_HAT_DOWN, 1)});
    EXPECT_EQ(queued(), (std::vector<uint8_t>{0xFF, 0x01, 0xFF, 0x81, 0xFF, 0x80, 0xFE, 0x02}));
}

// Follows one fire press across the showing and hiding of the on-screen keyboard. While it is
// shown, the joystick's buttons and hat drive the cursor, and the port state keeps what it held
// before.
TEST_F(Input, ButtonsWhileTheKeyboardIsShown) {
    ikbd_joystick_mode_set = 1;
    poll({harness::joy_down(15)});  // fire down before the keyboard appears
    ASSERT_EQ(queued(), (std::vector<uint8_t>{0xFF, 0x80}));
    // Button 9 toggles the keyboard on its release; other tests send the release alone.
    poll({harness::joy_down(9), harness::joy_up(9)});
    ASSERT_EQ(vkbd_visible, 1);
    // Dropping the fire packet lets the later check for an empty queue cover everything sent while
    // the keyboard is shown.
    ikbd_queue_len = 0;

    // Releasing fire types the selected key and keeps the fire bit.
    poll({harness::joy_up(15)});
    EXPECT_EQ(vkbd_moves, VKBD_MOVE_TYPE);
    EXPECT_EQ(joystick_port_state[0], 0x80);

    // Space, Esc and the directions do not reach the machine; directions move the cursor.
    poll({harness::joy_down(12), harness::joy_down(14), harness::joy_down(1)});
    // The type request from fire stays pending through these polls, so it appears in each expected
    // mask beside the directions.
    EXPECT_EQ(vkbd_moves, VKBD_MOVE_TYPE | VKBD_MOVE_LEFT | VKBD_MOVE_UP);
    poll({harness::joy_up(12), harness::joy_up(14), harness::joy_up(1)});
    EXPECT_EQ(vkbd_moves, VKBD_MOVE_TYPE);
    poll({hat_event(SDL_HAT_RIGHTDOWN)});
    EXPECT_EQ(vkbd_moves, VKBD_MOVE_TYPE | VKBD_MOVE_RIGHT | VKBD_MOVE_DOWN);
    poll({hat_event(SDL_HAT_CENTERED)});
    EXPECT_EQ(vkbd_moves, VKBD_MOVE_TYPE);

    // A stick change while shown is kept but not reported.
    poll({axis_event(0, -8000)});
    // 0x84 is the kept fire bit 0x80 with the axis's left bit 0x04.
    EXPECT_EQ(joystick_port_state[0], 0x84);
    EXPECT_TRUE(queued().empty());

    // Hidden again: the next change is reported, and the fire bit stays
    // until fire is pressed and released hidden.
    poll({harness::joy_down(9), harness::joy_up(9)});
    ASSERT_EQ(vkbd_visible, 0);
    // The axis swings from left to right, so 0x04 gives way to 0x08 and, with the kept fire bit,
    // the byte is 0x88. The earlier 0x84 is never sent, not even on hiding.
    poll({axis_event(0, 9000)});
    EXPECT_EQ(queued(), (std::vector<uint8_t>{0xFF, 0x88}));
    // Three changes in one poll give a single packet with the final state 0x00; the state between
    // them, with fire up and right still held, is not reported.
    poll({harness::joy_down(15), harness::joy_up(15), axis_event(0, 0)});
    EXPECT_EQ(queued(), (std::vector<uint8_t>{0xFF, 0x88, 0xFF, 0x00}));
}

// The release is consumed by the keyboard's cursor, so direction_held keeps the up bit after
// hiding.
TEST_F(Input, DirectionHeldWhenShownStaysHeldUntilReleasedHidden) {
    poll({harness::joy_down(0)});
    poll({harness::joy_up(9)});  // show
    poll({harness::joy_up(0)});  // released while shown: the cursor's move ends, the ST's up stays
    EXPECT_EQ(direction_held[DIR_UP], 1);
    EXPECT_EQ(vkbd_moves, 0);
    poll({harness::joy_up(9)});  // hide
    EXPECT_EQ(joystick_port_state[0], 0x01);
    // Pressing again changes nothing, as up is still marked held; it is the release, now seen with
    // the keyboard hidden, that clears it.
    poll({harness::joy_down(0), harness::joy_up(0)});
    EXPECT_EQ(joystick_port_state[0], 0x00);
}

// A key press queues its scancode and a release queues the same code with 0x80 added, so 'a' gives
// 0x1E and then 0x9E. Buttons 12 and 14 go the same way and must leave the joystick port at rest.
TEST_F(Input, KeysAndJoystickKeys) {
    struct KeyCase {
        const char* name;
        std::vector<SDL_Event> events;
        std::vector<uint8_t> bytes;
    };
    const std::vector<KeyCase> cases = {
        {"a", {key_code_down(SDLK_a), key_code_up(SDLK_a)}, {0x1E, 0x9E}},
        {"keypad enter", {key_code_down(SDLK_KP_ENTER)}, {0x72}},
        {"left shift", {key_code_down(SDLK_LSHIFT)}, {0x2A}},
        {"undo", {key_code_down(SDLK_UNDO)}, {0x61}},
        {"unmapped F13 types a space", {key_code_down(SDLK_F13), key_code_up(SDLK_F13)}, {0x39, 0xB9}},
        {"codes past the table are dropped", {key_code_down(400), key_code_up(324)}, {}},
        {"F11 and F12 presses send nothing", {key_code_down(SDLK_F11), key_code_down(SDLK_F12)}, {}},
        {"Page Up sends nothing", {key_code_down(SDLK_PAGEUP), key_code_up(SDLK_PAGEUP)}, {}},
        {"button 12 is space", {harness::joy_down(12), harness::joy_up(12)}, {0x39, 0xB9}},
        {"button 14 is Esc", {harness::joy_down(14), harness::joy_up(14)}, {0x01, 0x81}},
        {"buttons 10, 11, 16-18 do nothing",
         {harness::joy_down(10), harness::joy_up(11), harness::joy_down(16), harness::joy_up(17), harness::joy_down(18)},
         {}},
    };
    // Some rows press a key and never release it, so st_key_down and the byte queue have to be
    // cleared before each row.
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_input_state();
        poll(c.events);
        EXPECT_EQ(queued(), c.bytes);
        EXPECT_EQ(joystick_port_state[0], 0);
    }
}

// The count compares each entry but the last with the space scancode. The space bar's own entry
// therefore does not count towards the 103, although it is a real mapping. The last entry is
// checked apart because it holds 0, not space.
TEST(KeyTable, MapsItsHundredAndThreeKeysAndTypesSpaceForTheRest) {
    int mapped = 0;
    for (int key = 0; key < KEY_TABLE_SIZE - 1; ++key) mapped += key_to_scancode[static_cast<size_t>(key)] != ST_SPACE;
    EXPECT_EQ(mapped, 103);
    EXPECT_EQ(key_to_scancode[KEY_TABLE_SIZE - 1], 0);
    // F11 has the filler 0x39 here, yet its press queues no byte in KeysAndJoystickKeys: the table
    // alone does not decide what is sent.
    const std::pair<int, int> samples[] = {
        {SDLK_BACKSPACE, 0x0E}, {SDLK_CLEAR, 0x47},  {SDLK_HASH, 0x29},     {SDLK_PERIOD, 0x34},
        {SDLK_0, 0x0B},         {SDLK_9, 0x0A},      {SDLK_LESS, 0x60},     {SDLK_CARET, 0x2B},
        {SDLK_m, 0x32},         {SDLK_n, 0x31},      {SDLK_z, 0x2C},        {SDLK_DELETE, 0x53},
        {180, 0x0D},            {252, 0x1A},         {SDLK_KP0, 0x70},      {SDLK_KP9, 0x69},
        {SDLK_KP_PERIOD, 0x71}, {SDLK_KP_ENTER, 0x72}, {SDLK_LEFT, 0x4B},   {SDLK_END, 0x61},
        {SDLK_PAGEDOWN, 0x64},  {SDLK_F10, 0x44},    {SDLK_SCROLLOCK, 0x61}, {SDLK_LALT, 0x38},
        {SDLK_PRINT, 0x62},     {SDLK_SPACE, 0x39},  {SDLK_KP_EQUALS, 0x39}, {SDLK_F11, 0x39},
    };
    for (auto [key, code] : samples) EXPECT_EQ(key_to_scancode[static_cast<size_t>(key)], code) << key;
}

TEST_F(Input, FunctionKeysActOnRelease) {
    FrontendFolder folder;
    // The toggles are compared with the count at the start, so the test does not depend on earlier
    // ones having left it at zero.
    const int toggles = fullscreen_toggles;
    poll({key_code_down(SDLK_F12)});
    EXPECT_EQ(fullscreen_toggles, toggles);
    poll({key_code_up(SDLK_F12)});
    EXPECT_EQ(fullscreen_toggles, toggles + 1);
    harness::ensure_screen();

    // F11's release runs the menu round trip; a run button follows for the menu to leave by.
    drive_icon_frames = 7;
    // The 7 serves as a marker: it must survive the press and be cleared by the trip through the
    // menu that the release starts.
    poll({key_code_down(SDLK_F11)});
    EXPECT_EQ(drive_icon_frames, 7);
    poll({key_code_up(SDLK_F11), harness::joy_down(8), harness::joy_up(8)});
    EXPECT_EQ(drive_icon_frames, 0);
    EXPECT_NE(vkbd_image, nullptr);  // loaded again on the way back
    // Neither F11 nor the run button that left the menu may reach the machine as a key.
    EXPECT_TRUE(queued().empty());
}

// The round trip through the menus with the front end started; the events
// after F11's release are read by the main menu.
struct InputAcrossTheMenu : Input {
    // The menus are set up first, so that the resets in Input::SetUp run after them. The frameskip
    // is set last, to a value the tests can tell from FAST_FORWARD_FRAMESKIP.
    void SetUp() override {
        ensure_menus();
        Input::SetUp();
        frameskip_option = 2;
        current_frameskip = 2;
    }
    // Coming back from the menu can leave the emulated sound hooked, so it is stopped before the
    // rest of the fixture is taken down.
    void TearDown() override {
        stop_emulated_sound();
        Input::TearDown();
    }
    // Everything has to be queued before the one poll, because the menu runs inside poll_input,
    // which does not return until the menu is left. Backspace goes last: it ends the menu, and
    // events behind it would be read by the machine instead.
    static void menu_round_trip(std::vector<SDL_Event> in_menu) {
        std::vector<SDL_Event> events = {key_code_down(SDLK_F11), key_code_up(SDLK_F11)};
        events.insert(events.end(), in_menu.begin(), in_menu.end());
        events.push_back(harness::key_down(SDLK_BACKSPACE));  // Run
        poll(events);
    }
};

// The menu takes the releases of what was held when it opened; the machine
// is given them on the way back.
TEST_F(InputAcrossTheMenu, WhatWasHeldWhenTheMenuOpenedIsReleasedOnReturn) {
    // Holds something of each kind at once: two keys, a joystick button that types space, fire, a
    // direction and both mouse buttons.
    poll({key_code_down(SDLK_LCTRL), key_code_down(SDLK_a), harness::joy_down(12), harness::joy_down(15),
          harness::joy_down(4), mouse_button(1, true), mouse_button(3, true)});
    ASSERT_EQ(joystick_port_state[0], PORT_FIRE | PORT_DOWN);
    ASSERT_EQ(ikbd_mouse.buttons, 3);
    ikbd_queue_len = 0;

    // Ctrl and fire are let go inside the menu. The 'a', the space button, down and the mouse
    // buttons get no release event at all, yet they must end up released too.
    menu_round_trip({key_code_up(SDLK_LCTRL), harness::joy_up(15)});
    // Ctrl, 'a' and the space bar go up; the fire button's change, then port 0 at rest.
    EXPECT_EQ(queued(), (std::vector<uint8_t>{0x9D, 0x9E, 0xB9, 0xF8, 0x00, 0x00, 0xFF, 0x00}));
    EXPECT_EQ(joystick_port_state[0], 0);
    EXPECT_EQ(ikbd_mouse.buttons, 0);

    // A plain 'u' is a 'u' alone, and nothing held comes back.
    ikbd_queue_len = 0;
    // Ctrl still marked as down would turn this into Ctrl-U for the machine. The empty poll after
    // it shows that no further byte follows.
    poll({key_code_down(SDLK_u)});
    poll({});
    EXPECT_EQ(queued(), (std::vector<uint8_t>{0x16}));
}

// The trigger that turns axis 3 into fast-forward, let go in the menu, no
// longer counts as held: axis 3 shows the keyboard again.
TEST_F(InputAcrossTheMenu, ATriggerReleasedInTheMenuIsNoLongerHeld) {
    // With axis 2 held, axis 3 means fast-forward; the release below is read by the menu, so the
    // flag has to be cleared on the way back.
    poll({axis_event(2, 20000)});
    ASSERT_EQ(axis2_held, 1);
    menu_round_trip({axis_event(2, 0)});
    EXPECT_EQ(axis2_held, 0);
    poll({axis_event(3, 20000)});
    EXPECT_EQ(fast_forward, 0);
    EXPECT_EQ(vkbd_visible, 1);
}

// Fast-forward sets sound_option to 0 while it runs and keeps the user's value in
// saved_sound_option. It must end before the menu opens, or the menu would show, and could then
// change, the temporary 0.
TEST_F(InputAcrossTheMenu, FastForwardHeldWhenTheMenuOpensEndsFirst) {
    sound_option = 1;
    poll({key_code_down(SDLK_PAGEUP)});
    ASSERT_EQ(fast_forward, 1);
    int sound_in_menu = -1;
    // Samples the option at the first delay after the hook is set, which falls inside the menu;
    // the -1 marks that no sample has been taken yet.
    harness::on_delay([&](uint32_t) {
        if (sound_in_menu < 0) sound_in_menu = sound_option;
    });
    menu_round_trip({key_code_up(SDLK_PAGEUP)});
    // The hook refers to a local variable, so it is removed before that goes out of scope.
    harness::on_delay(nullptr);
    EXPECT_EQ(sound_in_menu, 1);  // the menu shows the user's choice
    EXPECT_EQ(fast_forward, 0);
    EXPECT_EQ(sound_option, 1);
    EXPECT_EQ(emulated_sound_hooked, 1);
    EXPECT_EQ(current_frameskip, 2);

    // Sound turned off in the menu stays off through the next fast-forward.
    menu_cursor = 3;
    // With the cursor on entry 3, Left takes the sound option from 1 to 0.
    menu_round_trip({harness::key_down(SDLK_LEFT)});
    ASSERT_EQ(sound_option, 0);
    // A second fast-forward must save the new 0; restoring the 1 saved by the first would undo the
    // user's choice.
    poll({key_code_down(SDLK_PAGEUP)});
    EXPECT_EQ(fast_forward, 1);
    EXPECT_EQ(current_frameskip, FAST_FORWARD_FRAMESKIP);
    poll({key_code_up(SDLK_PAGEUP)});
    EXPECT_EQ(fast_forward, 0);
    EXPECT_EQ(sound_option, 0);
    EXPECT_EQ(current_frameskip, 2);
}

TEST_F(Input, FastForwardStartsAndEndsWithTheSoundOptionRestored) {
    frameskip_option = 2;
    sound_option = 1;
    current_frameskip = 2;
    emulated_sound_hooked = 0;
    poll({key_code_down(SDLK_PAGEUP)});
    EXPECT_EQ(fast_forward, 1);
    EXPECT_EQ(sound_option, 0);
    EXPECT_EQ(current_frameskip, FAST_FORWARD_FRAMESKIP);
    // By now sound_option is already 0, so saving it a second time would lose the 1 that has to
    // come back.
    poll({key_code_down(SDLK_PAGEUP)});  // a repeat keeps the option saved first
    EXPECT_EQ(saved_sound_option, 1);

    harness::set_ticks(5000);
    poll({key_code_up(SDLK_PAGEUP)});
    EXPECT_EQ(fast_forward, 0);
    EXPECT_EQ(sound_option, 1);
    EXPECT_EQ(emulated_sound_hooked, 1);
    EXPECT_EQ(current_frameskip, 2);
    // The frame clock restarts from the release, 5000 + 20 ms, rather than trying to catch up on
    // the time spent in fast-forward.
    EXPECT_EQ(next_frame_time, 5020u);
    stop_emulated_sound();

    // The analogue triggers: axis 2 held, then axis 3 pressed and let go.
    sound_option = 0;
    // Both axes arrive in one poll and are handled in order: axis 2 is already held when axis 3 is
    // read, so this starts fast-forward and does not show the keyboard.
    poll({axis_event(2, 20000), axis_event(3, 20000)});
    EXPECT_EQ(fast_forward, 1);
    EXPECT_EQ(vkbd_visible, 0);
    // A value as low as 16 counts as axis 3 let go.
    poll({axis_event(3, 16)});
    EXPECT_EQ(fast_forward, 0);
    EXPECT_EQ(sound_option, 0);
    // The option was 0 before fast-forward, so ending it must not hook the sound.
    EXPECT_EQ(emulated_sound_hooked, 0);

    // Axis 3 alone shows the keyboard; axis 2 then hides it.
    poll({axis_event(2, 0), axis_event(3, 16)});
    EXPECT_EQ(vkbd_visible, 1);
    EXPECT_EQ(fast_forward, 0);
    // While the keyboard is shown, axis 2 is used up by hiding it and is not recorded as held; a
    // following axis 3 would not mean fast-forward.
    poll({axis_event(2, 20000)});
    EXPECT_EQ(vkbd_visible, 0);
    EXPECT_EQ(axis2_held, 0);
}

// Window coordinates are multiplied by mouse_scale, so (10, 20) at scale 2 becomes (20, 40).
TEST_F(Input, MouseScalingAndButtons) {
    mouse_scale = 2;
    poll({mouse_motion(10, 20)});
    EXPECT_EQ(ikbd_host_x, 20);
    EXPECT_EQ(ikbd_host_y, 40);
    EXPECT_EQ(ikbd_mouse.moved, 1);

    struct ButtonCase {
        SDL_Event event;
        uint8_t buttons;
    };
    // Left is bit 0x02 and right is 0x01, with the middle button sharing the right one's bit: its
    // release clears the bit that the right button set. Wheel events leave the mask alone.
    const std::vector<ButtonCase> steps = {
        {mouse_button(SDL_BUTTON_LEFT, true), 0x02},
        {mouse_button(SDL_BUTTON_RIGHT, true), 0x03},
        {mouse_button(SDL_BUTTON_WHEELUP, true), 0x03},
        {mouse_button(SDL_BUTTON_WHEELDOWN, false), 0x03},
        {mouse_button(SDL_BUTTON_LEFT, false), 0x01},
        {mouse_button(SDL_BUTTON_MIDDLE, false), 0x00},
        {mouse_button(SDL_BUTTON_WHEELDOWN, true), 0x00},
        {mouse_button(SDL_BUTTON_MIDDLE, true), 0x01},
    };
    // The steps build on each other without a reset, so their order matters.
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        poll({steps[i].event});
        EXPECT_EQ(ikbd_mouse.buttons, steps[i].buttons);
    }
}

// The images differ in size, 737280 bytes on two sides and 368640 on one, so the side count alone
// tells which disk sits in which drive.
TEST_F(Input, PageDownSwapsTheDrivesWithPendingChangesWrittenFirst) {
    FrontendFolder folder(false);
    save_disks_option = -1;
    std::vector<uint8_t> a(737280), b(368640);
    // The patterns make the later marks recognisable: a[5000] is 35001 cut to a byte, 0xB9, so
    // 0xEE there can come from the test's change alone. Likewise b[7000] is 0x0A, not 0xDD.
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 7 + 1);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 3 + 2);
    write_file(folder.file("a.st"), a);
    write_file(folder.file("b.st"), b);
    const std::string a_path = folder.file("a.st"), b_path = folder.file("b.st");
    std::snprintf(drive_a_name, PATH_CAPACITY, "%s", a_path.c_str());
    std::snprintf(drive_b_name, PATH_CAPACITY, "%s", b_path.c_str());
    // disk_insert is given just the drive number, so the names must be in place before it is
    // called.
    disk_insert(0);
    disk_insert(1);
    ASSERT_EQ(drives[0].sides, 2);
    ASSERT_EQ(drives[1].sides, 1);

    // An unsaved write on each drive.
    disk_image[0][5000] = 0xEE;
    disk_image[1][7000] = 0xDD;
    // The bytes above were written straight into the images, so the dirty flags are set by hand to
    // mark them as unsaved.
    disk_dirty[0] = disk_dirty[1] = 1;

    poll({key_code_down(SDLK_PAGEDOWN), key_code_up(SDLK_PAGEDOWN)});
    EXPECT_STREQ(drive_a_name, b_path.c_str());
    EXPECT_STREQ(drive_b_name, a_path.c_str());
    EXPECT_EQ(drives[0].sides, 1);
    EXPECT_EQ(drives[1].sides, 2);
    // Each disk arrives in the other drive with its changes.
    EXPECT_EQ(disk_image[1][5000], 0xEE);
    // The neighbouring byte still has the file's pattern, which shows that the disk itself moved
    // and not merely the changed byte.
    EXPECT_EQ(disk_image[1][5001], a[5001]);
    EXPECT_EQ(disk_image[0][7000], 0xDD);
    EXPECT_EQ(disk_image[0][7001], b[7001]);
    EXPECT_EQ(disk_dirty[0], 0);
    EXPECT_EQ(disk_dirty[1], 0);
    EXPECT_TRUE(queued().empty());
    // The names are globals and would otherwise carry paths into this test's folder over to later
    // tests.
    drive_a_name[0] = drive_b_name[0] = '\0';
}

// The lengths, 3001 and 201 characters, are far apart on purpose: a swap through a shorter buffer
// would cut the long name, and one that lost the terminator would leave the long name's tail
// behind the short one. The press alone is sent, as that is what swaps.
TEST_F(Input, PageDownKeepsFullLengthNames) {
    FrontendFolder folder(false);
    save_disks_option = 0;
    std::string long_a = "/" + std::string(3000, 'a'), long_b = "/" + std::string(200, 'b');
    std::snprintf(drive_a_name, PATH_CAPACITY, "%s", long_a.c_str());
    std::snprintf(drive_b_name, PATH_CAPACITY, "%s", long_b.c_str());
    poll({key_code_down(SDLK_PAGEDOWN)});
    EXPECT_EQ(std::string(drive_a_name), long_b);
    EXPECT_EQ(std::string(drive_b_name), long_a);
    drive_a_name[0] = drive_b_name[0] = '\0';
}

// The quit is placed between two ordinary events, so the drain has to pick it out rather than stop
// at it.
TEST_F(Input, ResetDrainsTheQueueButKeepsAQuit) {
    direction_held[DIR_LEFT] = 1;
    push({harness::key_down(SDLK_a), harness::quit_event(), harness::joy_down(0)});
    reset_input();
    EXPECT_EQ(direction_held[DIR_LEFT], 0);
    // Twenty empty polls with a 10 ms delay each make at least 200 ms.
    EXPECT_GE(harness::delayed_ms(), 200u);
    SDL_Event e;
    ASSERT_EQ(SDL_PollEvent(&e), 1);
    EXPECT_EQ(e.type, SDL_QUIT);
    // Exactly one event may be left, so the quit is neither lost nor put back twice.
    EXPECT_EQ(SDL_PollEvent(&e), 0);

    // Events that keep coming do not keep it draining: twenty empty polls in all end it.
    int polls_with_events = 0;
    // Feeds a new event at every 10 ms delay. If such an event restarted the count of empty polls,
    // the loop would run on until the limit of 100 here, far above the 21 allowed below.
    harness::on_delay([&](uint32_t ms) {
        if (ms == 10 && polls_with_events++ < 100) push({axis_event(0, polls_with_events * 7)});
    });
    reset_input();
    harness::on_delay(nullptr);
    EXPECT_LE(polls_with_events, 21);
    // The last event pushed by the hook may still be waiting.
    drain_real_queue();
}

TEST_F(Input, QuitEndsTheProcessThroughExit) {
    // In this style the child process runs the test binary afresh instead of carrying on from a
    // fork, which matters when a library such as SDL may have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            push({harness::quit_event()});
            poll_input();
        },
        testing::ExitedWithCode(0), "");
}

// The keyboard's image comes from the generated data folder.
struct InputWithKeyboard : Input {
    FrontendFolder folder;
    // The folder is a member, so it exists before SetUp runs. The image is loaded after
    // Input::SetUp because the reset there frees it.
    void SetUp() override {
        Input::SetUp();
        ASSERT_EQ(load_vkbd(), 0);
    }
};

TEST_F(InputWithKeyboard, KeyboardStepsAtMostEvery100Ms) {
    poll({harness::joy_up(9)});
    ASSERT_EQ(vkbd_visible, 1);
    struct Tick {
        uint32_t ms;
        bool steps;
    };
    // The first step comes once the tick count is 100 ms past the initial -1.
    const std::vector<Tick> ticks = {{50, false}, {99, false}, {150, true}, {250, false}, {251, true}, {300, false}};
    // A step needs more than 100 ms since the last one: 250 is exactly 100 after the step at 150
    // and does nothing, while 251 steps. From there 300 is just 49 ms on.
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.ms);
        harness::set_ticks(t.ms);
        // Read before the poll, since a step changes the colour and that change is the sign the
        // test looks for.
        const uint32_t colour = vkbd_cursor_colour;
        poll({});
        EXPECT_EQ(vkbd_cursor_colour != colour, t.steps);  // each step blinks the box
    }
}

// The clock moves by 101 ms at a time, so each set_ticks allows exactly one step, and polls
// without one just collect requests.
TEST_F(InputWithKeyboard, TypedKeyIsPressedAndReleasedAtTheNextStep) {
    poll({harness::joy_up(9)});
    // Right to key 1 (F2), then type it.
    harness::set_ticks(200);
    poll({harness::joy_down(6)});
    harness::set_ticks(301);
    // The release is handled before this poll's step, so the cursor stays on key 1 instead of
    // moving a second time.
    poll({harness::joy_up(6)});
    EXPECT_EQ(vkbd_cursor, 1);
    poll({harness::joy_down(15), harness::joy_up(15)});
    harness::set_ticks(402);
    poll({});
    EXPECT_EQ(queued(), (std::vector<uint8_t>{0x3C}));
    EXPECT_EQ(vkbd_held_key, 0x3C);

    // Typing again while it is held presses nothing more.
    poll({harness::joy_up(15)});
    harness::set_ticks(503);
    poll({});
    EXPECT_EQ(queued(), (std::vector<uint8_t>{0x3C}));

    harness::set_ticks(604);
    poll({});
    EXPECT_EQ(queued(), (std::vector<uint8_t>{0x3C, 0xBC}));
    EXPECT_EQ(vkbd_held_key, VKBD_HELD_NONE);
}

TEST_F(InputWithKeyboard, HidingTheKeyboardReleasesATypedKey) {
    poll({harness::joy_up(9)});
    poll({harness::joy_up(15)});
    harness::set_ticks(200);
    poll({});
    ASSERT_EQ(queued(), (std::vector<uint8_t>{0x3B}));
    // The clock has not moved since the key was typed, so the release 0xBB comes from the hiding
    // itself and not from a step. Without it the key would stay down for the machine.
    poll({harness::joy_up(9)});
    EXPECT_EQ(queued(), (std::vector<uint8_t>{0x3B, 0xBB}));
}

TEST_F(InputWithKeyboard, EnlargedWindowRedrawsTheKeyboardEveryFrame) {
    poll({harness::joy_up(9)});
    const int x = VKBD_X + 1, y = VKBD_Y + 1;
    // The pixel is taken before the patch is drawn over it, as the reference for what a redraw
    // must bring back.
    const uint32_t picture = harness::pixel(screen, x, y);
    SDL_Rect over{static_cast<Sint16>(x), static_cast<Sint16>(y), 4, 4};
    SDL_FillRect(screen, &over, 0x1234);
    lower_border_frames = 0;
    // With no lower border frames pending the patch survives a poll, which shows that the later
    // redraw is due to lower_border_frames and not to polling as such.
    poll({});
    EXPECT_EQ(harness::pixel(screen, x, y), 0x1234u);
    lower_border_frames = 3;
    poll({});
    EXPECT_EQ(harness::pixel(screen, x, y), picture);
}

// ---- the real loop ----

constexpr uint32_t ECHO_BUFFER = 0x10000, ECHO_COUNT = 0xFFFC;

// Reads back what the program in the emulated machine has received: a count at ECHO_COUNT and the
// bytes from ECHO_BUFFER on. RAM is held with the bytes of each 16-bit word swapped, so address
// 0x10000 is found at index 0x10001. The cap of 256 bounds the loop if the count is not yet
// meaningful.
std::vector<uint8_t> echoed() {
    std::vector<uint8_t> bytes;
    const uint32_t count = ram_long(ECHO_COUNT);
    for (uint32_t i = 0; i < count && i < 256; ++i) bytes.push_back(ram_buffer[(ECHO_BUFFER + i) ^ 1]);
    return bytes;
}

TEST_F(Input, ProgramReceivesKeysMousePacketsAndJoystickPackets) {
    FrontendFolder folder;
    start_machine_with_rom(load_program("ikbd_echo"));
    // Gives the program time to start and send its mouse mode command, which the next check waits
    // for.
    run_frames(3);
    ASSERT_EQ(ikbd_mouse.mode, 1) << "the program asked for relative mouse reports";
    ASSERT_TRUE(echoed().empty());

    // Events are pushed and not polled here, since the frame loop does its own polling.
    push({key_code_down(SDLK_a), key_code_up(SDLK_a), key_code_down(SDLK_RETURN)});
    run_frames(4);
    EXPECT_EQ(echoed(), (std::vector<uint8_t>{0x1E, 0x9E, 0x1C}));

    push({mouse_motion(10, 5)});
    run_frames(4);
    push({mouse_button(SDL_BUTTON_LEFT, true)});
    run_frames(4);
    push({harness::joy_down(15)});
    run_frames(4);
    push({harness::joy_down(0)});
    run_frames(4);
    // Both releases fall into one poll, so the port goes from 0x81 straight to 0x00 with one state
    // packet.
    push({harness::joy_up(15), harness::joy_up(0)});
    run_frames(4);
    // The program's buffer keeps growing, so the list starts with the keys checked above. A mouse
    // packet's first byte is 0xF8 plus the button bits, followed by the x and y movement: left
    // makes it 0xFA and fire 0xF9.
    EXPECT_EQ(echoed(), (std::vector<uint8_t>{
                            0x1E, 0x9E, 0x1C,        // keys
                            0xF8, 0x0A, 0x05,        // mouse moved right 10, down 5
                            0xFA, 0x00, 0x00,        // left button down
                            0xF9, 0x00, 0x00,        // fire: a button packet...
                            0xFF, 0x80,              // ...and port 0's state
                            0xFF, 0x81,              // up with fire
                            0xF8, 0x00, 0x00,        // fire let go
                            0xFF, 0x00,
                        }));
}

}  // namespace

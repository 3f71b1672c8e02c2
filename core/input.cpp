// Input mapping: keyboard, mouse and joystick events become ST keys, mouse
// packets and joystick ports, or the emulator's own actions (menu, full
// screen, fast-forward, drive swap, virtual keyboard).
#include "core/input.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "core/diskchange.h"
#include "core/display.h"
#include "core/emulation.h"
#include "core/floppy.h"
#include "core/ikbd.h"
#include "core/sound.h"
#include "frontend/vkbd.h"

// Drains SDL's event queue on each poll and feeds the result to the emulated keyboard processor.
// Key and mouse events go out at once, while buttons, axes and hats first collect in shared
// direction state, which is merged into two port bytes and reported when the queue is empty. While
// the virtual keyboard is shown, buttons and hats move its cursor instead, and the key it types is
// pressed at the end of the poll. Keys sent down are recorded so that they can be released when
// the menu takes over. The reset opens the sticks; without an open stick, hat positions come from
// the events themselves.
int direction_held[8];
int joystick_port_input[2];
int joystick_port_state[2];
int axis_port_bits;
int hat_port_bits;
SDL_Joystick* joysticks[2];
int fast_forward;
// Holds the sound setting from start_fast_forward to end_fast_forward; outside that span its value
// is stale.
int saved_sound_option;
int axis2_held;
int vkbd_typed_key;
// ST scan code of the key now down for the virtual keyboard. The idle marker lies outside what
// scan_code_for returns, -1 to 255, so it cannot be mistaken for a key.
int vkbd_held_key = VKBD_HELD_NONE;
// In unsigned arithmetic now - 0xFFFFFFFF is now + 1, so the first step waits until SDL's clock
// reads 100 ms.
uint32_t last_vkbd_step_time = 0xFFFFFFFFu;
std::array<uint8_t, ST_KEY_COUNT> st_key_down;

namespace {

// A run of consecutive SDL key codes: key first_key + i sends codes[i] for i below count. The row
// starting at 303, for example, gives key 304 the code 0x2A and both 305 and 306 the code 0x1D.
// Unused places in codes are zero and are not copied, so count must match the row's list.
struct KeyRange {
    int first_key;
    std::array<uint8_t, 16> codes;
    int count;
};

constexpr KeyRange KEY_RANGES[] = {
    {8, {0x0E, 0x0F}, 2},
    {12, {0x47, 0x1C}, 2},
    {27, {0x01}, 1},
    {35, {0x29}, 1},
    {40, {0x63, 0x64}, 2},
    {43, {0x1B, 0x33, 0x35, 0x34}, 4},
    {48, {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A}, 10},
    {60, {0x60}, 1},
    {91, {0x63}, 1},
    {93, {0x64, 0x2B}, 2},
    {97, {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32}, 13},
    {110, {0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C}, 13},
    {127, {0x53}, 1},
    {180, {0x0D}, 1},
    {228, {0x28}, 1},
    {246, {0x27}, 1},
    {252, {0x1A}, 1},
    {256, {0x70, 0x6D, 0x6E, 0x6F, 0x6A, 0x6B, 0x6C, 0x67, 0x68, 0x69, 0x71, 0x65, 0x66, 0x4A, 0x4E, 0x72}, 16},
    {273, {0x48, 0x50, 0x4D, 0x4B, 0x52, 0x47, 0x61, 0x63, 0x64, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41}, 16},
    {289, {0x42, 0x43, 0x44}, 3},
    {301, {0x3A, 0x61}, 2},
    {303, {0x36, 0x2A, 0x1D, 0x1D, 0x38, 0x38}, 6},
    {315, {0x62, 0x62}, 2},
    {322, {0x61}, 1},
};

// Fills in the space-bar default first and lays the ranges over it; the other order would erase
// them. A row's first_key + count must not exceed KEY_TABLE_SIZE.
constexpr std::array<uint8_t, KEY_TABLE_SIZE> make_key_table() {
    std::array<uint8_t, KEY_TABLE_SIZE> table{};
    for (int i = 0; i < KEY_TABLE_SIZE - 1; ++i) table[static_cast<size_t>(i)] = ST_SPACE;
    for (const KeyRange& r : KEY_RANGES)
        for (int i = 0; i < r.count; ++i) table[static_cast<size_t>(r.first_key + i)] = r.codes[static_cast<size_t>(i)];
    return table;
}

constexpr int JOY_BUTTON_MENU = 8, JOY_BUTTON_VKBD = 9, JOY_BUTTON_SPACE = 12, JOY_BUTTON_UP = 13,
              JOY_BUTTON_ESCAPE = 14, JOY_BUTTON_FIRE = 15;
constexpr int AXIS_PRESSED = 16;  // axes 2 and 3 count as pressed above this

// What each direction button asks of the keyboard cursor.
constexpr std::array<int, 8> DIRECTION_MOVES = {
    VKBD_MOVE_UP,
    VKBD_MOVE_LEFT | VKBD_MOVE_UP,
    VKBD_MOVE_LEFT,
    VKBD_MOVE_LEFT | VKBD_MOVE_DOWN,
    VKBD_MOVE_DOWN,
    VKBD_MOVE_RIGHT | VKBD_MOVE_DOWN,
    VKBD_MOVE_RIGHT,
    VKBD_MOVE_RIGHT | VKBD_MOVE_UP,
};

// Returns -1 for a key code outside the table, which callers test before pressing anything. Code
// 324 therefore sends nothing, while 294, inside the table but in no range, types a space.
int scan_code_for(int sdl_key) {
    if (sdl_key < 0 || sdl_key >= KEY_TABLE_SIZE) return -1;
    return key_to_scancode[static_cast<size_t>(sdl_key)];
}

// Every key this mapping presses is remembered until its release, so that a
// release the menu takes can still be given to the machine afterwards.
void press_st_key(int code) {
    // Table entries are bytes and could reach 255; the mask keeps the index within the 128
    // entries.
    st_key_down[static_cast<size_t>(code & 0x7F)] = 1;
    ikbd_key_down(code);
}

void release_st_key(int code) {
    st_key_down[static_cast<size_t>(code & 0x7F)] = 0;
    ikbd_key_up(code);
}

// A diagonal button steers both of its directions; a straight one only while
// neither neighbouring diagonal is held.
int direction_button_bits() {
    // A straight direction is left out only when a neighbouring diagonal already contains it, so
    // none is lost: up and up-left together give 0x01 | 0x04 = 0x05.
    const int* held = direction_held;
    int bits = 0;
    if (held[DIR_UP_LEFT]) bits |= PORT_UP | PORT_LEFT;
    if (held[DIR_UP] && !held[DIR_UP_LEFT] && !held[DIR_UP_RIGHT]) bits |= PORT_UP;
    if (held[DIR_UP_RIGHT]) bits |= PORT_UP | PORT_RIGHT;
    if (held[DIR_RIGHT] && !held[DIR_UP_RIGHT] && !held[DIR_DOWN_RIGHT]) bits |= PORT_RIGHT;
    if (held[DIR_DOWN_RIGHT]) bits |= PORT_DOWN | PORT_RIGHT;
    if (held[DIR_DOWN] && !held[DIR_DOWN_LEFT] && !held[DIR_DOWN_RIGHT]) bits |= PORT_DOWN;
    if (held[DIR_DOWN_LEFT]) bits |= PORT_DOWN | PORT_LEFT;
    if (held[DIR_LEFT] && !held[DIR_DOWN_LEFT] && !held[DIR_UP_LEFT]) bits |= PORT_LEFT;
    return bits;
}

// A desktop gamepad's stick and hat steer port 0 together with the buttons.
void rebuild_port0_directions() {
    // Replaces the four direction bits and keeps fire: 0x81 with just the hat held left becomes
    // 0x80 | 0x04 = 0x84.
    joystick_port_input[0] =
        (joystick_port_input[0] & ~PORT_DIRECTIONS) | direction_button_bits() | axis_port_bits | hat_port_bits;
}

void start_fast_forward() {
    // Key repeat or a second trigger must not get past here, or the saved option would be
    // overwritten with the 0 set below and sound would stay off afterwards.
    if (fast_forward) return;
    saved_sound_option = sound_option;
    sound_option = 0;
    current_frameskip = FAST_FORWARD_FRAMESKIP;
    SDL_PauseAudio(1);
    fast_forward = 1;
}

}  // namespace

void end_fast_forward() {
    // Page Up may be released after axis 3 has already ended fast-forward; going on would put a
    // stale saved value into sound_option.
    if (!fast_forward) return;
    sound_option = saved_sound_option;
    if (sound_option) {
        sound_end_frame();
        start_emulated_sound();
    }
    current_frameskip = frameskip_option;
    reset_frame_clock();
    fast_forward = 0;
}

namespace {

// Pending changes of both drives are written before either is re-inserted:
// each drive's new disk is the one the other drive held.
void swap_drives() {
    // The copies move whole PATH_CAPACITY buffers, so both name pointers must lead to at least
    // that many bytes.
    static_assert(sizeof(DriveRecord::name) == PATH_CAPACITY);
    char temp[PATH_CAPACITY] = {};
    std::memcpy(temp, drive_a_name, PATH_CAPACITY);
    std::memcpy(drive_a_name, drive_b_name, PATH_CAPACITY);
    std::memcpy(drive_b_name, temp, PATH_CAPACITY);
    flush_disk_changes(0);
    flush_disk_changes(1);
    disk_insert(1);
    disk_insert(0);
}

void show_vkbd() {
    sync_border_colour();
    clear_vkbd_area();
    vkbd_visible = 1;
    draw_vkbd();
}

void hide_vkbd() {
    sync_border_colour();
    draw_border_bands();
    vkbd_visible = 0;
}

void key_down(int sdl_key) {
    // The emulator's own keys return before the table lookup, which would otherwise send ST codes
    // for them: Page Up is SDL code 280, the eighth key of the row starting at 273, and would
    // press 0x63.
    switch (sdl_key) {
        case SDLK_PAGEUP: start_fast_forward(); return;
        case SDLK_PAGEDOWN: swap_drives(); return;
        case SDLK_F11:
        case SDLK_F12: return;
        default: break;
    }
    const int code = scan_code_for(sdl_key);
    if (code >= 0) press_st_key(code);
}

void key_up(int sdl_key) {
    switch (sdl_key) {
        case SDLK_F11: enter_menu(); return;
        case SDLK_F12: toggle_fullscreen(); return;
        case SDLK_PAGEUP: end_fast_forward(); return;
        case SDLK_PAGEDOWN: return;
        default: break;
    }
    const int code = scan_code_for(sdl_key);
    if (code >= 0) release_st_key(code);
}

// The masks match IkbdMouse::buttons, bit 1 left and bit 0 right. Any button other than the left,
// the middle one included, counts as right.
int mouse_button_mask(int button) { return button == SDL_BUTTON_LEFT ? 2 : 1; }

// SDL reports wheel turns as button presses; without this test they would reach the machine as
// right clicks.
bool is_wheel(int button) { return button == SDL_BUTTON_WHEELUP || button == SDL_BUTTON_WHEELDOWN; }

int direction_of_button(int button) {
    // Buttons 0 to 7 equal the Direction values. Button 13 shares the slot of button 0, so
    // releasing either one ends up.
    if (button == JOY_BUTTON_UP) return DIR_UP;
    return button >= 0 && button < 8 ? button : -1;
}

// The joystick's number is not passed in, so buttons of both sticks act on port 0.
void joystick_button_down(int button) {
    const int dir = direction_of_button(button);
    if (vkbd_visible) {
        if (dir >= 0) vkbd_moves |= DIRECTION_MOVES[static_cast<size_t>(dir)];
        return;
    }
    if (dir >= 0) {
        direction_held[dir] = 1;
    } else if (button == JOY_BUTTON_SPACE) {
        press_st_key(ST_SPACE);
    } else if (button == JOY_BUTTON_ESCAPE) {
        press_st_key(ST_ESCAPE);
    } else if (button == JOY_BUTTON_FIRE) {
        joystick_port_input[0] |= PORT_FIRE;
    }
}

void joystick_button_up(int button) {
    // The menu and keyboard buttons act on release and are tested before the visibility check, so
    // one button both shows and hides the keyboard.
    if (button == JOY_BUTTON_MENU) {
        enter_menu();
        return;
    }
    if (button == JOY_BUTTON_VKBD) {
        if (vkbd_visible)
            hide_vkbd();
        else
            show_vkbd();
        return;
    }
    const int dir = direction_of_button(button);
    if (vkbd_visible) {
        // Releasing a diagonal withdraws both of its moves: button 1 clears left and up together.
        if (dir >= 0) vkbd_moves &= ~DIRECTION_MOVES[static_cast<size_t>(dir)];
        // Assigned, not added: pending cursor moves are dropped, so the request to type stands
        // alone.
        if (button == JOY_BUTTON_FIRE) vkbd_moves = VKBD_MOVE_TYPE;
        return;
    }
    if (dir >= 0) {
        direction_held[dir] = 0;
    } else if (button == JOY_BUTTON_SPACE) {
        release_st_key(ST_SPACE);
    } else if (button == JOY_BUTTON_ESCAPE) {
        release_st_key(ST_ESCAPE);
    } else if (button == JOY_BUTTON_FIRE) {
        joystick_port_input[0] &= ~PORT_FIRE;
    }
}

int axis_bits(int value, int negative_bit, int positive_bit) {
    // The limits themselves are still in the dead zone: -3200 gives 0 and -3201 gives
    // negative_bit.
    if (value < -AXIS_DEAD_ZONE) return negative_bit;
    if (value > AXIS_DEAD_ZONE) return positive_bit;
    return 0;
}

void joystick_axis(int joystick, int axis, int value) {
    switch (axis) {
        case 0:
        case 1:
            if (joystick != 0) return;
            if (axis == 0)
                axis_port_bits = (axis_port_bits & ~(PORT_LEFT | PORT_RIGHT)) | axis_bits(value, PORT_LEFT, PORT_RIGHT);
            else
                axis_port_bits = (axis_port_bits & ~(PORT_UP | PORT_DOWN)) | axis_bits(value, PORT_UP, PORT_DOWN);
            return;
        case 2:
            // With the keyboard shown, any event of this axis hides it, whatever the value. The
            // held flag is cleared so that this same pull does not also arm fast-forward; a
            // further event is needed for that.
            if (vkbd_visible) {
                hide_vkbd();
                axis2_held = 0;
            } else {
                axis2_held = value > AXIS_PRESSED ? 1 : 0;
            }
            return;
        case 3:
            // The order of the tests matters. Letting go ends a running fast-forward first; a
            // press then starts it if axis 2 is held, and otherwise shows the keyboard. With axis
            // 2 held, a value of 20000 starts fast-forward and a later 0 ends it.
            if (value <= AXIS_PRESSED && fast_forward)
                end_fast_forward();
            else if (axis2_held && !vkbd_visible && value > AXIS_PRESSED)
                start_fast_forward();
            else if (!axis2_held && !vkbd_visible && value > AXIS_PRESSED - 1 && !fast_forward)
                show_vkbd();
            return;
        default: return;
    }
}

// The hat as port bits, or as cursor moves with the same directions.
void joystick_hat(int joystick, int hat, int event_value) {
    if (joystick != 0 && joystick != 1) return;
    SDL_Joystick* stick = joysticks[joystick];
    // An open stick is asked for its present position, so several queued hat events all yield the
    // latest one. A stick that did not open has only the event's value.
    const int value = stick ? SDL_JoystickGetHat(stick, hat) : event_value;
    if (vkbd_visible) {
        int moves = 0;
        if (value & SDL_HAT_LEFT) moves |= VKBD_MOVE_LEFT;
        if (value & SDL_HAT_RIGHT) moves |= VKBD_MOVE_RIGHT;
        if (value & SDL_HAT_UP) moves |= VKBD_MOVE_UP;
        if (value & SDL_HAT_DOWN) moves |= VKBD_MOVE_DOWN;
        constexpr int directions = VKBD_MOVE_LEFT | VKBD_MOVE_RIGHT | VKBD_MOVE_UP | VKBD_MOVE_DOWN;
        // Only the four directions are replaced, so a type request still waiting in vkbd_moves
        // survives a hat event.
        vkbd_moves = (vkbd_moves & ~directions) | moves;
        return;
    }
    int bits = 0;
    if (value & SDL_HAT_LEFT) bits |= PORT_LEFT;
    if (value & SDL_HAT_RIGHT) bits |= PORT_RIGHT;
    if (value & SDL_HAT_UP) bits |= PORT_UP;
    if (value & SDL_HAT_DOWN) bits |= PORT_DOWN;
    if (joystick == 0)
        hat_port_bits = bits;
    else
        joystick_port_input[1] = (joystick_port_input[1] & ~PORT_DIRECTIONS) | bits;
}

void handle_event(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN: key_down(e.key.keysym.sym); break;
        case SDL_KEYUP: key_up(e.key.keysym.sym); break;
        case SDL_MOUSEMOTION: ikbd_host_mouse(e.motion.x * mouse_scale, e.motion.y * mouse_scale); break;
        case SDL_MOUSEBUTTONDOWN:
            if (!is_wheel(e.button.button)) ikbd_buttons_down(mouse_button_mask(e.button.button));
            break;
        case SDL_MOUSEBUTTONUP:
            if (!is_wheel(e.button.button)) ikbd_buttons_up(mouse_button_mask(e.button.button));
            break;
        case SDL_JOYAXISMOTION: joystick_axis(e.jaxis.which, e.jaxis.axis, e.jaxis.value); break;
        case SDL_JOYHATMOTION: joystick_hat(e.jhat.which, e.jhat.hat, e.jhat.value); break;
        case SDL_JOYBUTTONDOWN: joystick_button_down(e.jbutton.button); break;
        case SDL_JOYBUTTONUP: joystick_button_up(e.jbutton.button); break;
        case SDL_QUIT: std::exit(0);  // the exit handler writes pending disk changes
        default: break;
    }
}

void keyboard_step() {
    if (!vkbd_visible) return;
    if (lower_border_frames != 0) draw_vkbd();  // the enlarged window drew over it
    const uint32_t now = SDL_GetTicks();
    // Between steps vkbd_typed_key keeps its value, so a typed key stays down for more than 100 ms
    // unless the keyboard is hidden. The unsigned difference also stays right when the tick
    // counter wraps.
    if (now - last_vkbd_step_time <= VKBD_STEP_MS) return;
    refresh_vkbd_area();
    vkbd_typed_key = step_vkbd();
    last_vkbd_step_time = now;
}

// Changes made while the keyboard is shown are kept but not reported.
void report_ports() {
    for (int port = 0; port < 2; ++port) {
        // Compared once per poll, after all events, so many changes make at most one report per
        // port, and a press and release drained together send nothing.
        if (joystick_port_input[port] == joystick_port_state[port]) continue;
        if (!vkbd_visible) ikbd_joystick(port, joystick_port_input[port]);
        joystick_port_state[port] = joystick_port_input[port];
    }
}

// A typed key stays down until a later step types nothing. Hiding the
// keyboard ends it too, so that a key typed just before is not left down.
void press_typed_key() {
    if (!vkbd_visible) vkbd_typed_key = 0;
    // While one key is held, another typed key is not pressed; a step that types nothing must
    // release the first.
    if (vkbd_typed_key != 0 && vkbd_held_key == VKBD_HELD_NONE) {
        const int code = scan_code_for(vkbd_typed_key);
        if (code < 0) return;
        press_st_key(code);
        vkbd_held_key = code;
    } else if (vkbd_typed_key == 0 && vkbd_held_key != VKBD_HELD_NONE) {
        release_st_key(vkbd_held_key);
        vkbd_held_key = VKBD_HELD_NONE;
    }
}

}  // namespace

const std::array<uint8_t, KEY_TABLE_SIZE> key_to_scancode = make_key_table();

bool quit_pending() {
    SDL_PumpEvents();
    SDL_Event event;
    // Peeking leaves the request in the queue for whoever polls next.
    return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUITMASK) > 0;
}

void reset_input() {
    for (int& held : direction_held) held = 0;
    bool quit = quit_pending();
    SDL_JoystickEventState(SDL_ENABLE);
    // Sticks already open are kept across resets. An absent one stays null and is tried again next
    // time.
    for (int i = 0; i < 2; ++i)
        if (!joysticks[i]) joysticks[i] = SDL_JoystickOpen(i);
    // Input given while the menu or the machine started is dropped, but a
    // request to quit is put back. A jittery axis must not keep the drain
    // going, so empty polls are counted in total.
    constexpr int EMPTY_POLLS = 20;
    // Twenty empty polls of 10 ms make the drain last at least 200 ms, and each dropped event adds
    // 1 ms or more.
    int empty_polls = 0;
    SDL_Event event;
    while (empty_polls < EMPTY_POLLS) {
        if (SDL_PollEvent(&event)) {
            quit = quit || event.type == SDL_QUIT;
            SDL_Delay(1);
        } else {
            SDL_Delay(10);
            ++empty_polls;
        }
    }
    if (quit) {
        SDL_Event again{};
        again.type = SDL_QUIT;
        SDL_PushEvent(&again);
    }
}

void release_held_input() {
    // A key held for the virtual keyboard is recorded here as well, so this loop releases it and
    // vkbd_held_key below is merely reset, without a second release.
    for (int code = 0; code < ST_KEY_COUNT; ++code)
        if (st_key_down[static_cast<size_t>(code)]) release_st_key(code);
    vkbd_typed_key = 0;
    vkbd_held_key = VKBD_HELD_NONE;
    for (int& held : direction_held) held = 0;
    axis_port_bits = hat_port_bits = 0;
    axis2_held = 0;
    // The keyboard processor sends only a change from the state it holds,
    // which is not always the last one seen here: changes made while the
    // virtual keyboard was shown were not reported.
    for (int port = 0; port < 2; ++port) {
        joystick_port_input[port] = joystick_port_state[port] = 0;
        ikbd_joystick(port, 0);
    }
    // The whole mask is passed, so 3 releases both buttons in one call.
    if (ikbd_mouse.buttons) ikbd_buttons_up(ikbd_mouse.buttons);
}

void poll_input() {
    // Runs before the events are read, so a cursor step uses the moves left by earlier polls, and
    // a key it types is pressed below in this same poll.
    keyboard_step();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        handle_event(event);
        // The handlers change only the separate button, axis and hat state; without this merge
        // those directions would never reach port 0.
        rebuild_port0_directions();
    }
    report_ports();
    press_typed_key();
}

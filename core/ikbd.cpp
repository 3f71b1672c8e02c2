// The keyboard processor: command interpreter, mouse and joystick reports, and
// the output queue that ikbd_transfer hands to the keyboard ACIA one byte at a time.
#include "core/ikbd.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/io.h"

uint8_t ikbd_queue[IKBD_QUEUE_SIZE];
int32_t ikbd_queue_len;
uint8_t ikbd_command[IKBD_COMMAND_SIZE];
int32_t ikbd_command_pos;
IkbdMouse ikbd_mouse;
IkbdJoystick ikbd_joysticks;
int32_t ikbd_joystick_mode_set;
int32_t ikbd_joystick_hold;
uint8_t ikbd_last_fire[2];
// The last host pointer position; ikbd_host_mouse works with the difference from it, not with
// absolute places.
int32_t ikbd_host_x, ikbd_host_y;

namespace {

// A length outside 0..19 can only come from a loaded state; it is taken as the nearest bound.
int32_t queue_length() {
    ikbd_queue_len = std::clamp<int32_t>(ikbd_queue_len, 0, IKBD_QUEUE_LIMIT);
    return ikbd_queue_len;
}

void append(uint32_t byte) {
    const int32_t len = queue_length();
    // A byte that finds the queue full is dropped, so a packet begun near the limit can lose its
    // tail. ikbd_transfer avoids this for deferred mouse packets by waiting for room.
    if (len >= IKBD_QUEUE_LIMIT) return;
    ikbd_queue[len] = static_cast<uint8_t>(byte);
    ikbd_queue_len = len + 1;
}

void append_word(int32_t value) {
    // High byte first, as the 68000 stores words: 320 is 0x0140 and goes out as 0x01, 0x40.
    append((static_cast<uint32_t>(value) >> 8) & 0xFF);
    append(static_cast<uint32_t>(value) & 0xFF);
}

void append_zeros(int n) {
    for (int i = 0; i < n; ++i) append(0);
}

// A status reply: the header 0xF6 and seven bytes.
void status_reply(uint32_t first, uint32_t second = 0, uint32_t third = 0) {
    append(0xF6);
    append(first);
    append(second);
    append(third);
    append_zeros(4);
}

void status_reply_with_params(uint32_t first) {
    append(0xF6);
    append(first);
    for (int32_t p : ikbd_joysticks.keycode_params) append(static_cast<uint32_t>(p) & 0xFF);
}

// Joins two parameter bytes with the high one first: 0x02, 0x7F gives 639.
int32_t command_word(int at) { return int32_t{ikbd_command[at]} << 8 | ikbd_command[at + 1]; }

// Bytes each command takes, code included; 0 for codes that never complete.
constexpr int command_length(uint8_t code) {
    switch (code) {
    case 0x08: case 0x0D: case 0x0F: case 0x10: case 0x12: case 0x14: case 0x15: case 0x16: case 0x18:
    case 0x1A: case 0x1C: case 0x20: case 0x21: case 0x22: case 0x87: case 0x88: case 0x89: case 0x8A:
    case 0x8B: case 0x8C: case 0x8F: case 0x90: case 0x92: case 0x94: case 0x95: case 0x99: case 0x9A:
        return 1;
    case 0x07: case 0x17: case 0x80: return 2;
    case 0x0A: case 0x0B: case 0x0C: return 3;
    case 0x09: return 5;
    case 0x0E: return 6;
    case 0x19: case 0x1B: return 7;
    // With length 0 ikbd_command_byte just keeps collecting; once the buffer is full, the next
    // byte goes to position 0 and starts a new command.
    default: return 0;
    }
}

void reset_command() {
    // The reply joins the end of the queue; bytes already waiting are still delivered before it.
    append(0xF0);
    ikbd_joystick_mode_set = 0;
    ikbd_mouse.buttons = ikbd_mouse.reported_buttons = 0;
    // The reported position goes to the middle of the screen while x and y stay, so the next
    // relative report covers the way from the middle to the real position.
    switch (shift_mode) {
    case 0: ikbd_mouse.reported_x = 160, ikbd_mouse.reported_y = 100; break;
    case 1: ikbd_mouse.reported_x = 320, ikbd_mouse.reported_y = 100; break;
    case 2: ikbd_mouse.reported_x = 320, ikbd_mouse.reported_y = 200; break;
    default: break;
    }
}

void mouse_mode_reply() {
    IkbdMouse& m = ikbd_mouse;
    // The three mode queries share this reply, which depends on the mode in force and not on the
    // code that asked. Mode 0 sends nothing.
    switch (m.mode) {
    case 1:
        append(0xF6);
        append(0x08);
        append_zeros(6);
        break;
    case 2:
        append(0xF6);
        append(0x09);
        append_word(m.abs_max_x);
        append_word(m.abs_max_y);
        append_zeros(2);
        break;
    case 3: status_reply(0x0A, static_cast<uint32_t>(m.keycode_dx), static_cast<uint32_t>(m.keycode_dy)); break;
    default: break;
    }
}

void execute_command() {
    IkbdMouse& m = ikbd_mouse;
    IkbdJoystick& j = ikbd_joysticks;
    const uint8_t* b = ikbd_command;
    switch (b[0]) {
    case 0x07: m.button_action = b[1]; break;
    case 0x08: m.mode = 1; break;
    case 0x09:
        m.mode = 2;
        m.abs_max_x = command_word(1);
        m.abs_max_y = command_word(3);
        break;
    case 0x0A:
        m.mode = 3;
        m.keycode_dx = b[1];
        m.keycode_dy = b[2];
        break;
    case 0x0B:
        m.threshold_x = b[1];
        m.threshold_y = b[2];
        break;
    case 0x0C:
        m.scale_x = b[1];
        m.scale_y = b[2];
        break;
    case 0x0D:
        append(0xF7);
        append(m.buttons);
        append_word(m.x);
        append_word(m.y);
        break;
    case 0x0E:
        // The words start at byte 2; byte 1 of this command is skipped.
        m.x = command_word(2);
        m.y = command_word(4);
        break;
    case 0x0F: m.y_origin_bottom = 1; break;
    case 0x10: m.y_origin_bottom = 0; break;
    case 0x12: m.mode = 0; break;
    case 0x14:
        j.mode = 0x14;
        // While this flag is set, ikbd_joystick leaves out the separate packet for a changed fire
        // button. Both reset functions clear it; the other joystick modes do not.
        ikbd_joystick_mode_set = 1;
        break;
    case 0x15: j.mode = 0x15; break;
    case 0x16:
        // Later stick changes are recorded but not queued until the next command byte arrives.
        // ikbd_command_byte clears the flag before it runs a command, so the value set here
        // survives.
        ikbd_joystick_hold = 1;
        append(0xFD);
        append(static_cast<uint32_t>(j.state[1]) & 0xFF);
        append(static_cast<uint32_t>(j.state[0]) & 0xFF);
        break;
    case 0x17:
        j.mode = 0x17;
        j.rate = b[1];
        break;
    case 0x18: j.mode = 0x18; break;
    case 0x19: j.mode = 0x19; break;
    case 0x1A:
        j.mode = 0x1A;
        ikbd_joystick_mode_set = 1;
        break;
    case 0x1C:
        append(0xFC);
        append_zeros(6);
        break;
    case 0x80: reset_command(); break;
    case 0x87: status_reply(0x07, static_cast<uint32_t>(m.button_action)); break;
    case 0x88: case 0x89: case 0x8A: mouse_mode_reply(); break;
    case 0x8B: status_reply(0x0B, static_cast<uint32_t>(m.threshold_x), static_cast<uint32_t>(m.threshold_y)); break;
    case 0x8C: status_reply(0x0C, static_cast<uint32_t>(m.scale_x), static_cast<uint32_t>(m.scale_y)); break;
    // Either query is answered with the setting in force: 0x0F for an origin at the bottom, 0x10
    // for one at the top.
    case 0x8F: case 0x90: status_reply(m.y_origin_bottom ? 0x0F : 0x10); break;
    case 0x92: status_reply(m.mode == 0 ? 0x12 : 0x00); break;
    case 0x94: case 0x95: case 0x99:
        // In the other joystick modes these queries get no reply.
        if (j.mode == 0x14 || j.mode == 0x15)
            status_reply(static_cast<uint32_t>(j.mode));
        else if (j.mode == 0x19)
            status_reply_with_params(0x19);
        break;
    case 0x9A: status_reply_with_params(j.mode == 0x1A ? 0x1A : 0x00); break;
    default: break;  // 0x1B, 0x20-0x22: nothing kept
    }
}

void report_button_codes() {
    IkbdMouse& m = ikbd_mouse;
    const uint8_t changed = (m.buttons ^ m.reported_buttons) & 3;
    if (!changed) return;
    uint32_t code;
    if (changed & 1)
        code = (m.reported_buttons & 1) ? 0xF4 : 0x74;
    else
        code = (m.reported_buttons & 2) ? 0xF5 : 0x75;
    append(code);
    append(code);
    m.reported_buttons = m.buttons;
}

// Limits a step to one packet's range; a cut leaves the rest for a later report.
int32_t packet_step(int64_t distance) {
    if (distance > 127 || distance < -127) {
        // Setting moved makes ikbd_transfer ask for another report: a distance of 300 goes out as
        // 127, 127 and 46, as long as the last part is over the threshold.
        ikbd_mouse.moved = 1;
        return distance > 0 ? 127 : -127;
    }
    return static_cast<int32_t>(distance);
}

void report_relative() {
    IkbdMouse& m = ikbd_mouse;
    int32_t dx = packet_step(int64_t{m.x} - m.reported_x);
    int32_t dy = packet_step(int64_t{m.y} - m.reported_y);
    // A button change is sent even without motion. Steps within the threshold are not lost,
    // because the reported position stays: with a threshold of 3, two moves of 2 add up to 4 and
    // are sent.
    if (m.reported_buttons == m.buttons && std::abs(dx) <= m.threshold_x && std::abs(dy) <= m.threshold_y) return;
    m.reported_x = static_cast<int32_t>(int64_t{m.reported_x} + dx);
    m.reported_y = static_cast<int32_t>(int64_t{m.reported_y} + dy);
    m.reported_buttons = m.buttons;
    // At a screen edge a full step goes out instead of the true distance, which pushes the
    // program's own pointer to the edge even if its count has drifted. In mode 0, going from 310
    // to 319 sends 127, not 9.
    if (m.reported_x <= 0) m.reported_x = 0, dx = -127;
    if (m.reported_y <= 0) m.reported_y = 0, dy = -127;
    if (shift_mode == 0 && m.reported_x > 318) m.reported_x = 319, dx = 127;
    if ((shift_mode == 1 || shift_mode == 2) && m.reported_x > 638) m.reported_x = 639, dx = 127;
    if ((shift_mode == 0 || shift_mode == 1) && m.reported_y > 198) m.reported_y = 199, dy = 127;
    if (shift_mode == 2 && m.reported_y > 398) m.reported_y = 399, dy = 127;
    append(0xF8 | m.buttons);
    // Steps are sent in two's complement, so -1 becomes 0xFF.
    append(static_cast<uint32_t>(dx) & 0xFF);
    append(static_cast<uint32_t>(dy) & 0xFF);
}

}  // namespace

void ikbd_command_byte(uint8_t byte) {
    // The position runs past the buffer after a code that never completes; starting over here
    // keeps the store below within bounds.
    if (ikbd_command_pos < 0 || ikbd_command_pos >= IKBD_COMMAND_SIZE) ikbd_command_pos = 0;
    ikbd_command[ikbd_command_pos] = byte;
    // Any byte, even one inside an unfinished command, lets joystick reports through again.
    ikbd_joystick_hold = 0;
    ikbd_command_pos += 1;
    const int length = command_length(ikbd_command[0]);
    if (length == 0 || ikbd_command_pos < length) return;
    execute_command();
    ikbd_command_pos = 0;
}

void ikbd_key_down(int scan_code) { append(static_cast<uint32_t>(scan_code) & 0xFF); }
// A release is the scan code with bit 7 set: 0x1E pressed comes back as 0x9E.
void ikbd_key_up(int scan_code) { append((static_cast<uint32_t>(scan_code) & 0xFF) | 0x80); }
void ikbd_send(int byte) { append(static_cast<uint32_t>(byte) & 0xFF); }

// A pending mouse move counts as output although the queue may be empty, since ikbd_transfer is
// what turns it into a packet.
int ikbd_has_output() { return (ikbd_mouse.moved || queue_length() > 0) ? 1 : 0; }

void ikbd_host_mouse(int x, int y) {
    IkbdMouse& m = ikbd_mouse;
    int32_t width = 0, height = 0;
    switch (shift_mode) {
    case 0: width = 320, height = 200; break;
    case 1: width = 640, height = 200; break;
    case 2: width = 640, height = 400; break;
    default: break;
    }
    if (width) {
        // The host's motion is added to the emulated position and held on the screen: at 310 in
        // mode 0, a move of 20 stops at 319.
        m.x = static_cast<int32_t>(std::clamp<int64_t>(int64_t{m.x} + x - ikbd_host_x, 0, width - 1));
        m.y = static_cast<int32_t>(std::clamp<int64_t>(int64_t{m.y} + y - ikbd_host_y, 0, height - 1));
    }
    // Nothing is queued here. Several host moves before the next ikbd_transfer therefore merge
    // into one report.
    m.moved = 1;
    // Stored even when the screen mode is unknown, so motion made in that time does not turn up
    // later as a jump.
    ikbd_host_x = x;
    ikbd_host_y = y;
}

void ikbd_buttons_down(int mask) {
    ikbd_mouse.buttons = static_cast<uint8_t>(ikbd_mouse.buttons | mask);
    // Buttons are reported at once, unlike motion, so a quick press and release are not merged
    // into no change. In relative mode the packet carries the motion so far too.
    ikbd_mouse_report();
}

void ikbd_buttons_up(int mask) {
    ikbd_mouse.buttons = static_cast<uint8_t>(ikbd_mouse.buttons & ~mask);
    ikbd_mouse_report();
}

void ikbd_mouse_report() {
    // Cleared before the report, because packet_step may set it again for the distance that is
    // left over.
    ikbd_mouse.moved = 0;
    switch (ikbd_mouse.mode) {
    case 1: report_relative(); break;
    case 2:
    case 3: report_button_codes(); break;
    default: break;
    }
}

void ikbd_joystick(int port, int state) {
    if (port != 0 && port != 1) return;
    const int32_t s = state & 0xFF;
    if (s == ikbd_joysticks.state[port]) return;
    // Stored before the hold check, so that the next 0x16 command reads the current state even
    // while reports are held back.
    ikbd_joysticks.state[port] = s;
    if (ikbd_joystick_hold) return;
    const uint8_t fire = static_cast<uint8_t>(s & 0x80);
    if (!ikbd_joystick_mode_set && fire != ikbd_last_fire[port]) {
        // Fire also goes out as a mouse-style packet. Pressing it on port 1 together with
        // direction bit 0 gives s = 0x81: first 0xFB, 0x01, 0x00, then the joystick report 0xFE,
        // 0x81.
        append((port == 0 ? 0xF8u : 0xFAu) | static_cast<uint32_t>(s >> 7));
        append(static_cast<uint32_t>(s & 0x7F));
        append(0);
        ikbd_last_fire[port] = fire;
    }
    append(port == 0 ? 0xFF : 0xFE);
    append(static_cast<uint32_t>(s));
}

void ikbd_transfer() {
    // A waiting move becomes a packet only when the queue is short enough to take all of it;
    // otherwise moved stays set for a later call.
    if (ikbd_mouse.moved && queue_length() <= 9) ikbd_mouse_report();
    const int32_t len = queue_length();
    if (len == 0) return;
    if (acia_status & 0x01) return;  // the 68000 has not read the previous byte
    acia_status |= 0x01;
    // Bit 7 of the control register enables the receive interrupt. Without it just the data-ready
    // bit above is set, for programs that poll.
    if (acia_control & 0x80) {
        acia_status |= 0x80;
        mfp.gpip &= static_cast<uint8_t>(~GPIP_ACIA_LINE);
    }
    acia_data = ikbd_queue[0];
    // Index 0 is always the next byte out, so the rest moves down by one. std::copy allows this
    // overlap because the destination starts before the source.
    std::copy(ikbd_queue + 1, ikbd_queue + len, ikbd_queue);
    ikbd_queue_len = len - 1;
}

namespace {

constexpr uint32_t RESET_WAIT_MS = 333;
constexpr uint32_t DISCARD_WAIT_MS = 20;
// A steady stream of host events must not hold the reset up.
constexpr uint32_t DISCARD_LIMIT_MS = 200;
constexpr int DISCARD_LIMIT_EVENTS = 10;

// Input the user gave during the reset is not passed on; a request to quit is
// put back, so that the program still ends.
void discard_host_events() {
    const uint32_t start = SDL_GetTicks();
    bool quit = false;
    SDL_Event event;
    // The unsigned difference stays right when the tick counter wraps. Each event that is thrown
    // away costs a 20 ms wait, so ten of them already use up the time limit.
    for (int n = 0; n < DISCARD_LIMIT_EVENTS && SDL_GetTicks() - start < DISCARD_LIMIT_MS; ++n) {
        if (!SDL_PollEvent(&event)) break;
        if (event.type == SDL_QUIT) {
            quit = true;
            break;
        }
        SDL_Delay(DISCARD_WAIT_MS);
    }
    if (quit) {
        SDL_Event again{};
        again.type = SDL_QUIT;
        SDL_PushEvent(&again);
    }
}

}  // namespace

void ikbd_reset() {
    // The wait blocks the caller, and the events that pile up meanwhile are then dropped before
    // the registers are set.
    SDL_Delay(RESET_WAIT_MS);
    discard_host_events();
    // Bit 7 is set here, so ikbd_transfer raises interrupts again from the first byte after the
    // reset.
    acia_control = 0x96;
    // The reset reply goes straight into the data register instead of the queue, and with
    // acia_status at 0 it is not marked as an unread byte.
    acia_data = 0xF0;
    midi_control = 0x95;
    ikbd_joystick_mode_set = 0;
    acia_status = 0;
    midi_status = 0;
    midi_data = 0;
    ikbd_command_pos = 0;
    // Emptying the queue drops replies and key codes not yet delivered; the mouse mode, position
    // and buttons stay as they are.
    ikbd_queue_len = 0;
    ikbd_joystick_hold = 0;
}

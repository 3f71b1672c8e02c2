/*
 * Exercises the emulated keyboard processor, which takes command bytes from the 68000 and key,
 * mouse and joystick events from the host. Replies and event packets collect in ikbd_queue, and
 * ikbd_transfer() hands them to the keyboard ACIA one byte at a time once its receiver is free.
 * Mouse motion stays pending as a difference between current and reported position until a
 * transfer turns it into packets. Tests inspect the queue directly or drain it by reading the ACIA
 * as a program would. All of this state is global, so the fixture resets it before a test and
 * often between cases.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "core/cpu.h"
#include "core/ikbd.h"
#include "core/io.h"
#include "core/memory.h"
#include "sdl_hooks.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Puts the keyboard processor, ACIA and machine into a known state and offers helpers to send
// commands and collect output.
struct Ikbd : ::testing::Test {
    // Tests also call this in the middle of their bodies to start a new case, so state added to
    // the module needs resetting here or it leaks from one case to the next.
    void SetUp() override {
        test_machine_reset();
        test_chips_reset();
        ikbd_queue_len = 0;
        ikbd_command_pos = 0;
        ikbd_mouse = IkbdMouse{};
        ikbd_joysticks = IkbdJoystick{};
        ikbd_joystick_mode_set = 0;
        ikbd_joystick_hold = 0;
        ikbd_last_fire[0] = ikbd_last_fire[1] = 0;
        ikbd_host_x = ikbd_host_y = 0;
        // The top bit of this value enables the receive interrupt; one test below uses 0x16 to
        // have it off.
        acia_control = 0x96;
        acia_status = 0;
    }
    static void send(std::initializer_list<int> bytes) {
        for (int b : bytes) ikbd_command_byte(static_cast<uint8_t>(b));
    }
    // Copies the waiting bytes without consuming them. Pending mouse motion does not show up here,
    // because it becomes packets in ikbd_transfer().
    static Bytes queue() { return Bytes(ikbd_queue, ikbd_queue + ikbd_queue_len); }
    // Everything the ACIA receives while the 68000 reads each byte at once.
    static Bytes drain() {
        Bytes out;
        // ikbd_has_output() is also true for a pending move with an empty queue, so the limit of
        // 100 rounds keeps a move that is being held back from looping forever.
        for (int i = 0; i < 100 && ikbd_has_output(); ++i) {
            ikbd_transfer();
            // Status bit 0 says a byte has arrived. Reading 0xFFFC02 takes it and frees the
            // receiver, without which the next transfer would move nothing.
            if (acia_status & 1) out.push_back(static_cast<uint8_t>(mem_read_byte(0xFFFC02)));
        }
        return out;
    }
    // Sets the current and reported positions equal, so that later packets stem from the test's
    // own motion or from an edge of the screen.
    static void relative_mouse_at(int32_t x, int32_t y) {
        ikbd_mouse.mode = 1;
        ikbd_mouse.x = ikbd_mouse.reported_x = x;
        ikbd_mouse.y = ikbd_mouse.reported_y = y;
    }
};

// Builds a status reply: the header 0xF6 and then the given bytes, seven in a complete reply. The
// vector starts filled with 0xF6 and is overwritten from index 1.
Bytes status(std::initializer_list<uint8_t> seven) {
    Bytes b(1 + seven.size(), 0xF6);
    std::size_t i = 1;
    for (uint8_t v : seven) b[i++] = v;
    return b;
}

}  // namespace

// Feeds whole byte sequences and compares the queue. Many rows set a mode and then send an
// inquiry, the command code with 0x80 added, so the reply shows both the mode and the stored
// parameters.
TEST_F(Ikbd, CommandsAndReplies) {
    struct Case {
        const char* name;
        std::vector<int> input;
        Bytes reply;
    };
    // Command lengths matter as much as replies, since a wrong length makes parameters run as
    // commands. The unknown code 0x11 swallows the nine bytes after it, so of the ten 0x1C that
    // follow just the last is answered. Mouse mode inquiries report the mode in force, whichever
    // code asks: 0x88 after 0x09 returns 0x09 with the limits 0x0140 and 0x00C8. A disabled mouse
    // gives them no answer.
    const Case cases[] = {
        {"reset", {0x80, 0x01}, {0xF0}},
        {"reset, second byte unchecked", {0x80, 0x7F}, {0xF0}},
        {"absolute mode and inquiry", {0x09, 0x01, 0x40, 0x00, 0xC8, 0x88}, status({0x09, 0x01, 0x40, 0x00, 0xC8, 0, 0})},
        {"keycode mode and inquiry", {0x0A, 0x05, 0x06, 0x8A}, status({0x0A, 0x05, 0x06, 0, 0, 0, 0})},
        {"relative mode inquiry", {0x08, 0x89}, status({0x08, 0, 0, 0, 0, 0, 0})},
        {"disabled mouse: no mode reply", {0x12, 0x88}, {}},
        {"disabled inquiry", {0x12, 0x92}, status({0x12, 0, 0, 0, 0, 0, 0})},
        {"enabled inquiry", {0x08, 0x92}, status({0x00, 0, 0, 0, 0, 0, 0})},
        {"button action", {0x07, 0x03, 0x87}, status({0x07, 0x03, 0, 0, 0, 0, 0})},
        {"threshold", {0x0B, 0x03, 0x04, 0x8B}, status({0x0B, 0x03, 0x04, 0, 0, 0, 0})},
        {"scale", {0x0C, 0x05, 0x06, 0x8C}, status({0x0C, 0x05, 0x06, 0, 0, 0, 0})},
        {"origin bottom", {0x0F, 0x8F}, status({0x0F, 0, 0, 0, 0, 0, 0})},
        {"origin top", {0x0F, 0x10, 0x90}, status({0x10, 0, 0, 0, 0, 0, 0})},
        {"load position, interrogate", {0x0E, 0x99, 0x01, 0x23, 0x00, 0x45, 0x0D}, {0xF7, 0x00, 0x01, 0x23, 0x00, 0x45}},
        {"joystick event mode", {0x14, 0x94}, status({0x14, 0, 0, 0, 0, 0, 0})},
        {"joystick interrogate mode", {0x15, 0x95}, status({0x15, 0, 0, 0, 0, 0, 0})},
        {"joystick keycode mode", {0x19, 1, 2, 3, 4, 5, 6, 0x99}, status({0x19, 0, 0, 0, 0, 0, 0})},
        {"joystick monitor: no reply", {0x17, 0x20, 0x94}, {}},
        {"fire monitor: no reply", {0x18, 0x95}, {}},
        {"joystick off inquiry", {0x1A, 0x9A}, status({0x1A, 0, 0, 0, 0, 0, 0})},
        {"joystick off inquiry, other mode", {0x14, 0x9A}, status({0x00, 0, 0, 0, 0, 0, 0})},
        {"clock read", {0x1C}, {0xFC, 0, 0, 0, 0, 0, 0}},
        {"clock set takes seven bytes", {0x1B, 1, 2, 3, 4, 5, 6, 0x1C}, {0xFC, 0, 0, 0, 0, 0, 0}},
        {"memory commands are one byte", {0x20, 0x21, 0x22, 0x80, 0x00}, {0xF0}},
        {"an inquiry is answered once", {0x87, 0x80, 0x00}, {0xF6, 0x07, 0, 0, 0, 0, 0, 0, 0xF0}},
        {"unknown code eats nine bytes", {0x11, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C},
         {0xFC, 0, 0, 0, 0, 0, 0}},
        {"partial command waits", {0x0B, 0x03}, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        for (int b : c.input) ikbd_command_byte(static_cast<uint8_t>(b));
        EXPECT_EQ(queue(), c.reply) << c.name;
    }
}

TEST_F(Ikbd, CommandEffects) {
    send({0x09, 0x01, 0x40, 0x00, 0xC8, 0x88});
    EXPECT_EQ(ikbd_mouse.mode, 2);  // an inquiry leaves the mode
    // High byte first: 0x01, 0x40 is 320 and 0x00, 0xC8 is 200.
    EXPECT_EQ(ikbd_mouse.abs_max_x, 320);
    EXPECT_EQ(ikbd_mouse.abs_max_y, 200);

    // Parameters are held back until the last byte arrives; after two of three bytes the threshold
    // still has its old value.
    send({0x0B, 0x03});
    EXPECT_EQ(ikbd_command_pos, 2);
    EXPECT_EQ(ikbd_mouse.threshold_x, 0);
    send({0x04});
    EXPECT_EQ(ikbd_command_pos, 0);
    EXPECT_EQ(ikbd_mouse.threshold_x, 3);
    EXPECT_EQ(ikbd_mouse.threshold_y, 4);

    send({0x17, 0x20});
    EXPECT_EQ(ikbd_joysticks.mode, 0x17);
    EXPECT_EQ(ikbd_joysticks.rate, 0x20);
    // The monitor command changes the mode and rate but not this flag, whereas 0x1A sets it.
    EXPECT_EQ(ikbd_joystick_mode_set, 0);
    send({0x1A});
    EXPECT_EQ(ikbd_joystick_mode_set, 1);
}

// The 0x80, 0x01 command moves the reported position to the screen centre but keeps the current
// position and both modes. The two positions then differ.
TEST_F(Ikbd, ResetCommandCentresTheReportedPosition) {
    struct Case {
        uint8_t shift;
        int32_t x, y;
    };
    // The centre depends on the resolution in shift_mode: 160,100 for 320x200, 320,100 for 640x200
    // and 320,200 for 640x400. Value 3 is no resolution, and the reported position stays at 7,8.
    for (const Case& c : {Case{0, 160, 100}, Case{1, 320, 100}, Case{2, 320, 200}, Case{3, 7, 8}}) {
        SetUp();
        shift_mode = c.shift;
        ikbd_mouse.mode = 1;
        ikbd_mouse.x = 50, ikbd_mouse.y = 60;
        ikbd_mouse.reported_x = 7, ikbd_mouse.reported_y = 8;
        ikbd_mouse.buttons = ikbd_mouse.reported_buttons = 2;
        ikbd_joysticks.mode = 0x14;
        ikbd_joystick_mode_set = 1;
        send({0x80, 0x01});
        EXPECT_EQ(ikbd_mouse.reported_x, c.x);
        EXPECT_EQ(ikbd_mouse.reported_y, c.y);
        EXPECT_EQ(ikbd_mouse.buttons | ikbd_mouse.reported_buttons, 0);
        EXPECT_EQ(ikbd_joystick_mode_set, 0);
        EXPECT_EQ(ikbd_mouse.x, 50);
        EXPECT_EQ(ikbd_mouse.mode, 1);
        EXPECT_EQ(ikbd_joysticks.mode, 0x14);
    }
    // shift_mode is a global, so it is put back for whichever test runs next.
    shift_mode = 0;
}

// Command position and queue length may hold any value after a state is loaded, so both are
// brought into range before they are used as indexes.
TEST_F(Ikbd, LoadedStateCannotIndexOutsideTheBuffers) {
    // The command buffer takes ten bytes, so 10 is the first position past its end. From any bad
    // position the next byte must begin a new command.
    for (int32_t pos : {-5, 10, 11, 1000000}) {
        SetUp();
        ikbd_command_pos = pos;
        send({0x80, 0x01});
        EXPECT_EQ(queue(), Bytes{0xF0}) << pos;
    }
    // 19 is a full queue and still valid; the others are out of range.
    for (int32_t len : {-3, 19, 20, 5000}) {
        SetUp();
        ikbd_queue_len = len;
        ikbd_key_down(0x10);
        EXPECT_GE(ikbd_queue_len, 0);
        EXPECT_LE(ikbd_queue_len, 19);
        ikbd_transfer();
        EXPECT_GE(ikbd_queue_len, 0);
    }
}

// A packet carries a signed byte per axis, so a move of 300 becomes 127 + 127 + 46 (0x2E) in three
// packets.
TEST_F(Ikbd, RelativeMotionIsSplitIntoSteps) {
    relative_mouse_at(10, 100);
    ikbd_host_mouse(300, 0);
    EXPECT_EQ(ikbd_mouse.x, 310);
    EXPECT_EQ(drain(), (Bytes{0xF8, 0x7F, 0x00, 0xF8, 0x7F, 0x00, 0xF8, 0x2E, 0x00}));
    EXPECT_EQ(ikbd_mouse.reported_x, 310);
}

TEST_F(Ikbd, ReportsWaitWhileTheQueueIsLong) {
    relative_mouse_at(100, 100);
    ikbd_host_mouse(5, 0);
    // Ten waiting bytes are enough to hold motion back; with nine, the three-byte packet is added
    // and the length becomes 12.
    for (int i = 0; i < 10; ++i) ikbd_key_down(0x20);
    // Marks the receiver as full, so changes in queue length come from motion packets alone.
    acia_status = 1;  // nothing moves out
    ikbd_transfer();
    EXPECT_EQ(ikbd_queue_len, 10);
    EXPECT_EQ(ikbd_mouse.moved, 1);
    ikbd_queue_len = 9;
    ikbd_transfer();
    EXPECT_EQ(ikbd_queue_len, 12);
    EXPECT_EQ(ikbd_mouse.moved, 0);
}

TEST_F(Ikbd, ThresholdHoldsSmallMoves) {
    relative_mouse_at(100, 100);
    send({0x0B, 5, 5});
    // Host coordinates are absolute and the emulated pointer moves by the change since the last
    // call. Both axes are 3 away from the reported position, under the threshold of 5.
    ikbd_host_mouse(3, -3);
    EXPECT_EQ(drain(), Bytes{});
    ikbd_host_mouse(6, -3);  // now 6 from the reported position
    // One axis over its threshold releases both: x has gathered 6, and y goes out as -3 (0xFD)
    // although it is still below 5.
    EXPECT_EQ(drain(), (Bytes{0xF8, 0x06, 0xFD}));
}

TEST_F(Ikbd, PointerIsClampedAndEdgesGiveFullSteps) {
    relative_mouse_at(200, 100);
    ikbd_host_mouse(400, 0);
    // 200 + 400 is limited to the last column, 319.
    EXPECT_EQ(ikbd_mouse.x, 319);
    // The real distance is 119, but at a screen edge a full step of 127 is sent, so that the
    // program's own pointer reaches its edge even if it had fallen behind.
    EXPECT_EQ(drain(), (Bytes{0xF8, 0x7F, 0x00}));
    EXPECT_EQ(ikbd_mouse.reported_x, 319);

    struct Case {
        uint8_t shift;
        int host_x, host_y;
        int32_t x, y;
    };
    // The limits follow the resolution: 640x200, 640x400 and 320x200 in turn. With value 3 the
    // pointer stays at 5,5, yet the move is flagged and the host position recorded.
    for (const Case& c : {Case{1, 1000, 1000, 639, 199}, Case{2, 1000, 1000, 639, 399}, Case{0, -500, -500, 0, 0},
                          Case{3, 1000, 1000, 5, 5}}) {
        SetUp();
        shift_mode = c.shift;
        ikbd_mouse.x = ikbd_mouse.y = 5;
        ikbd_host_mouse(c.host_x, c.host_y);
        EXPECT_EQ(ikbd_mouse.x, c.x) << int{c.shift};
        EXPECT_EQ(ikbd_mouse.y, c.y) << int{c.shift};
        EXPECT_EQ(ikbd_mouse.moved, 1);
        EXPECT_EQ(ikbd_host_x, c.host_x);
    }

    SetUp();
    shift_mode = 2;
    relative_mouse_at(600, 390);
    // Puts the pointer on the bottom row by hand, 9 lines below the reported position; the edge
    // rule again sends 0x7F.
    ikbd_mouse.y = 399;
    ikbd_mouse.moved = 1;
    EXPECT_EQ(drain(), (Bytes{0xF8, 0x00, 0x7F}));
    EXPECT_EQ(ikbd_mouse.reported_y, 399);
    shift_mode = 0;
}

// The low bits of the packet header carry the buttons, so button 2 turns 0xF8 into 0xFA and its
// release turns it back.
TEST_F(Ikbd, RelativeButtons) {
    relative_mouse_at(100, 100);
    ikbd_buttons_down(2);
    EXPECT_EQ(queue(), (Bytes{0xFA, 0x00, 0x00}));
    ikbd_buttons_up(2);
    EXPECT_EQ(queue(), (Bytes{0xFA, 0x00, 0x00, 0xF8, 0x00, 0x00}));

    SetUp();
    // With the pointer in column 0, even a button packet carries the full edge step, -127 or 0x81.
    relative_mouse_at(0, 100);
    ikbd_buttons_down(2);
    EXPECT_EQ(queue(), (Bytes{0xFA, 0x81, 0x00}));
}

// In modes 2 and 3 motion is not sent, and buttons appear as key codes: 0x74 for button 1 and 0x75
// for button 2, with 0x80 added on release. Each code is queued twice.
TEST_F(Ikbd, AbsoluteAndKeycodeModesReportButtonsOnly) {
    for (int mode : {2, 3}) {
        SetUp();
        ikbd_mouse.mode = mode;
        ikbd_host_mouse(50, 50);
        EXPECT_EQ(drain(), Bytes{});
        ikbd_buttons_down(2);
        ikbd_buttons_up(2);
        ikbd_buttons_down(1);
        ikbd_buttons_up(1);
        EXPECT_EQ(queue(), (Bytes{0x75, 0x75, 0xF5, 0xF5, 0x74, 0x74, 0xF4, 0xF4})) << mode;
        ikbd_queue_len = 0;
        ikbd_buttons_down(3);  // both at once: only the right button's code
        EXPECT_EQ(queue(), (Bytes{0x74, 0x74}));
        EXPECT_EQ(ikbd_mouse.reported_buttons, 3);
    }
    SetUp();
    // Mode 0 is the disabled mouse, which reports neither buttons nor motion.
    ikbd_mouse.mode = 0;
    ikbd_buttons_down(2);
    ikbd_host_mouse(9, 9);
    EXPECT_EQ(drain(), Bytes{});
}

// A change on joystick 0 queues 0xFF and the state, on joystick 1 0xFE and the state. A change of
// the fire bit 0x80 puts a mouse-style packet in front, whose second byte holds the direction
// bits: 0x81 gives 0x01.
TEST_F(Ikbd, JoystickPackets) {
    ikbd_joystick(0, 0x81);
    EXPECT_EQ(queue(), (Bytes{0xF9, 0x01, 0x00, 0xFF, 0x81}));
    ikbd_queue_len = 0;
    ikbd_joystick(0, 0x81);  // unchanged
    EXPECT_EQ(queue(), Bytes{});
    ikbd_joystick(0, 0x82);  // direction only
    EXPECT_EQ(queue(), (Bytes{0xFF, 0x82}));
    ikbd_queue_len = 0;
    ikbd_joystick(0, 0x02);
    EXPECT_EQ(queue(), (Bytes{0xF8, 0x02, 0x00, 0xFF, 0x02}));
    ikbd_queue_len = 0;
    ikbd_joystick(1, 0x180);  // the state is a byte
    EXPECT_EQ(queue(), (Bytes{0xFB, 0x00, 0x00, 0xFE, 0x80}));

    SetUp();
    // Once joystick event mode has been commanded, the fire button no longer produces the extra
    // mouse packet.
    send({0x14});
    ikbd_joystick(0, 0x80);
    EXPECT_EQ(queue(), (Bytes{0xFF, 0x80}));
}

TEST_F(Ikbd, HoldStoresButNeverReportsTheChange) {
    ikbd_joystick(0, 0x01);
    ikbd_joystick(1, 0x02);
    ikbd_queue_len = 0;
    // Command 0x16 answers with joystick 1's state first and then joystick 0's, and starts the
    // hold.
    send({0x16});
    EXPECT_EQ(queue(), (Bytes{0xFD, 0x02, 0x01}));
    ikbd_queue_len = 0;
    ikbd_joystick(0, 0x04);
    EXPECT_EQ(queue(), Bytes{});
    EXPECT_EQ(ikbd_joysticks.state[0], 0x04);
    send({0x20});  // any command byte ends the hold
    // The state was already stored as 0x04 during the hold, so this is no change and the earlier
    // move stays unreported.
    ikbd_joystick(0, 0x04);
    EXPECT_EQ(queue(), Bytes{});
    ikbd_joystick(0, 0x08);
    EXPECT_EQ(queue(), (Bytes{0xFF, 0x08}));
}

TEST_F(Ikbd, QueueHoldsNineteenBytes) {
    for (int i = 0; i < 20; ++i) ikbd_key_down(i);
    EXPECT_EQ(ikbd_queue_len, 19);
    // The twentieth byte is dropped and the older ones stay in place.
    EXPECT_EQ(ikbd_queue[18], 18);
    ikbd_key_up(0x39);
    EXPECT_EQ(ikbd_queue_len, 19);

    // A packet is cut short when the queue fills.
    SetUp();
    // Leaves room for one byte, so of the packet 0xFF, 0x01 just the header gets in.
    for (int i = 0; i < 18; ++i) ikbd_send(0x39);
    ikbd_joystick(0, 0x01);
    EXPECT_EQ(ikbd_queue_len, 19);
    EXPECT_EQ(ikbd_queue[18], 0xFF);
    ikbd_key_up(0x39);
    EXPECT_EQ(ikbd_queue[18], 0xFF);
}

TEST_F(Ikbd, KeysAndOutputFlag) {
    EXPECT_EQ(ikbd_has_output(), 0);
    // Scan codes are cut to a byte, 0x139 to 0x39, and a release adds 0x80.
    ikbd_key_down(0x139);
    ikbd_key_up(0x39);
    EXPECT_EQ(queue(), (Bytes{0x39, 0xB9}));
    EXPECT_EQ(ikbd_has_output(), 1);
    ikbd_queue_len = 0;
    ikbd_mouse.moved = 1;
    EXPECT_EQ(ikbd_has_output(), 1);
}

TEST_F(Ikbd, TransferMovesOneByteWhenTheReceiverIsFree) {
    ikbd_key_down(0x10);
    ikbd_key_down(0x11);
    // The previous byte has not been read yet, so the transfer must leave the queue alone.
    acia_status = 0x01;
    ikbd_transfer();
    EXPECT_EQ(ikbd_queue_len, 2);

    acia_status = 0;
    // The byte still arrives and sets status bit 0, but without the interrupt bit 0x80, and the
    // line to the MFP stays high.
    acia_control = 0x16;  // receive interrupt disabled
    ikbd_transfer();
    EXPECT_EQ(acia_data, 0x10);
    EXPECT_EQ(acia_status, 0x01);
    EXPECT_TRUE(mfp.gpip & GPIP_ACIA_LINE);
    EXPECT_EQ(queue(), Bytes{0x11});
}

// Follows one reply from the command write to the 68000 interrupt handler and back to an idle
// line.
TEST_F(Ikbd, TransferThroughTheIoMapRaisesChannelSix) {
    cpu.a[7] = 0x8000;
    // The MFP builds the vector number from the high bits of vr and the channel, 0x40 | 6 = 0x46;
    // the handler's address lies at four times that.
    put_ram_long(4 * (0x40 | 6), 0x6000);
    // Bit 0x08 selects software end of interrupt, which is why the in-service bit remains set in
    // isrb after the interrupt is taken.
    mfp.vr = 0x48;
    mfp.ierb = mfp.imrb = 0x40;
    int_mask = 3;

    mem_write_byte(0xFFFC02, 0x80);
    mem_write_byte(0xFFFC02, 0x01);
    EXPECT_EQ(queue(), Bytes{0xF0});

    // Samples the high line first, because the channel reacts to the change from high to low and
    // not to the level.
    mfp_sample_gpip(4);
    EXPECT_EQ(mfp.iprb, 0);  // the line is still high
    ikbd_transfer();
    EXPECT_EQ(acia_status, 0x81);
    EXPECT_FALSE(mfp.gpip & GPIP_ACIA_LINE);
    mfp_sample_gpip(4);
    EXPECT_EQ(mfp.iprb, 0x40);
    EXPECT_EQ(mfp_check_interrupt(), 1);
    EXPECT_EQ(cpu.pc, 0x6000u);
    EXPECT_EQ(mfp.isrb, 0x40);

    EXPECT_EQ(mem_read_byte(0xFFFC00) & 0x81, 0x81u);
    // Reading the data register acknowledges the byte: the status clears and the line goes high
    // again.
    EXPECT_EQ(mem_read_byte(0xFFFC02), 0xF0u);
    EXPECT_EQ(acia_status, 0x00);
    EXPECT_TRUE(mfp.gpip & GPIP_ACIA_LINE);
    mfp.iprb = 0;
    mfp_sample_gpip(4);
    EXPECT_EQ(mfp.iprb, 0);
}

// Concerns ikbd_reset(), which, unlike the 0x80, 0x01 command, also discards a partly received
// command and empties the queue.
TEST_F(Ikbd, ResetPutsTheAciasInTheirResetState) {
    ikbd_key_down(1);
    send({0x0B, 1});  // a command left half received
    ASSERT_EQ(ikbd_command_pos, 2);
    ikbd_joystick_hold = 1;
    ikbd_joystick_mode_set = 1;
    acia_status = 0x81;
    midi_status = midi_data = 7;
    ikbd_mouse.mode = 2;
    ikbd_mouse.x = 33;
    ikbd_reset();
    EXPECT_EQ(acia_control, 0x96);
    // 0xF0 is placed in the data register without setting the received bit, so the status remains
    // 0.
    EXPECT_EQ(acia_data, 0xF0);
    EXPECT_EQ(midi_control, 0x95);
    EXPECT_EQ(acia_status, 0);
    EXPECT_EQ(midi_status | midi_data, 0);
    EXPECT_EQ(ikbd_joystick_mode_set | ikbd_joystick_hold, 0);
    EXPECT_EQ(ikbd_command_pos, 0);
    EXPECT_EQ(ikbd_queue_len, 0);
    EXPECT_EQ(ikbd_mouse.mode, 2);  // modes and positions stay
    EXPECT_EQ(ikbd_mouse.x, 33);
}

// Host events that arrive during the reset are dropped, but the reset cannot
// be held up by a steady stream of them, and a request to quit survives it.
TEST_F(Ikbd, ResetDropsHostEventsForALimitedTimeAndKeepsAQuit) {
    // SDL event calls need the video subsystem, which another test may already have started.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    auto event_of = [](Uint8 type) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_KEYDOWN) e.key.keysym.sym = SDLK_a;
        return e;
    };
    auto push = [&](Uint8 type) {
        SDL_Event e = event_of(type);
        SDL_PushEvent(&e);
    };
    auto take_all = [] {
        std::vector<Uint8> types;
        SDL_Event e;
        while (SDL_PollEvent(&e)) types.push_back(e.type);
        return types;
    };
    struct Case {
        const char* name;
        std::vector<Uint8> queued;
        bool steady_stream;  // another key event arrives during every wait
        bool quit_kept;
    };
    const Case cases[] = {
        {"a few keys", {SDL_KEYDOWN, SDL_KEYDOWN}, false, false},
        {"a steady stream", {SDL_KEYDOWN}, true, false},
        {"a quit among keys", {SDL_KEYDOWN, SDL_QUIT, SDL_KEYDOWN}, false, true},
        {"a quit in a steady stream", {SDL_KEYDOWN, SDL_KEYDOWN, SDL_QUIT}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Discards events left by the previous case before the clock hook is installed.
        take_all();
        // Replaces real time, so the reset's waits pass at once and their total can be measured
        // from 5000.
        FakeClock clock(5000);
        int pushed = 0;
        if (c.steady_stream)
            clock.after_delay = [&] {
                if (++pushed < 1000) push(SDL_KEYDOWN);  // a bound for a reset that never stops draining
            };
        for (Uint8 type : c.queued) push(type);
        // Any value other than 0x96 would do; the check after the reset then proves it ran to its
        // end.
        acia_control = 0;
        ikbd_reset();
        // The hook refers to locals of this iteration, and it must not push more events while the
        // remaining ones are collected.
        clock.after_delay = nullptr;
        EXPECT_EQ(acia_control, 0x96);
        // The reset has to wait at least 333 ms, and the upper bound fails if arriving events can
        // prolong it.
        EXPECT_GE(clock.now - 5000, 333u);
        EXPECT_LT(clock.now - 5000, 1000u);
        const std::vector<Uint8> left = take_all();
        const bool quit_left = std::find(left.begin(), left.end(), SDL_QUIT) != left.end();
        EXPECT_EQ(quit_left, c.quit_kept);
        // Skipped for the other cases: a steady stream can leave keys that arrived after the last
        // drain, and a kept quit is itself still in the queue.
        if (!c.steady_stream && !c.quit_kept) {
            EXPECT_TRUE(left.empty());
        }
    }
}

// The keyboard processor fed command bytes through the ACIA data register,
// with the emulation loop's service calls and host input between them.
// Input: the shifter mode, then pairs of an operation and its value.
#include <cstdint>

#include "core/ikbd.h"
#include "core/io.h"
#include "support.h"

namespace {

constexpr uint32_t ACIA_CONTROL = 0xFFFC00;
constexpr uint32_t ACIA_DATA = 0xFFFC02;

void check_ikbd() {
    fuzz_check(ikbd_queue_len >= 0 && ikbd_queue_len <= IKBD_QUEUE_LIMIT, "queue length out of range");
    fuzz_check(ikbd_command_pos >= 0 && ikbd_command_pos <= IKBD_COMMAND_SIZE, "command position out of range");
}

// What the loop does every 64 lines, then the 68000 reading the byte.
void service() {
    mfp_sample_gpip(5);
    ikbd_transfer();
    mfp_sample_gpip(4);
    io_read_byte(ACIA_CONTROL);
    io_read_byte(ACIA_DATA);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader in{data, size};
    reset_chip_registers();
    reset_ikbd_state();
    shift_mode = in.byte();
    while (in.size >= 2) {
        const uint8_t op = in.byte();
        const uint8_t value = in.byte();
        switch (op & 15) {
        case 8: service(); break;
        case 9: ikbd_host_mouse(static_cast<int8_t>(value) * 8, static_cast<int8_t>(op) * 4); break;
        case 10: ikbd_buttons_down(value & 3); break;
        case 11: ikbd_buttons_up(value & 3); break;
        case 12: ikbd_joystick(op >> 7, value); break;
        case 13: (op & 0x80) ? ikbd_key_up(value) : ikbd_key_down(value); break;
        case 14: io_write_byte(ACIA_CONTROL, value); break;
        case 15: ikbd_mouse_report(); break;
        default: io_write_byte(ACIA_DATA, value); break;
        }
        check_ikbd();
    }
    for (int i = 0; i < IKBD_QUEUE_SIZE; ++i) service();
    check_ikbd();
    return 0;
}

// The bit-block transfer engine: its register file and one whole operation.
#pragma once
#include <cstdint>

// Fields in the chip's register order, which save states follow.
struct BlitterState {
    uint16_t halftone[16];
    int16_t src_x_inc;
    int16_t src_y_inc;
    uint32_t src_addr;
    uint16_t endmask1;  // first word of a line
    uint16_t endmask2;  // middle words
    uint16_t endmask3;  // last word
    int16_t dst_x_inc;
    int16_t dst_y_inc;
    uint32_t dst_addr;
    uint16_t x_count;  // words per line, 0 meaning 65536
    uint16_t y_count;  // lines, 0 meaning 65536
    uint8_t hop;       // bits 1-0: halftone operation
    uint8_t op;        // bits 3-0: logic operation
    uint8_t line;      // bits 3-0 halftone line, bit 5 smudge
    uint8_t skew;      // bits 3-0 skew, bit 6 NFSR, bit 7 FXSR
};

constexpr uint8_t BLIT_LINE_SMUDGE = 0x20;
constexpr uint8_t BLIT_SKEW_NFSR = 0x40;
constexpr uint8_t BLIT_SKEW_FXSR = 0x80;

extern BlitterState blitter;

void blitter_run();

/*
 * Runs a whole block transfer in one call, word by word through emulated memory. The skewed source
 * and a halftone row form an operand, a logic operation combines it with the destination word, and
 * an end mask picks the bits that change. The registers in blitter must be set before blitter_run,
 * which advances the addresses, halftone line and line count in place.
 */
#include "core/blitter.h"

#include "core/memory.h"

BlitterState blitter;

// Bus word reads are sign-extended; the blitter works on the 16 bits.
static inline uint32_t read_word(uint32_t address) { return mem_read_word(address) & 0xFFFF; }

static inline void step_address(uint32_t& address, int16_t increment) {
    address += static_cast<uint32_t>(static_cast<int32_t>(increment));
}

static inline void step_address_back(uint32_t& address, int16_t increment) {
    address -= static_cast<uint32_t>(static_cast<int32_t>(increment));
}

// op is a truth table: bit 0 adds src & dst, bit 1 src & ~dst, bit 2 ~src & dst, bit 3 ~src &
// ~dst, so 7 is OR. Complements set high bits, which blit_line masks off.
static uint32_t logic_op(unsigned op, uint32_t src, uint32_t dst) {
    switch (op & 15) {
    case 0: return 0;
    case 1: return src & dst;
    case 2: return src & ~dst;
    case 3: return src;
    case 4: return ~src & dst;
    case 5: return dst;
    case 6: return src ^ dst;
    case 7: return src | dst;
    case 8: return ~(src | dst);
    case 9: return ~src ^ dst;
    case 10: return ~dst;
    case 11: return src | ~dst;
    case 12: return ~src;
    case 13: return ~src | dst;
    case 14: return ~(src & dst);
    default: return 0xFFFF;
    }
}

// Brings the next source word into the buffer; returns the skewed source word.
static uint32_t fetch_source(uint32_t& buffer, bool first, bool last) {
    BlitterState& b = blitter;
    const bool fxsr = first && (b.skew & BLIT_SKEW_FXSR);
    const bool read = !(last && (b.skew & BLIT_SKEW_NFSR));
    if (b.src_x_inc < 0) {
        if (fxsr) {
            buffer = read_word(b.src_addr);
            step_address(b.src_addr, b.src_x_inc);
        } else {
            // Going down in memory, the new word is the left neighbour, so the old one moves to
            // the low half. Either way, 0x1234 left of 0x5678 with skew 4 gives 0x4567.
            buffer >>= 16;
        }
        if (read) buffer |= read_word(b.src_addr) << 16;
    } else {
        if (fxsr) {
            buffer = read_word(b.src_addr);
            step_address(b.src_addr, b.src_x_inc);
        }
        buffer <<= 16;
        if (read) buffer |= read_word(b.src_addr);
    }
    // Without a final read, the step made after the previous word is undone, so src_y_inc applies
    // from the last word read.
    if (!read) step_address_back(b.src_addr, b.src_x_inc);
    else if (!last) step_address(b.src_addr, b.src_x_inc);
    return (buffer >> (b.skew & 15)) & 0xFFFF;
}

static uint32_t source_operand(uint32_t shifted) {
    const BlitterState& b = blitter;
    const unsigned row = (b.line & BLIT_LINE_SMUDGE) ? (shifted & 15) : (b.line & 15);
    const uint32_t halftone = b.halftone[row];
    switch (b.hop & 3) {
    case 0: return 0xFFFF;
    case 1: return halftone;
    case 2: return shifted;
    default: return shifted & halftone;
    }
}

static void blit_line() {
    BlitterState& b = blitter;
    const uint32_t words = b.x_count ? b.x_count : 0x10000;
    uint32_t buffer = 0;
    uint32_t shifted = 0;
    for (uint32_t w = 0; w < words; ++w) {
        const bool first = w == 0;
        const bool last = w == words - 1;
        // Halftone operations 0 and 1 read no source, so src_addr then moves only by src_y_inc.
        if (b.hop & 2) shifted = fetch_source(buffer, first, last);
        const uint32_t src = source_operand(shifted);
        const uint32_t dst = read_word(b.dst_addr);
        const uint32_t result = logic_op(b.op, src, dst);
        // A one-word line is both first and last, and endmask1 wins.
        const uint32_t mask = first ? b.endmask1 : last ? b.endmask3 : b.endmask2;
        mem_write_word(b.dst_addr, ((mask & result) | (~mask & dst)) & 0xFFFF);
        if (!last) step_address(b.dst_addr, b.dst_x_inc);
    }
}

// The halftone line number steps with the destination's vertical direction.
static void end_line() {
    BlitterState& b = blitter;
    step_address(b.src_addr, b.src_y_inc);
    step_address(b.dst_addr, b.dst_y_inc);
    const unsigned step = b.dst_y_inc < 0 ? 15 : 1;
    b.line = static_cast<uint8_t>((b.line & 0xE0) | ((b.line + step) & 0x0F));
}

void blitter_run() {
    const uint32_t lines = blitter.y_count ? blitter.y_count : 0x10000;
    for (uint32_t y = 0; y < lines; ++y) {
        blit_line();
        end_line();
    }
    // x_count keeps its value, but y_count must be set again: left at 0, it means 65536 lines.
    blitter.y_count = 0;
}

/*
 * Runs blitter_run on small hand-worked transfers and checks the words left in RAM together with
 * the counters, addresses and line number left in the global blitter record. The fixture resets
 * the machine and that record, leaving a one-word, one-line transfer from SRC to DST with full
 * masks; a test then changes the fields it is about, places its words and runs. Loops over cases
 * must restore what a run consumes, since it moves the addresses and counts y_count down to zero.
 */
#include <gtest/gtest.h>

#include "core/blitter.h"
#include "support/test_support.h"

namespace {

constexpr uint32_t SRC = 0x10000;
constexpr uint32_t DST = 0x20000;

struct BlitterTest : ::testing::Test {
    void SetUp() override {
        test_machine_reset();
        blitter = BlitterState{};
        blitter.endmask1 = blitter.endmask2 = blitter.endmask3 = 0xFFFF;
        blitter.x_count = 1;
        blitter.y_count = 1;
        blitter.src_addr = SRC;
        blitter.dst_addr = DST;
        blitter.src_x_inc = blitter.dst_x_inc = 2;
    }
};

TEST_F(BlitterTest, FirstWordMaskOnAOneWordLine) {
    blitter.hop = 0;  // all ones
    blitter.op = 15;
    blitter.endmask1 = 0x00FF;
    blitter.endmask3 = 0x0000;  // a one-word line is a first word
    // Ones go in only where the first mask allows, so 0x1234 under 0x00FF becomes 0x12FF. With
    // endmask3 applied the word would have stayed 0x1234.
    put_ram_words(DST, {0x1234});
    blitter_run();
    EXPECT_EQ(ram_word(DST), 0x12FF);
    EXPECT_EQ(blitter.y_count, 0);
}

TEST_F(BlitterTest, SkewShiftsTheSourceAcrossWords) {
    // 0xABCD reads back sign-extended from the bus; only its 16 bits may enter the buffer.
    blitter.hop = 2;
    blitter.op = 3;
    blitter.skew = 4;
    blitter.x_count = 2;
    blitter.src_y_inc = 10;
    blitter.dst_y_inc = 20;
    put_ram_words(SRC, {0xABCD, 0x1234});
    // The buffer first holds 0x0000ABCD, which shifted by 4 ends in 0x0ABC, then 0xABCD1234, which
    // ends in 0xD123.
    blitter_run();
    EXPECT_EQ(ram_word(DST), 0x0ABC);
    EXPECT_EQ(ram_word(DST + 2), 0xD123);
    // The last word of a line steps by the y increment in place of the x increment.
    EXPECT_EQ(blitter.src_addr, SRC + 2 + 10);
    EXPECT_EQ(blitter.dst_addr, DST + 2 + 20);
}

TEST_F(BlitterTest, RightToLeftWithForcedExtraRead) {
    blitter.hop = 2;
    blitter.op = 3;
    // Going leftwards, each new word enters the upper half of the buffer, so the extra read must
    // bring in 0xABCD from SRC + 4 before the first word is written.
    blitter.skew = BLIT_SKEW_FXSR | 4;
    blitter.x_count = 2;
    blitter.src_x_inc = blitter.dst_x_inc = -2;
    blitter.src_y_inc = 100;
    blitter.dst_y_inc = 200;
    blitter.src_addr = SRC + 4;
    blitter.dst_addr = DST + 2;
    put_ram_words(SRC, {0x5678, 0x9234, 0xABCD});
    blitter_run();
    // First word: B = 0x9234ABCD, the second: 0x56789234.
    EXPECT_EQ(ram_word(DST + 2), 0x4ABC);
    EXPECT_EQ(ram_word(DST), 0x8923);
    // Three reads make two steps of -2 from SRC + 4, and then the y increment applies.
    EXPECT_EQ(blitter.src_addr, SRC + 100);
    EXPECT_EQ(blitter.dst_addr, DST + 200);
}

TEST_F(BlitterTest, NoFinalSourceReadLeavesTheLastWordUnread) {
    struct Case {
        uint8_t flags;
        uint16_t last;
        uint32_t src_end;
    };
    const Case cases[] = {
        {BLIT_SKEW_FXSR | BLIT_SKEW_NFSR, 0x3400, SRC + 2},  // the address steps back
        {BLIT_SKEW_FXSR, 0x34FF, SRC + 4},
    };
    // With a skew of 8, 0xAB12CD34 gives 0x12CD in both cases. The second word takes 0x34 from the
    // buffer and its low byte from the third source word: 0xFF when that is read, zero when it is
    // not.
    for (const Case& c : cases) {
        SetUp();
        blitter.hop = 2;
        blitter.op = 3;
        blitter.skew = c.flags | 8;
        blitter.x_count = 2;
        put_ram_words(SRC, {0xAB12, 0xCD34, 0xFFFF});
        blitter_run();
        EXPECT_EQ(ram_word(DST), 0x12CD) << int{c.flags};
        EXPECT_EQ(ram_word(DST + 2), c.last) << int{c.flags};
        EXPECT_EQ(blitter.src_addr, c.src_end) << int{c.flags};
    }
}

TEST_F(BlitterTest, LineNumberSteps) {
    struct Case {
        int16_t dst_y_inc;
        uint8_t before, after;
    };
    const Case cases[] = {
        {-2, 0x20, 0x2F}, {-2, 0x05, 0x04}, {0, 0x0F, 0x00}, {2, 0x2F, 0x20}, {2, 0x07, 0x08},
        {2, 0x1F, 0x00},  // bit 4 is cleared; the wrap does not reach the smudge bit
        {-2, 0x10, 0x0F},
    };
    // The sign of dst_y_inc picks the direction, zero counting as upward, and the row wraps within
    // four bits: 0x20 less one gives 0x2F. Operation 5 keeps the destination, so only the line
    // number matters.
    for (const Case& c : cases) {
        SetUp();
        blitter.dst_y_inc = c.dst_y_inc;
        blitter.line = c.before;
        blitter.op = 5;
        blitter_run();
        EXPECT_EQ(blitter.line, c.after) << int{c.before} << " by " << c.dst_y_inc;
    }
}

TEST_F(BlitterTest, HalftoneRowFollowsTheLineBothWays) {
    // The first and last hex digits of each entry name its row, so a written word tells which row
    // was used.
    for (int n = 0; n < 16; ++n) blitter.halftone[n] = static_cast<uint16_t>(0x1000 * n + n);
    blitter.hop = 1;
    blitter.op = 3;
    blitter.y_count = 3;
    struct Case {
        int16_t dst_y_inc;
        uint32_t start;
        uint8_t line_before, line_after;
        uint16_t rows[3];
    };
    const Case cases[] = {{2, DST, 14, 1, {0xE00E, 0xF00F, 0x0000}}, {-2, DST + 4, 1, 14, {0x1001, 0x0000, 0xF00F}}};
    for (const Case& c : cases) {
        blitter.line = c.line_before;
        blitter.y_count = 3;
        blitter.dst_y_inc = c.dst_y_inc;
        blitter.dst_addr = c.start;
        blitter_run();
        EXPECT_EQ(blitter.line, c.line_after);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(ram_word(c.start + static_cast<uint32_t>(c.dst_y_inc * k)), c.rows[k])
                << "line " << k << " by " << c.dst_y_inc;
    }
}

TEST_F(BlitterTest, SmudgeTakesTheRowFromTheSource) {
    for (int n = 0; n < 16; ++n) blitter.halftone[n] = static_cast<uint16_t>(0x1111 * n);
    blitter.hop = 3;  // source AND halftone
    blitter.op = 3;
    // The line number names row 2, but the low four bits of 0xFFF9 choose row 9; row 2 would have
    // given 0x2220. The line still steps to 3.
    blitter.line = BLIT_LINE_SMUDGE | 2;
    put_ram_words(SRC, {0xFFF9});
    blitter_run();
    EXPECT_EQ(ram_word(DST), 0xFFF9 & 0x9999);
    EXPECT_EQ(blitter.line, BLIT_LINE_SMUDGE | 3);
}

TEST_F(BlitterTest, LogicOperationsWithTheThreeEndMasks) {
    // Source 1100 and destination 1010 in every nibble spell each operation's truth table.
    const uint16_t results[16] = {0x0000, 0x8888, 0x4444, 0xCCCC, 0x2222, 0xAAAA, 0x6666, 0xEEEE,
                                  0x1111, 0x9999, 0x5555, 0xDDDD, 0x3333, 0xBBBB, 0x7777, 0xFFFF};
    const uint16_t masks[4] = {0xFF00, 0x0FF0, 0x0FF0, 0x000F};  // first, middle, middle, last
    for (int op = 0; op < 16; ++op) {
        SetUp();
        blitter.hop = 2;
        blitter.op = static_cast<uint8_t>(op);
        blitter.x_count = 4;
        blitter.endmask1 = masks[0];
        blitter.endmask2 = masks[1];
        blitter.endmask3 = masks[3];
        put_ram_words(SRC, {0xCCCC, 0xCCCC, 0xCCCC, 0xCCCC});
        put_ram_words(DST, {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA});
        blitter_run();
        for (int w = 0; w < 4; ++w) {
            const uint16_t m = masks[w];
            // Bits outside the mask keep the destination: operation 3 on the first word gives
            // 0xCC00 | 0x00AA, that is 0xCCAA.
            const uint16_t expected = static_cast<uint16_t>((results[op] & m) | (0xAAAA & ~m));
            EXPECT_EQ(ram_word(DST + 2 * static_cast<uint32_t>(w)), expected) << "op " << op << " word " << w;
        }
        EXPECT_EQ(ram_word(DST + 8), 0xAAAA) << "op " << op;
    }
}

TEST_F(BlitterTest, ZeroLineCountRuns65536Lines) {
    blitter.hop = 0;
    blitter.op = 15;
    blitter.y_count = 0;
    blitter.dst_y_inc = 2;
    blitter.line = 3;
    // One word per line at a step of 2 fills RAM from DST up to 0x40000. The 65536 lines are 4096
    // turns of the sixteen rows.
    blitter_run();
    EXPECT_EQ(blitter.y_count, 0);
    EXPECT_EQ(blitter.dst_addr, DST + 2 * 65536);
    EXPECT_EQ(ram_word(DST), 0xFFFF);
    EXPECT_EQ(ram_word(DST + 2 * 65535), 0xFFFF);
    EXPECT_EQ(ram_word(DST + 2 * 65536), 0x0000);
    EXPECT_EQ(blitter.line, 3);  // a whole number of turns
}

}  // namespace

/*
 * Checks how emulated screen memory becomes pixels of a 320x240, 16-bit SDL surface, from single
 * lines up to a 68000 program run through whole frames. Most tests write bitplane words into RAM,
 * call a line renderer and compare the host pixels with slow models written bit by bit, or check
 * which host rows a border, keyboard or icon call painted. They share global state: the surface,
 * the host palette, the border colour and the vertical offset. Calls within a test therefore build
 * on each other, and a fixture resets that state and fills the surface with a marker colour before
 * each of its tests. The remaining tests check opening the screen and the generated bitmap files.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/display.h"
#include "core/emulation.h"
#include "core/io.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/rom.h"
#include "frontend/vkbd.h"
#include "support/test_support.h"

namespace {

// The build tree: programs/ holds the assembled programs, data/ the generated
// assets and tools/ the generator.
const std::string build_root = std::string(QM_PROGRAM_DIR) + "/..";

// Marks pixels that nothing has painted. It must differ from the colours a test expects to see
// drawn; the fixture's palette, 0x1041, 0x2082 and so on, does not contain it.
constexpr uint16_t SENTINEL = 0x5AA5;
constexpr uint32_t LINE_ADDRESS = 0x078000;

// Rows are found through pitch because SDL may pad them beyond 640 bytes. The surface must have 16
// bits per pixel, and x and y are not range-checked.
uint16_t pixel(int x, int y) {
    return host_load16(static_cast<const uint8_t*>(screen->pixels) + y * screen->pitch + 2 * x);
}
void set_pixel(int x, int y, uint16_t v) {
    host_store16(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch + 2 * x, v);
}
void fill_screen(uint16_t v) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) set_pixel(x, y, v);
}
// Stops at the first pixel that differs. A count of zero gives true, so callers must pass the
// number of rows they mean to check.
bool rows_are(int top, int count, uint16_t v) {
    for (int y = top; y < top + count; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (pixel(x, y) != v) return false;
    return true;
}
// Copies the pixels row by row, so the result stays usable after toggle_fullscreen has changed the
// surface.
std::vector<uint16_t> snapshot(int top, int count) {
    std::vector<uint16_t> out;
    for (int y = top; y < top + count; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) out.push_back(pixel(x, y));
    return out;
}

// Bit-by-bit models of the shifter's line layouts.
std::vector<uint16_t> encode_low(const std::array<int, 320>& colours) {
    // A line is 20 groups of 16 pixels, each group four consecutive words with plane 0 first and
    // the leftmost pixel in bit 15. Pixel 17 with colour 5 sets bit 14 of words 4 and 6.
    std::vector<uint16_t> words(80, 0);
    for (int p = 0; p < 320; ++p)
        for (int k = 0; k < 4; ++k)
            if ((colours[p] >> k) & 1) words[(p / 16) * 4 + k] |= static_cast<uint16_t>(1u << (15 - p % 16));
    return words;
}
// With two planes a group takes two words, so 640 pixels fill the same 80 words as a low
// resolution line. Pixel 16 with colour 2 sets bit 15 of word 3.
std::vector<uint16_t> encode_medium(const std::array<int, 640>& colours) {
    std::vector<uint16_t> words(80, 0);
    for (int p = 0; p < 640; ++p)
        for (int k = 0; k < 2; ++k)
            if ((colours[p] >> k) & 1) words[(p / 16) * 2 + k] |= static_cast<uint16_t>(1u << (15 - p % 16));
    return words;
}
// Host palette entry of each host pixel of a line.
std::array<int, 320> decode_low(const std::vector<uint16_t>& words) {
    // Undoes encode_low: in low resolution the colour number is itself the palette entry.
    std::array<int, 320> entries{};
    for (int p = 0; p < 320; ++p)
        for (int k = 0; k < 4; ++k) entries[p] |= ((words[(p / 16) * 4 + k] >> (15 - p % 16)) & 1) << k;
    return entries;
}
// Two medium resolution pixels share one host pixel. The left colour gives the low two bits of the
// entry and the right colour the high two, so left 1 and right 2 make entry 9.
std::array<int, 320> decode_medium(const std::vector<uint16_t>& words) {
    auto colour = [&](int p) {
        int bit = 15 - p % 16;
        // The shift binds tighter than the bitwise or, so just the plane 1 bit moves up to bit 1.
        return ((words[(p / 16) * 2] >> bit) & 1) | ((words[(p / 16) * 2 + 1] >> bit) & 1) << 1;
    };
    std::array<int, 320> entries{};
    for (int j = 0; j < 320; ++j) entries[j] = colour(2 * j) + 4 * colour(2 * j + 1);
    return entries;
}

// Gives each test an open window surface, a reset machine, a known palette and a screen full of
// SENTINEL. With the offset at 20, picture row 0 is host row 20, leaving bands of 20 rows above
// and below the 200 picture rows.
class Display : public ::testing::Test {
protected:
    TempDir start_dir;  // no keyboard picture or drive icons unless a test loads them

    void SetUp() override {
        set_startup_dir(start_dir.path.c_str());
        free_vkbd();  // the keyboard area shows border_colour alone
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 16, SDL_HWSURFACE | SDL_HWPALETTE);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        // The surface already exists, so this keeps it and sets screen_y_offset to 20, which the
        // row numbers in the tests rely on.
        init_screen();
        test_machine_reset();
        // A pending change would make the first rendered line convert the palette registers over
        // the host_palette values set below.
        display_changed = 0;
        // Gives sixteen distinct colours: entry 0 is 0x1041, entry 14 is 0xF3CF, and entry 15
        // wraps from 0x10410 to 0x0410.
        for (int i = 0; i < 16; ++i) host_palette[i] = static_cast<uint16_t>(0x1041 * (i + 1));
        border_colour = host_palette[0];
        // The first call with 0 after an enlarged window repaints the bands even if the colour is
        // the same. Making it here, before the fill, keeps such a repaint out of the test.
        refresh_borders(0);
        fill_screen(SENTINEL);
        fullscreen_toggles = 0;
    }
    // GoogleTest calls this even when an assertion in SetUp has failed.
    void TearDown() override { quit_sdl(); }

    // A fatal assertion here returns from this helper but not from the calling test, so a bad row
    // is reported once and the test goes on. Entries must lie in 0 to 15.
    void expect_row(int y, const std::array<int, 320>& entries) {
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            ASSERT_EQ(pixel(x, y), host_palette[entries[x]]) << "host row " << y << ", x " << x;
    }
};

TEST_F(Display, LowResolutionDecodesFourBitplanes) {
    std::array<int, 320> colours;
    // Since 7 is odd, each group of 16 pixels holds every colour once. The p / 16 term shifts the
    // order from group to group, so swapped or repeated groups show up.
    for (int p = 0; p < 320; ++p) colours[p] = (p * 7 + p / 16 + 3) % 16;
    put_ram_words(LINE_ADDRESS, encode_low(colours));
    render_line_low(5, LINE_ADDRESS);
    expect_row(25, colours);
    // Row 5 lands on host row 25; the 25 rows above it and the 214 below must keep the marker.
    EXPECT_TRUE(rows_are(0, 25, SENTINEL));
    EXPECT_TRUE(rows_are(26, 214, SENTINEL));
}

TEST_F(Display, MediumResolutionShowsEachPairOfPixelsAsOneEntry) {
    // Every combination of left and right colour, in every position of a group.
    std::array<int, 640> colours;
    for (int j = 0; j < 320; ++j) {
        // A group covers 8 host pixels, and j / 16 moves the sequence along by one every two
        // groups, which brings each pair to each position. Pair 9 is left 1, right 2.
        int pair = (j + j / 16) % 16;
        colours[2 * j] = pair % 4;
        colours[2 * j + 1] = pair / 4;
    }
    put_ram_words(LINE_ADDRESS, encode_medium(colours));
    render_line_medium(0, LINE_ADDRESS);
    for (int j = 0; j < 320; ++j)
        ASSERT_EQ(pixel(j, 20), host_palette[colours[2 * j] + 4 * colours[2 * j + 1]]) << "x " << j;

    struct Pair {
        int left, right, entry;
    };
    // The entries are written out instead of computed, which pins down the order of left and
    // right: {3, 0} must give 3, while {0, 1} must give 4.
    for (Pair c : {Pair{3, 0, 3}, Pair{0, 1, 4}, Pair{3, 3, 15}, Pair{2, 0, 2}, Pair{1, 2, 9}}) {
        std::array<int, 640> line;
        for (int p = 0; p < 640; p += 2) line[p] = c.left, line[p + 1] = c.right;
        put_ram_words(LINE_ADDRESS, encode_medium(line));
        render_line_medium(1, LINE_ADDRESS);
        EXPECT_TRUE(rows_are(21, 1, host_palette[c.entry])) << "left " << c.left << ", right " << c.right;
    }
}

// Random planes and palettes against the bit-by-bit models; the palette
// changes between lines, so colours left over from an earlier line show up.
TEST_F(Display, RandomLinesMatchThePixelModels) {
    // A fixed, non-zero seed makes each run use the same lines. Zero would stay zero under these
    // shifts and exclusive ors.
    uint32_t seed = 0x2545F491;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (int line = 0; line < 64; ++line) {
        std::vector<uint16_t> words(80);
        for (uint16_t& w : words) w = static_cast<uint16_t>(next());
        if (line % 3 != 2)
            for (int i = 0; i < 16; ++i) host_palette[i] = static_cast<uint16_t>(next());
        put_ram_words(LINE_ADDRESS, words);
        const bool low = line % 2 == 0;
        (low ? render_line_low : render_line_medium)(line, LINE_ADDRESS);
        expect_row(20 + line, low ? decode_low(words) : decode_medium(words));
    }
}

TEST_F(Display, PaletteRegistersBecomeHostColours) {
    struct Case {
        uint16_t st;
        uint8_t r, g, b;
    };
    // Each channel has three bits, and its level is multiplied by 36.428 and truncated: 1 gives
    // 36, 2 gives 72, 3 gives 109 and 7 gives 254.
    const Case cases[] = {{0x777, 254, 254, 254}, {0x700, 254, 0, 0},     {0x123, 36, 72, 109},
                          {0x456, 145, 182, 218}, {0x000, 0, 0, 0},       {0x070, 0, 254, 0}};
    for (size_t i = 0; i < std::size(cases); ++i) palette[i] = cases[i].st;
    display_changed = 1;
    render_line_low(-21, LINE_ADDRESS);  // off the screen: converts all the same
    EXPECT_EQ(display_changed, 0);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(host_palette[i], SDL_MapRGB(screen->format, cases[i].r, cases[i].g, cases[i].b)) << "entry " << i;
    // Checks the packed values too, without SDL_MapRGB. In 5-6-5 form 36, 72, 109 shrink to 4, 18
    // and 13, which pack to 0x224D.
    EXPECT_EQ(host_palette[0], 0xFFFF);
    EXPECT_EQ(host_palette[1], 0xF800);
    EXPECT_EQ(host_palette[2], 0x224D);
    EXPECT_TRUE(rows_are(0, SCREEN_HEIGHT, SENTINEL));

    // Without display_changed the registers are not looked at.
    palette[0] = 0x000;
    render_line_low(300, LINE_ADDRESS);
    EXPECT_EQ(host_palette[0], 0xFFFF);

    // Medium resolution converts entries 0-3 only.
    std::array<uint16_t, 16> before;
    // Keeps the converted colours for comparison. Entry 5 is green here, so converting it from its
    // new white register would be noticed.
    std::memcpy(before.data(), host_palette, sizeof host_palette);
    for (uint16_t& v : palette) v = 0x777;
    display_changed = 1;
    render_line_medium(300, LINE_ADDRESS);
    EXPECT_EQ(display_changed, 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(host_palette[i], i < 4 ? 0xFFFF : before[i]) << "entry " << i;
}

TEST_F(Display, RowsLandByTheOffsetAndOffScreenRowsAreSkipped) {
    struct Case {
        int offset, row, host_row;  // host_row -1: skipped
    };
    // The host row is offset plus row and is drawn when it lies in 0 to 239. The two extreme rows
    // must be skipped as well; 20 + 2147483647 does not fit in an int, so a plain sum cannot
    // decide that case.
    const Case cases[] = {{20, -1, 19}, {20, 220, -1}, {20, -20, 0},    {20, 219, 239}, {20, -21, -1},
                          {0, -1, -1},  {0, 239, 239}, {0, 0, 0},       {0, 240, -1},   {20, 2147483647, -1},
                          {0, -2147483647 - 1, -1}};
    std::vector<uint16_t> ones(80, 0xFFFF);  // colour 15, and entry 15 in medium resolution
    put_ram_words(LINE_ADDRESS, ones);
    for (LineRenderer render : {render_line_low, render_line_medium}) {
        for (Case c : cases) {
            SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", row " << c.row);
            // Without a fresh fill, the row drawn by the previous case would still hold entry 15
            // and count as a stray row.
            fill_screen(SENTINEL);
            screen_y_offset = c.offset;
            render(c.row, LINE_ADDRESS);
            for (int y = 0; y < SCREEN_HEIGHT; ++y)
                ASSERT_TRUE(rows_are(y, 1, y == c.host_row ? host_palette[15] : SENTINEL)) << "host row " << y;
        }
    }
}

TEST_F(Display, LinesReachingPastRamShowColourZeroBeyondIt) {
    // A picture at the end of RAM, and bytes in the spill area after it that must not show.
    std::array<int, 320> colours;
    // Colours run from 1 to 15 and leave out 0, so each pixel inside RAM can be told from the
    // colour 0 expected beyond it.
    for (int p = 0; p < 320; ++p) colours[p] = 1 + p % 15;
    std::vector<uint16_t> words = encode_low(colours);
    put_ram_words(RAM_SIZE - LINE_BYTES, words);
    std::memset(ram_buffer + RAM_SIZE, 0xFF, RAM_SPILL);

    // The line is cut at its full length, at half, after one low resolution group, after a single
    // plane word and before its first byte. With 2 bytes inside, just plane 0 of the first group
    // can show.
    for (uint32_t inside : {160u, 80u, 8u, 2u, 0u}) {
        uint32_t address = RAM_SIZE - inside;
        std::vector<uint16_t> visible(80, 0);
        // Words past the end of RAM stay zero in the model, which is what the renderers have to
        // show for them.
        for (uint32_t w = 0; w < inside / 2; ++w) visible[w] = ram_word(address + 2 * w);
        SCOPED_TRACE(testing::Message() << "bytes inside RAM " << inside);
        render_line_low(0, address);
        expect_row(20, decode_low(visible));
        render_line_medium(1, address);
        expect_row(21, decode_medium(visible));
    }
    // The last two addresses sit at the top of the 32-bit range: 0xFFFFFFA0 + 160 wraps to 0x40,
    // so a check on the end of the line alone would take it for an address in RAM.
    for (uint32_t address : {0x100001u, 0x3F8000u, 0xFFFFFFu, 0xFFFFFFA0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(testing::Message() << "address " << std::hex << address);
        // Both expected rows are entry 0 in every pass, so rows left from the previous address
        // would hide a line that was not drawn.
        fill_screen(SENTINEL);
        render_line_low(0, address);
        EXPECT_TRUE(rows_are(20, 1, host_palette[0]));
        render_line_medium(1, address);
        EXPECT_TRUE(rows_are(21, 1, host_palette[0]));
    }
}

TEST_F(Display, BorderBandsFollowPaletteEntryZero) {
    // A colour that differs from border_colour is what makes the next call paint the bands.
    host_palette[0] = 0x1234;
    refresh_borders(0);
    EXPECT_EQ(border_colour, 0x1234);
    EXPECT_TRUE(rows_are(0, 20, 0x1234));
    EXPECT_TRUE(rows_are(20, 200, SENTINEL));
    EXPECT_TRUE(rows_are(220, 20, 0x1234));
    EXPECT_EQ(screen_y_offset, 20);

    // Same colour: nothing is painted.
    fill_screen(SENTINEL);
    refresh_borders(0);
    EXPECT_TRUE(rows_are(0, SCREEN_HEIGHT, SENTINEL));

    // Enlarged window: the colour is tracked, the bands are left to the lines.
    host_palette[0] = 0x4321;
    refresh_borders(3);
    EXPECT_EQ(border_colour, 0x4321);
    EXPECT_TRUE(rows_are(0, SCREEN_HEIGHT, SENTINEL));
    // Going from 3 to 2 is still an enlarged window, so nothing is repainted; that waits for a
    // call with 0.
    refresh_borders(2);
    EXPECT_TRUE(rows_are(0, SCREEN_HEIGHT, SENTINEL));

    // Keyboard shown: the bands belong to it.
    refresh_borders(0);
    // The call above ends the enlarged window and paints the bands, so the marker has to be put
    // back before the keyboard case.
    fill_screen(SENTINEL);
    screen_y_offset = 0;
    host_palette[0] = 0x0F0F;
    refresh_borders(0);
    // border_colour keeps the old value, so the change is still there to be found by whichever
    // refresh applies next.
    EXPECT_EQ(border_colour, 0x4321);
    EXPECT_TRUE(rows_are(0, SCREEN_HEIGHT, SENTINEL));
}

TEST_F(Display, ClosingTheEnlargedWindowRepaintsTheBands) {
    std::vector<uint16_t> ones(80, 0xFFFF);
    put_ram_words(LINE_ADDRESS, ones);
    refresh_borders(4);
    // With the offset at 20, rows -20 to 219 reach all 240 host rows, bands included.
    for (int row = -20; row < 220; ++row) render_line_low(row, LINE_ADDRESS);
    refresh_borders(3);
    EXPECT_TRUE(rows_are(0, SCREEN_HEIGHT, host_palette[15]));

    // The first normal frame leaves the bands as they were; its frame end repaints them.
    for (int row = 0; row < 200; ++row) render_line_low(row, LINE_ADDRESS);
    // Entry 0 has not changed since SetUp, so this repaint comes from the step from 3 to 0 and not
    // from a new colour.
    refresh_borders(0);
    EXPECT_TRUE(rows_are(0, 20, host_palette[0]));
    EXPECT_TRUE(rows_are(20, 200, host_palette[15]));
    EXPECT_TRUE(rows_are(220, 20, host_palette[0]));

    // With the keyboard shown the enlarged lines reach its area, which is cleared the same way.
    fill_screen(SENTINEL);
    screen_y_offset = 0;
    refresh_borders(2);
    // With the offset at 0 the rows from -20 to -1 fall above the screen and are skipped; rows 0
    // to 219 are drawn, 20 of them inside the keyboard area.
    for (int row = -20; row < 220; ++row) render_line_low(row, LINE_ADDRESS);
    refresh_borders(1);
    EXPECT_TRUE(rows_are(0, 220, host_palette[15]));
    refresh_borders(0);
    EXPECT_TRUE(rows_are(0, 200, host_palette[15]));
    // The whole area turns to entry 0: rows 200 to 219, which the lines had covered, and rows 220
    // to 239, which still held the marker.
    EXPECT_TRUE(rows_are(200, 40, host_palette[0]));
    EXPECT_EQ(screen_y_offset, 0);
}

TEST_F(Display, KeyboardAreaAndBandPainting) {
    screen_y_offset = 0;
    host_palette[0] = 0x2222;
    // The counterpart of refresh_borders for a shown keyboard: it acts while the offset is 0 and
    // paints host rows 200 to 239 when entry 0 has changed.
    refresh_vkbd_area();
    EXPECT_EQ(border_colour, 0x2222);
    EXPECT_TRUE(rows_are(0, 200, SENTINEL));
    EXPECT_TRUE(rows_are(200, 40, 0x2222));
    fill_screen(SENTINEL);
    refresh_vkbd_area();  // colour unchanged
    EXPECT_TRUE(rows_are(0, SCREEN_HEIGHT, SENTINEL));

    screen_y_offset = 20;
    host_palette[0] = 0x3333;
    refresh_vkbd_area();  // keyboard hidden
    EXPECT_EQ(border_colour, 0x2222);
    EXPECT_TRUE(rows_are(0, SCREEN_HEIGHT, SENTINEL));

    // Showing and hiding the keyboard.
    sync_border_colour();
    // The sync above brings border_colour from 0x2222 to 0x3333, the colour expected below.
    // Clearing the area also sets the offset to 0, and draw_border_bands sets it back to 20.
    clear_vkbd_area();
    EXPECT_EQ(screen_y_offset, 0);
    EXPECT_TRUE(rows_are(0, 200, SENTINEL));
    EXPECT_TRUE(rows_are(200, 40, 0x3333));
    fill_screen(SENTINEL);
    draw_border_bands();
    EXPECT_EQ(screen_y_offset, 20);
    EXPECT_TRUE(rows_are(0, 20, 0x3333));
    EXPECT_TRUE(rows_are(20, 200, SENTINEL));
    EXPECT_TRUE(rows_are(220, 20, 0x3333));

    // A menu visit: everything in the complement, then the bands back in entry 0.
    force_border_redraw();
    // The complement of 0x3333. A value and its complement always differ, so the next
    // refresh_borders is certain to see a change and repaint the bands.
    EXPECT_EQ(border_colour, 0xCCCC);
    clear_screen();
    draw_border_bands();
    EXPECT_TRUE(rows_are(0, SCREEN_HEIGHT, 0xCCCC));
    refresh_borders(0);
    EXPECT_TRUE(rows_are(0, 20, 0x3333));
    // The picture rows keep the complement, since refresh_borders paints the bands alone; rendered
    // lines have to cover the rest.
    EXPECT_TRUE(rows_are(20, 200, 0xCCCC));
    EXPECT_TRUE(rows_are(220, 20, 0x3333));
}

// The icon as it should look on the screen: its file's pixels, black showing border_colour.
std::vector<uint16_t> expected_icon_box(int n) {
    // Reads border_colour when called, so callers must set the colour first. If the file does not
    // load, the failure is recorded and the empty result cannot equal a box of 400 pixels.
    std::string path = build_root + "/data/disk" + std::to_string(n) + ".bmp";
    SDL_Surface* bmp = SDL_LoadBMP(path.c_str());
    EXPECT_NE(bmp, nullptr) << path;
    std::vector<uint16_t> box;
    if (!bmp) return box;
    SDL_LockSurface(bmp);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // A pixel may take three bytes and start at any address, so its bytes are copied into
            // a zeroed 32-bit value instead of being read through a wider pointer.
            const uint8_t* p = static_cast<const uint8_t*>(bmp->pixels) + y * bmp->pitch + x * bmp->format->BytesPerPixel;
            uint32_t value = 0;
            std::memcpy(&value, p, bmp->format->BytesPerPixel);
            uint8_t r, g, b;
            SDL_GetRGB(value, bmp->format, &r, &g, &b);
            box.push_back(r == 0 && g == 0 && b == 0 ? border_colour : static_cast<uint16_t>(SDL_MapRGB(screen->format, r, g, b)));
        }
    SDL_UnlockSurface(bmp);
    SDL_FreeSurface(bmp);
    return box;
}
// Collects the bottom right 20x20 corner in the same order as expected_icon_box, so the two can be
// compared directly.
std::vector<uint16_t> icon_box_on_screen() {
    std::vector<uint16_t> box;
    for (int y = 220; y < 240; ++y)
        for (int x = 300; x < 320; ++x) box.push_back(pixel(x, y));
    return box;
}

TEST_F(Display, DriveIconShowsFrameZeroOnceThenEachFrameForFourDraws) {
    set_startup_dir(build_root.c_str());
    ASSERT_EQ(load_drive_icons(), 0);
    for (SDL_Surface* icon : drive_icons) ASSERT_NE(icon, nullptr);
    // Must be set before the expected pictures are built, because their black pixels take this
    // colour.
    border_colour = 0x0841;
    drive_icon_frame = 0;
    drive_icon_draws = 0;
    std::vector<std::vector<uint16_t>> pictures;
    for (int n = 0; n < 8; ++n) pictures.push_back(expected_icon_box(n));

    for (int draw = 0; draw < 40; ++draw) {
        // Draw 0 shows frame 0, draws 1 to 4 frame 1, draws 5 to 8 frame 2. After frame 7 on draws
        // 25 to 28, frame 0 returns on draws 29 to 32, this time for four draws.
        int shown = draw == 0 ? 0 : ((draw - 1) / 4 + 1) % 8;
        draw_drive_icon();
        ASSERT_EQ(icon_box_on_screen(), pictures[shown]) << "draw " << draw;
    }
    EXPECT_EQ(drive_icon_draws, 40u);
    // The rest of the screen, including the bottom band to the left of the icon, must stay
    // untouched.
    EXPECT_TRUE(rows_are(0, 220, SENTINEL));
    for (int y = 220; y < 240; ++y)
        for (int x = 0; x < 300; ++x) ASSERT_EQ(pixel(x, y), SENTINEL);

    erase_drive_icon();
    EXPECT_EQ(icon_box_on_screen(), std::vector<uint16_t>(400, border_colour));
}

// A pipe or a folder at an icon's name counts as a missing file, and loading
// does not wait on the pipe.
TEST_F(Display, MissingDriveIconFileStopsLoadingAndLeavesAnEmptyBox) {
    AlarmBound bound;
    TempDir dir;
    std::filesystem::create_directory(dir.file("data"));
    for (int n = 0; n < 3; ++n) {
        std::string name = "data/disk" + std::to_string(n) + ".bmp";
        write_file(dir.file(name), read_file(build_root + "/" + name));
    }
    set_startup_dir(dir.path.c_str());
    const std::string fourth = dir.file("data/disk3.bmp");
    for (const char* kind : {"missing", "pipe", "folder"}) {
        std::filesystem::remove_all(fourth);
        // The first letter selects the kind; for "missing" neither line applies and the name stays
        // free after remove_all.
        if (kind[0] == 'p') make_fifo(fourth);
        if (kind[0] == 'f') std::filesystem::create_directory(fourth);
        EXPECT_EQ(load_drive_icons(), -1) << kind;
        // Icons loaded before the failure are kept, and the failed one and those after it are
        // null.
        for (int n = 0; n < 9; ++n) EXPECT_EQ(drive_icons[n] != nullptr, n < 3) << kind << ", icon " << n;
    }

    border_colour = 0x7777;
    drive_icon_frame = 3;
    // The frame moves on after a draw whose count is a multiple of four. Count 8 therefore steps
    // frame 3 to 4 even though its icon is null and the box shows plain border colour.
    drive_icon_draws = 8;
    draw_drive_icon();
    EXPECT_EQ(icon_box_on_screen(), std::vector<uint16_t>(400, 0x7777));
    EXPECT_EQ(drive_icon_frame, 4);
    EXPECT_EQ(drive_icon_draws, 9u);
}

TEST_F(Display, FullScreenToggleKeepsThePicture) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) set_pixel(x, y, static_cast<uint16_t>(x * 7 + y * 331));
    // Leaves out the two bands, which the toggle repaints in the current entry 0.
    std::vector<uint16_t> picture = snapshot(20, 200);
    host_palette[0] = 0x1357;

    toggle_fullscreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->flags & SDL_FULLSCREEN);
    EXPECT_EQ(fullscreen_toggles, 1);
    EXPECT_EQ(snapshot(20, 200), picture);
    EXPECT_TRUE(rows_are(0, 20, 0x1357));
    EXPECT_TRUE(rows_are(220, 20, 0x1357));
    EXPECT_EQ(border_colour, 0x1357);
    EXPECT_EQ(screen_y_offset, 20);

    toggle_fullscreen();
    EXPECT_FALSE(screen->flags & SDL_FULLSCREEN);
    EXPECT_EQ(fullscreen_toggles, 2);
    EXPECT_EQ(snapshot(20, 200), picture);

    // The renderers write through the new surface.
    put_ram_words(LINE_ADDRESS, std::vector<uint16_t>(80, 0xFFFF));
    render_line_low(0, LINE_ADDRESS);
    EXPECT_TRUE(rows_are(20, 1, host_palette[15]));

    // With the keyboard shown its area is repainted instead of the bands.
    std::vector<uint16_t> upper = snapshot(0, 200);
    screen_y_offset = 0;
    host_palette[0] = 0x2468;
    toggle_fullscreen();
    // With the offset at 0 the picture starts at host row 0, so rows 0 to 199 are the part that
    // must survive.
    EXPECT_EQ(snapshot(0, 200), upper);
    EXPECT_TRUE(rows_are(200, 40, 0x2468));
    EXPECT_EQ(screen_y_offset, 0);
}

TEST_F(Display, InitScreenKeepsAnExistingScreen) {
    SDL_Surface* before = screen;
    // Moved away from 20 to show that init_screen sets the offset again even when it keeps the
    // surface and paints nothing.
    screen_y_offset = 0;
    init_screen();
    EXPECT_EQ(screen, before);
    EXPECT_EQ(screen_y_offset, 20);
    EXPECT_TRUE(rows_are(0, SCREEN_HEIGHT, SENTINEL));
}

TEST_F(Display, CaptionAndIcon) {
    // The cursor is switched on first, so finding it off at the end shows that the call hid it.
    SDL_ShowCursor(SDL_ENABLE);
    set_caption_and_icon();
    char* title = nullptr;
    char* icon = nullptr;
    // SDL returns pointers to its own strings; they must not be freed here.
    SDL_WM_GetCaption(&title, &icon);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(icon, nullptr);
    EXPECT_STREQ(title, "Quillmoor");
    EXPECT_STREQ(icon, "Quillmoor");
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

TEST(DisplayScreen, InitScreenOpensAFullScreenModeWhenNoneExists) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // A null screen is what makes init_screen open a mode itself, so this test does without the
    // fixture, which sets one up.
    screen = nullptr;
    init_screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->flags & SDL_FULLSCREEN);
    EXPECT_EQ(screen->w, 320);
    EXPECT_EQ(screen->h, 240);
    EXPECT_EQ(screen->format->BitsPerPixel, 16);
    EXPECT_TRUE(rows_are(0, SCREEN_HEIGHT, 0));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    quit_sdl();
}

TEST(DisplayScreenDeathTest, NoVideoModeEndsTheProcess) {
    // This style runs the test binary again for the child process, so the child does not inherit
    // SDL state from tests that ran earlier.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child, so the changed environment variable and the null screen do not
    // reach later tests. The pattern is matched against what the child writes to stderr.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            screen = nullptr;
            init_screen();
        },
        testing::ExitedWithCode(1), "SDL_SetVideoMode\\(\\): ");
}

TEST(GeneratedAssets, DriveIconsAre20x20WithOpaquePixelsClearOfTheColourKey) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Opened for its 16-bit pixel format, which is needed to see what each icon colour becomes on
    // the screen.
    SDL_Surface* display = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 16, SDL_HWSURFACE);
    ASSERT_NE(display, nullptr);
    std::vector<std::vector<uint8_t>> frames;
    for (int n = 0; n < 9; ++n) {
        std::string path = build_root + "/data/disk" + std::to_string(n) + ".bmp";
        SDL_Surface* bmp = SDL_LoadBMP(path.c_str());
        ASSERT_NE(bmp, nullptr) << path << ": " << SDL_GetError();
        EXPECT_EQ(bmp->w, 20);
        EXPECT_EQ(bmp->h, 20);
        int transparent = 0, opaque = 0;
        std::vector<uint8_t> rgb;
        for (int y = 0; y < bmp->h; ++y)
            for (int x = 0; x < bmp->w; ++x) {
                uint32_t value = 0;
                std::memcpy(&value,
                            static_cast<const uint8_t*>(bmp->pixels) + y * bmp->pitch + x * bmp->format->BytesPerPixel,
                            bmp->format->BytesPerPixel);
                uint8_t r, g, b;
                SDL_GetRGB(value, bmp->format, &r, &g, &b);
                rgb.insert(rgb.end(), {r, g, b});
                if (r == 0 && g == 0 && b == 0) {
                    ++transparent;
                } else {
                    ++opaque;
                    // Black marks transparent pixels, and reducing to 16 bits can turn a dark
                    // colour into black: 7, 3, 7 would pack to 0 and vanish from the icon.
                    EXPECT_NE(SDL_MapRGB(display->format, r, g, b), 0u) << "icon " << n << " at " << x << "," << y;
                }
            }
        EXPECT_GT(transparent, 0) << "icon " << n;
        EXPECT_GT(opaque, 200) << "icon " << n;
        frames.push_back(rgb);
        SDL_FreeSurface(bmp);
    }
    // Compares each pair once. If two frames were alike, the animation test could accept the wrong
    // one.
    for (int a = 0; a < 9; ++a)
        for (int b = a + 1; b < 9; ++b) EXPECT_NE(frames[a], frames[b]) << "icons " << a << " and " << b;
    quit_sdl();
}

// Builds the value byte by byte, so neither alignment nor host byte order matters. The cast keeps
// a top byte of 0x80 or more from being shifted into the sign bit of an int.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

TEST(GeneratedAssets, WindowIconIsA32x32TrueColourBmp) {
    const uint8_t* bmp = window_icon_bmp.data();
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // The file size is the 54 header bytes (14 + 40) plus 3072 bytes of pixels. Those are 32 rows
    // of 32 * 3 = 96 bytes, already a multiple of four and so without padding.
    EXPECT_EQ(le32(bmp + 2), 3126u);
    EXPECT_EQ(le32(bmp + 10), 54u);
    EXPECT_EQ(le32(bmp + 14), 40u);
    EXPECT_EQ(le32(bmp + 18), 32u);
    EXPECT_EQ(le32(bmp + 22), 32u);
    EXPECT_EQ(le16(bmp + 26), 1);
    EXPECT_EQ(le16(bmp + 28), 24);
    EXPECT_EQ(le32(bmp + 30), 0u);
    EXPECT_EQ(le32(bmp + 34), 3072u);
    EXPECT_EQ(le32(bmp + 38), 2834u);
    EXPECT_EQ(le32(bmp + 42), 2834u);

    // The final 1 makes SDL close the memory stream itself, so just the surface has to be freed.
    SDL_Surface* icon = SDL_LoadBMP_RW(SDL_RWFromConstMem(bmp, WINDOW_ICON_BMP_SIZE), 1);
    ASSERT_NE(icon, nullptr) << SDL_GetError();
    EXPECT_EQ(icon->w, 32);
    EXPECT_EQ(icon->h, 32);
    EXPECT_EQ(icon->format->BitsPerPixel, 24);
    SDL_FreeSurface(icon);
}

TEST(GeneratedAssets, GeneratorWritesTheSameBytesEveryRun) {
    TempDir out;
    // The quotes keep paths with spaces together as single arguments for the shell.
    std::string command = "'" + build_root + "/tools/asset_generator' '" + out.file("data") + "' '" + out.file("generated") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (int n = 0; n < 9; ++n) {
        std::string name = "data/disk" + std::to_string(n) + ".bmp";
        // Compares a fresh run with the files of the build, so anything that varies between runs,
        // such as a time stamp, would show up here.
        EXPECT_EQ(read_file(out.file(name)), read_file(build_root + "/" + name)) << name;
    }
    EXPECT_EQ(read_file(out.file("generated/window_icon.h")), read_file(build_root + "/generated/window_icon.h"));
}

// A 68000 program sets the palette and draws a pattern in low or medium
// resolution (tests/programs/display_pattern.s).
constexpr uint32_t MODE_SELECT = 0x500;
// Register values with three bits per channel. They have to agree with the palette the program
// sets, since program_colour derives the expected pixels from them.
constexpr uint16_t PROGRAM_PALETTE[16] = {0x000, 0x700, 0x070, 0x007, 0x770, 0x077, 0x707, 0x777,
                                          0x333, 0x500, 0x050, 0x005, 0x550, 0x055, 0x505, 0x123};
// The two plane words of a 16-pixel group, chosen by (block + row) & 3.
constexpr uint16_t PROGRAM_MEDIUM_TABLE[4][2] = {{0x2277, 0x0A0A}, {0x2277, 0x5F5F}, {0xF0C3, 0x3C96}, {0x8E71, 0xE4B1}};

// Runs the program until it reaches its idle loop, then draws one frame of
// the display window the way the emulation loop does at the end of a frame.
// Skips while the instructions or the shifter registers it needs are missing.
// Runs the program as the ROM of a machine through the emulation loop, drawing
// every frame, until its picture has been on the screen for a whole frame.
void run_display_program(uint8_t mode) {
    // Reset vectors, then MOVE.B #mode,MODE_SELECT.W ahead of the program.
    std::vector<uint8_t> rom = {0x00, 0x00, 0x80, 0x00, 0x00, 0xE0, 0x00, 0x08,
                                0x11, 0xFC, 0x00, mode, static_cast<uint8_t>(MODE_SELECT >> 8), MODE_SELECT & 0xFF};
    const std::vector<uint8_t> program = load_program("display_pattern");
    // The eight vector bytes hold the stack address 0x8000 and the start address 0xE00008, where
    // the MOVE stands. It is six bytes long, so execution runs straight on into the program
    // appended here.
    rom.insert(rom.end(), program.begin(), program.end());
    start_machine_with_rom(rom);
    run_frames(12);
    ASSERT_EQ(shift_mode, mode) << "the program did not run";
    // 0x60FE is a branch to itself, so once the program is done the program counter stays on this
    // word.
    ASSERT_EQ(mem_fetch_word(cpu.pc) & 0xFFFF, 0x60FEu) << "the program did not reach its idle loop";
}

// Repeats the conversion independently of host_palette: entry 15, 0x123, gives 36, 72 and 109
// before SDL packs it for the current surface.
uint16_t program_colour(int entry) {
    unsigned v = PROGRAM_PALETTE[entry];
    auto level = [](unsigned l) { return static_cast<uint8_t>(l * 36.428); };
    return static_cast<uint16_t>(SDL_MapRGB(screen->format, level(v >> 8 & 7), level(v >> 4 & 7), level(v & 7)));
}

TEST_F(Display, ProgramPatternInLowResolution) {
    run_display_program(0);
    if (IsSkipped()) return;
    // The pattern has columns 8 pixels wide whose colour goes up by one per column and per row,
    // wrapping after 15. At x 8, row 0 the colour is 1, and at x 8, row 15 it is 0 again.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(pixel(x, y + 20), program_colour(((x >> 3) + y) & 15)) << "x " << x << ", row " << y;
}

TEST_F(Display, ProgramPatternInMediumResolution) {
    // Taken before the program runs, because medium resolution converts entries 0 to 3 and leaves
    // the others with the fixture's colours. Selecting the mode ahead of the program matters here:
    // a low resolution line drawn after the palette writes would convert all sixteen.
    std::array<uint16_t, 16> untouched;
    std::memcpy(untouched.data(), host_palette, sizeof host_palette);
    run_display_program(1);
    if (IsSkipped()) return;
    for (int y = 0; y < 200; ++y) {
        std::vector<uint16_t> words;
        // 40 groups of two words make up the 80 words of a line, and adding y moves the pattern
        // one group to the left on each row.
        for (int block = 0; block < 40; ++block)
            words.insert(words.end(), {PROGRAM_MEDIUM_TABLE[(block + y) & 3][0], PROGRAM_MEDIUM_TABLE[(block + y) & 3][1]});
        std::array<int, 320> entries = decode_medium(words);
        for (int x = 0; x < 320; ++x) {
            int e = entries[x];
            // Entries from 4 up occur where the right pixel of a pair is not colour 0; they must
            // still show the colours saved at the start.
            ASSERT_EQ(pixel(x, y + 20), e < 4 ? program_colour(e) : untouched[e]) << "x " << x << ", row " << y;
        }
    }
}

}  // namespace

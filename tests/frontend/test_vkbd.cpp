// The virtual keyboard: loading, the cursor's moves through the neighbour
// table, the blinking box in the screen's pixels, typing and the legends.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "core/display.h"
#include "core/fileio.h"
#include "core/input.h"
#include "frontend/vkbd.h"
#include "harness.h"

namespace {

// Checks the on-screen keyboard through its globals and the pixels it leaves on the screen. A Vkbd
// test starts with the keyboard area in a marker colour and the pictures loaded, sets vkbd_cursor
// and vkbd_moves, calls step_vkbd or draw_vkbd, and reads the result back through key_pixel and
// key_box_is. The VkbdAssets tests instead open the picture files directly and hold them against
// the vkbd_keys layout. The last test composes a whole screen for viewing.
constexpr int PREVIEW_X = VKBD_X + VKBD_IMAGE_WIDTH + VKBD_PREVIEW_GAP, PREVIEW_Y = VKBD_Y + VKBD_PREVIEW_GAP;
constexpr uint16_t AREA_COLOUR = 0x0841;  // neither black nor white, nor in any picture

// Covers the full width from VKBD_AREA_TOP to the bottom of the screen. A pixel that still has
// this colour after a draw was not painted.
void fill_keyboard_area() {
    SDL_Rect area{0, VKBD_AREA_TOP, SCREEN_WIDTH, SCREEN_HEIGHT - VKBD_AREA_TOP};
    SDL_FillRect(screen, &area, AREA_COLOUR);
}

// The layout's positions are relative to the keyboard picture, so the picture's place on the
// screen is added; dx and dy count from the key's top-left corner.
uint32_t key_pixel(int key, int dx = 0, int dy = 0) {
    const VkbdKey& k = vkbd_keys[static_cast<size_t>(key)];
    return harness::pixel(screen, VKBD_X + k.x + dx, VKBD_Y + k.y + dy);
}

// True only for a solid rectangle: a single pixel of another colour, such as part of a key's
// legend, makes it false.
bool key_box_is(int key, uint32_t colour) {
    const VkbdKey& k = vkbd_keys[static_cast<size_t>(key)];
    for (int y = 0; y < k.h; ++y)
        for (int x = 0; x < k.w; ++x)
            if (key_pixel(key, x, y) != colour) return false;
    return true;
}

struct Vkbd : ::testing::Test {
    // A member, so it is built before SetUp loads the pictures and outlives the free_vkbd call in
    // TearDown.
    FrontendFolder folder;
    void SetUp() override {
        harness::reset();
        harness::ensure_screen();
        fill_keyboard_area();
        vkbd_moves = 0;
        // This is the colour the next step draws with before inverting it, so starting from 0
        // makes the first box black.
        vkbd_cursor_colour = 0;
        ASSERT_EQ(load_vkbd(), 0);
    }
    void TearDown() override { free_vkbd(); }
};

TEST_F(Vkbd, LoadingResetsTheCursorAndTheLatch) {
    // Values a fresh load must overwrite; without them the zeros checked below could be left over
    // from SetUp.
    vkbd_cursor = 40;
    vkbd_visible = 1;
    vkbd_latched_key = 99;
    ASSERT_EQ(load_vkbd(), 0);
    EXPECT_EQ(vkbd_cursor, 0);
    EXPECT_EQ(vkbd_visible, 0);
    EXPECT_EQ(vkbd_latched_key, 0);
    ASSERT_NE(vkbd_image, nullptr);
    EXPECT_EQ(vkbd_image->w, VKBD_IMAGE_WIDTH);
    for (int i = 0; i < VKBD_KEY_COUNT; ++i) EXPECT_NE(vkbd_key_images[i], nullptr) << i;
    // Slots past the last key stay null.
    for (int i = VKBD_KEY_COUNT; i < VKBD_IMAGE_SLOTS; ++i) EXPECT_EQ(vkbd_key_images[i], nullptr) << i;
}

TEST_F(Vkbd, MovesFollowTheNeighbourTable) {
    struct MoveCase {
        int from;
        int moves;
        int to;
    };
    // The sideways move comes first and the vertical one starts from the key it reached: from 33,
    // up alone leads to 12, but left with up goes through 32 to 11.
    const MoveCase cases[] = {
        {10, VKBD_MOVE_LEFT, 30},
        {10, VKBD_MOVE_RIGHT, 11},
        {0, VKBD_MOVE_UP, 89},
        {33, VKBD_MOVE_LEFT | VKBD_MOVE_UP, 11},       // left to 32, then up from there
        {33, VKBD_MOVE_LEFT | VKBD_MOVE_RIGHT, 32},    // left wins
        {33, VKBD_MOVE_UP | VKBD_MOVE_DOWN, 12},       // up wins
        {33, VKBD_MOVE_DOWN, 54},
        {64, VKBD_MOVE_RIGHT | VKBD_MOVE_DOWN, 9},
        {93, VKBD_MOVE_RIGHT, 88},                     // the one pair that does not lead back
        {88, VKBD_MOVE_LEFT, 87},
        {90, VKBD_MOVE_DOWN, 4},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.from);
        vkbd_cursor = c.from;
        vkbd_moves = c.moves;
        EXPECT_EQ(step_vkbd(), 0);
        EXPECT_EQ(vkbd_cursor, c.to);
        // step_vkbd leaves plain directions set, so whoever sets vkbd_moves also has to clear it.
        EXPECT_EQ(vkbd_moves, c.moves) << "a held direction keeps moving";
    }
}

TEST_F(Vkbd, LayoutStaysInsideThePictureAndItsNeighboursExist) {
    for (const VkbdKey& k : vkbd_keys) {
        EXPECT_LE(k.x + k.w, VKBD_IMAGE_WIDTH);
        EXPECT_LE(k.y + k.h, VKBD_IMAGE_HEIGHT);
        // The cursor takes its new value from these entries, so one at or above VKBD_KEY_COUNT
        // would point outside the layout.
        for (int n : {k.up, k.down, k.left, k.right}) EXPECT_LT(n, VKBD_KEY_COUNT);
    }
}

TEST_F(Vkbd, CursorBoxBlinksBlackThenWhite) {
    draw_vkbd();
    // Taken before any box is drawn, to recognise the key's own picture later.
    const uint32_t picture = key_pixel(0, 1, 1);
    step_vkbd();
    EXPECT_TRUE(key_box_is(0, 0x0000));
    step_vkbd();
    EXPECT_TRUE(key_box_is(0, 0xFFFF));
    step_vkbd();
    EXPECT_TRUE(key_box_is(0, 0x0000));

    // A move first redraws the picture, which erases the old box.
    vkbd_moves = VKBD_MOVE_RIGHT;
    step_vkbd();
    EXPECT_EQ(key_pixel(0, 1, 1), picture);
    // The blink carries on across a move: the three steps before gave black, white, black, so this
    // fourth box is white.
    EXPECT_TRUE(key_box_is(1, 0xFFFF));
}

TEST_F(Vkbd, TypingReturnsTheKeyAndLeavesNoBox) {
    draw_vkbd();
    vkbd_cursor = 26;
    step_vkbd();
    // Makes sure there is a box for the typing step to erase.
    ASSERT_TRUE(key_box_is(26, 0x0000));
    // Typing wins over the direction: the key under the cursor is returned, the cursor stays on 26
    // and both flags are cleared.
    vkbd_moves = VKBD_MOVE_TYPE | VKBD_MOVE_LEFT;
    EXPECT_EQ(step_vkbd(), SDLK_PAUSE);
    EXPECT_EQ(key_to_scancode[SDLK_PAUSE], ST_SPACE);  // an unmapped key reaches the ST as Space
    EXPECT_EQ(vkbd_moves, 0);
    EXPECT_EQ(vkbd_cursor, 26);
    EXPECT_FALSE(key_box_is(26, 0x0000));
    EXPECT_FALSE(key_box_is(26, 0xFFFF));
    // The first step turned 0 into this value; a blink in the typing step would have turned it
    // back to 0.
    EXPECT_EQ(vkbd_cursor_colour, 0xFFFFFFFFu) << "no blink in a typing step";
}

TEST_F(Vkbd, LatchStoresTheKeyUntilCleared) {
    vkbd_cursor = 11;
    vkbd_moves = VKBD_MOVE_LATCH | VKBD_MOVE_RIGHT;
    // Unlike typing, latching returns 0 and leaves the key in vkbd_latched_key. It also drops the
    // direction and clears the flags, so one request latches once.
    EXPECT_EQ(step_vkbd(), 0);
    EXPECT_EQ(vkbd_latched_key, SDLK_1);
    EXPECT_EQ(vkbd_cursor, 11);
    EXPECT_EQ(vkbd_moves, 0);
    clear_vkbd_latch();
    EXPECT_EQ(vkbd_latched_key, 0);
}

TEST_F(Vkbd, PreviewShowsBesideThePicture) {
    vkbd_cursor = 12;
    draw_vkbd();
    EXPECT_NE(harness::pixel(screen, PREVIEW_X + 10, PREVIEW_Y + 10), AREA_COLOUR);
    // One pixel left of the preview lies in the gap beside the keyboard picture, which must stay
    // unpainted.
    EXPECT_EQ(harness::pixel(screen, PREVIEW_X - 1, PREVIEW_Y + 10), AREA_COLOUR);
}

TEST_F(Vkbd, PreviewsStopAtTheFirstMissingFile) {
    // Only key10.bmp goes; the files after it are still there, yet their slots stay null because
    // loading stops at the gap.
    std::filesystem::remove(folder.data("key10.bmp"));
    ASSERT_EQ(load_vkbd(), 0);
    for (int i = 0; i < 10; ++i) EXPECT_NE(vkbd_key_images[i], nullptr) << i;
    for (int i = 10; i < VKBD_IMAGE_SLOTS; ++i) EXPECT_EQ(vkbd_key_images[i], nullptr) << i;
    fill_keyboard_area();
    // Key 12 has its own file but comes after the gap, so the keyboard is drawn without a preview.
    vkbd_cursor = 12;
    draw_vkbd();
    EXPECT_NE(key_pixel(12, 1, 1), AREA_COLOUR);  // the picture is there
    EXPECT_EQ(harness::pixel(screen, PREVIEW_X + 10, PREVIEW_Y + 10), AREA_COLOUR);
}

TEST_F(Vkbd, MissingPictureLeavesTheKeyboardInert) {
    free_vkbd();
    free_vkbd();  // twice is harmless
    std::filesystem::remove(folder.data("vkbd.bmp"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_vkbd(), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind from position 0 tests for a prefix; the text after it is left open.
    EXPECT_EQ(out.rfind("Virtual Keyboard Bitmap Error: ", 0), 0u) << out;
    EXPECT_EQ(vkbd_image, nullptr);
    // Without the keyboard picture no key picture is kept either, although those files are still
    // present.
    for (SDL_Surface* s : vkbd_key_images) EXPECT_EQ(s, nullptr);

    fill_keyboard_area();
    vkbd_moves = VKBD_MOVE_TYPE;
    EXPECT_EQ(step_vkbd(), 0);
    // The request is not consumed and the blink colour does not change: with no picture a step
    // does nothing.
    EXPECT_EQ(vkbd_moves, VKBD_MOVE_TYPE);
    EXPECT_EQ(vkbd_cursor_colour, 0u);
    draw_vkbd();
    EXPECT_EQ(key_pixel(0, 1, 1), AREA_COLOUR);
}

// ---- the generated pictures ----

SDL_Surface* load_data_bmp(const std::string& name) {
    // The final 1 makes SDL close the file stream. The caller owns the surface and has to free it.
    return SDL_LoadBMP_RW(open_regular_rw((std::string(QM_DATA_DIR) + "/" + name).c_str()), 1);
}

TEST(VkbdAssets, PicturesLoadAndLegendsFitBesideTheKeyboard) {
    SDL_Surface* keyboard = load_data_bmp("vkbd.bmp");
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->w, VKBD_IMAGE_WIDTH);
    EXPECT_EQ(keyboard->h, VKBD_IMAGE_HEIGHT);
    SDL_FreeSurface(keyboard);

    int w = -1, h = -1;
    for (int i = 0; i < VKBD_KEY_COUNT; ++i) {
        SDL_Surface* legend = load_data_bmp("key" + std::to_string(i) + ".bmp");
        ASSERT_NE(legend, nullptr) << i;
        // Key 0 sets the size that every other legend must share, so the two bounds after the loop
        // hold for all of them.
        if (i == 0) w = legend->w, h = legend->h;
        EXPECT_EQ(legend->w, w) << i;
        EXPECT_EQ(legend->h, h) << i;
        SDL_FreeSurface(legend);
    }
    // Clear of the drive icon in the bottom-right corner and inside the screen.
    EXPECT_LE(PREVIEW_X + w, 300);
    EXPECT_LE(PREVIEW_Y + h, SCREEN_HEIGHT);
    EXPECT_FALSE(std::filesystem::exists(std::string(QM_DATA_DIR) + "/key94.bmp"));
}

// Every key's rectangle is a cap: its whole rim in the rim colour, which no
// pixel outside the rectangles has.
TEST(VkbdAssets, KeyCapsLieOnTheLayoutsRectangles) {
    SDL_Surface* keyboard = load_data_bmp("vkbd.bmp");
    ASSERT_NE(keyboard, nullptr);
    // The reference comes from the first key's corner, so the test follows the picture if its rim
    // colour changes.
    const uint32_t rim = harness::pixel(keyboard, vkbd_keys[0].x, vkbd_keys[0].y);
    std::set<std::pair<int, int>> inside;
    for (const VkbdKey& k : vkbd_keys)
        for (int y = k.y; y < k.y + k.h; ++y)
            for (int x = k.x; x < k.x + k.w; ++x) {
                // Collects every pixel that belongs to a key, for the second sweep below.
                inside.insert({x, y});
                // First and last row or column: a key at x 10 with width 5 has its side rims in
                // columns 10 and 14. Pixels further in are not checked.
                const bool on_rim = x == k.x || y == k.y || x == k.x + k.w - 1 || y == k.y + k.h - 1;
                if (on_rim) {
                    EXPECT_EQ(harness::pixel(keyboard, x, y), rim) << x << "," << y;
                }
            }
    for (int y = 0; y < VKBD_IMAGE_HEIGHT; ++y)
        for (int x = 0; x < VKBD_IMAGE_WIDTH; ++x)
            if (!inside.count({x, y})) {
                // Rim colour out here would mean a cap drawn where the layout has no key.
                EXPECT_NE(harness::pixel(keyboard, x, y), rim) << x << "," << y;
            }
    SDL_FreeSurface(keyboard);
}

// For looking at by eye: a picture above, the keyboard shown beneath it with
// the cursor on a key and that key's legend.
TEST(VkbdScreenshot, ScreenWithTheKeyboardShown) {
    harness::reset();
    FrontendFolder folder;
    harness::ensure_screen();
    SDL_FillRect(screen, nullptr, 0);
    for (int y = 0; y < VKBD_AREA_TOP; ++y) {
        SDL_Rect row{0, static_cast<Sint16>(y), SCREEN_WIDTH, 1};
        // A gradient from top to bottom: row 0 is (40, 60, 140) and row 100 is (90, 60, 90).
        SDL_FillRect(screen, &row, SDL_MapRGB(screen->format, 40 + y / 2, 60, 140 - y / 2));
    }
    border_colour = static_cast<uint16_t>(SDL_MapRGB(screen->format, 0, 0, 0));
    clear_vkbd_area();
    ASSERT_EQ(load_vkbd(), 0);
    // Set after load_vkbd, which resets both the visible flag and the cursor to 0.
    vkbd_visible = 1;
    vkbd_cursor = 33;
    vkbd_cursor_colour = 0;
    draw_vkbd();
    vkbd_moves = VKBD_MOVE_RIGHT;
    step_vkbd();  // onto 'e', boxed in black
    vkbd_moves = 0;
    const std::string path = harness::save_screenshot(screen, "vkbd_shown");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(key_box_is(34, 0x0000));
    free_vkbd();
    draw_border_bands();
}

}  // namespace

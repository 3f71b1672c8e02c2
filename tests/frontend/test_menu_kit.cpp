// The menu drawing kit on the generated assets, under the fake clock.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/display.h"
#include "frontend/menu_kit.h"
#include "frontend/startup.h"
#include "harness.h"

namespace {

// A colour found in none of the assets, to see what was left alone.
uint32_t marker() { return SDL_MapRGB(back_buffer->format, 255, 0, 255); }

// Each test starts from the same drawing state on a back buffer filled with the marker colour, so
// a pixel that still holds the marker was not drawn on. The helpers compare raw pixel values,
// which works because fonts, tiles and back buffer share one pixel format.
class MenuKit : public ::testing::Test {
protected:
    FrontendFolder folder;

    void SetUp() override {
        // This has to come first: the colour loading and the marker below both need the back
        // buffer's pixel format.
        harness::start_menus();
        load_menu_colours();
        // One step before the top of the drift range, so the first animated draw lands on -320 and
        // -240.
        background_x = -321;
        background_y = -241;
        background_animate = 1;
        // With the flag down, the next animated draw takes its start time from the clock instead
        // of using scroller_start.
        scroller_started = false;
        scroller_start = 0;
        scroller_x = SCROLLER_HOME_X;
        pulse_level = 0;
        pulse_falling = 0;
        SDL_FillRect(back_buffer, nullptr, marker());
    }

    uint32_t at(int x, int y) { return harness::pixel(back_buffer, x, y); }

    // True when the 8x8 cell at (x, y) shows glyph g of font over the marker.
    bool shows_glyph(SDL_Surface* font, int g, int x, int y) {
        // A font is one row of 8-pixel cells, with glyph g starting at x = 8 * g. Pixels in the
        // font's colour key are not copied when it is drawn, so the marker must still show there.
        const uint32_t key = font->format->colorkey;
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 8; ++dx) {
                const uint32_t f = harness::pixel(font, 8 * g + dx, dy);
                if (at(x + dx, y + dy) != (f == key ? marker() : f)) return false;
            }
        return true;
    }

    // One changed pixel of the 64 is enough to make this false, so it also catches a neighbour
    // spilling into the cell.
    bool cell_untouched(int x, int y) {
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 8; ++dx)
                if (at(x + dx, y + dy) != marker()) return false;
        return true;
    }

    uint32_t colour(uint8_t r, uint8_t g, uint8_t b) { return SDL_MapRGB(back_buffer->format, r, g, b); }
};

TEST_F(MenuKit, GlyphTableCoversEveryDrawnCharacter) {
    // A character's place in this string is its glyph number: digits from 0, capitals from 10,
    // small letters from 36 and the signs from 62.
    const std::string order = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#=./,:-()";
    ASSERT_EQ(order.size(), 71u);
    for (size_t g = 0; g < order.size(); ++g) EXPECT_EQ(glyph_index(order[g]), static_cast<int>(g)) << order[g];
    // The underscore has no cell of its own and shares number 68 with the dash.
    EXPECT_EQ(glyph_index('_'), 68);
    for (char c : std::string(" !?@[]*+'\"\t\x7f")) EXPECT_EQ(glyph_index(c), -1) << int(c);
    // Where char is signed this value is negative, so it must be turned away and not used as a
    // table position.
    EXPECT_EQ(glyph_index(static_cast<char>(0xE9)), -1);

    // Each glyph drawn on its own shows exactly its cell of the font.
    for (size_t g = 0; g < order.size(); ++g) {
        // Without a fresh fill, the previous glyph would show through the transparent pixels of
        // the next one.
        SDL_FillRect(back_buffer, nullptr, marker());
        const char text[2] = {order[g], 0};
        draw_text_xy(16, 8, text, text_font);
        EXPECT_TRUE(shows_glyph(text_font, static_cast<int>(g), 16, 8)) << order[g];
    }
}

TEST_F(MenuKit, TextAdvancesEightPixelsPerCharacterDrawnOrNot) {
    struct Case {
        const char* text;
        std::vector<int> glyphs;  // -1: an empty cell
    };
    // The numbers follow the glyph order: F is 10 + 5 = 15 and r is 36 + 17 = 53. A character
    // without a glyph still takes up its cell, so in "a!b" the b lands two cells after the a.
    const std::vector<Case> cases{
        {"Frameskip", {15, 53, 36, 48, 40, 54, 46, 44, 51}},
        {"#DIR#", {62, 13, 18, 27, 62}},
        {"a b", {36, -1, 37}},
        {"a!b", {36, -1, 37}},
        {"a?b", {36, -1, 37}},
    };
    for (const Case& c : cases) {
        SDL_FillRect(back_buffer, nullptr, marker());
        draw_text(2, 3, c.text);
        for (size_t i = 0; i < c.glyphs.size(); ++i) {
            // draw_text counts in cells of 8 pixels, so column 2, row 3 begins at (16, 24).
            const int x = 16 + 8 * static_cast<int>(i);
            const bool shown = c.glyphs[i] < 0 ? cell_untouched(x, 24) : shows_glyph(text_font, c.glyphs[i], x, 24);
            EXPECT_TRUE(shown) << c.text << " at " << i;
        }
        // The cell after the last character must be untouched, which shows that the text stops at
        // its end.
        EXPECT_TRUE(cell_untouched(16 + 8 * static_cast<int>(c.glyphs.size()), 24)) << c.text;
    }
}

TEST_F(MenuKit, TextPositionsWrapInSixteenBits) {
    // 65536 - 8 is -8 as SDL holds it: the second glyph lands at x = 0.
    draw_text_xy(65528, 0, "AB", accent_font);
    // Glyph 11 is the B. The A before it lies wholly left of the screen, and 65528 + 8 wraps to 0
    // for the B.
    EXPECT_TRUE(shows_glyph(accent_font, 11, 0, 0));
}

TEST_F(MenuKit, HighlightBarSurroundsTheAccentText) {
    highlight_colour = colour(0, 255, 0);
    // Column 3, row 4 is (24, 32). Three letters cover 24 by 8 pixels, and a margin of 2 on each
    // side gives the bar 28 by 12. Its last pixel is therefore (49, 41), and the checks look just
    // inside and just outside the corners.
    draw_text_highlighted(3, 4, "Run");
    // Bar (22, 30, 28, 12).
    EXPECT_EQ(at(22, 30), highlight_colour);
    EXPECT_EQ(at(49, 41), highlight_colour);
    EXPECT_EQ(at(21, 30), marker());
    EXPECT_EQ(at(50, 41), marker());
    EXPECT_EQ(at(22, 42), marker());
    EXPECT_EQ(at(22, 29), marker());
    const uint32_t key = accent_font->format->colorkey;
    bool glyph_seen = false;
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx) {
            // Glyph 27 is R, 17 places after A at 10. Its transparent pixels must show the bar and
            // not the marker, so the bar has to be drawn before the text.
            const uint32_t f = harness::pixel(accent_font, 8 * 27 + dx, dy);
            EXPECT_EQ(at(24 + dx, 32 + dy), f == key ? highlight_colour : f);
            glyph_seen |= f != key;
        }
    // An empty font cell would pass the loop above with nothing but bar colour, so at least one
    // solid pixel is demanded.
    EXPECT_TRUE(glyph_seen);
}

TEST_F(MenuKit, WindowGeometryShadowFrameTilesAndTitle) {
    window_shadow_colour = colour(255, 0, 0);
    window_frame_colour = colour(0, 0, 255);
    // Only whole 32x24 tiles are used: 260 / 32 and 200 / 24 both give 8, so the tiled area is 256
    // by 192. The frame adds 2 pixels on the left, right and bottom and 10 on top for the title.
    // The shadow is drawn first, as the frame covers it where they overlap.
    draw_window(40, 24, 260, 200, "Abc");
    // Frame (38, 14, 260, 206), shadow (46, 20, 262, 210), tiles (40, 24, 256, 192).
    EXPECT_EQ(at(38, 14), window_frame_colour);
    EXPECT_EQ(at(37, 14), marker());
    EXPECT_EQ(at(38, 13), marker());
    // The frame's last pixel: 38 + 260 - 1 = 297 and 14 + 206 - 1 = 219.
    EXPECT_EQ(at(297, 219), window_frame_colour);
    EXPECT_EQ(at(296, 100), window_frame_colour);
    EXPECT_EQ(at(298, 14), marker());
    EXPECT_EQ(at(298, 20), window_shadow_colour);
    EXPECT_EQ(at(307, 229), window_shadow_colour);
    EXPECT_EQ(at(308, 229), marker());
    EXPECT_EQ(at(307, 230), marker());
    // Below the frame but left of the shadow, so neither reaches this pixel. The shadow begins one
    // pixel further right.
    EXPECT_EQ(at(45, 225), marker());
    EXPECT_EQ(at(46, 225), window_shadow_colour);
    EXPECT_EQ(at(40, 24), harness::pixel(window_tile, 0, 0));
    // The last pixel of the eighth tile each way: 40 + 255 = 295 and 24 + 191 = 215 show tile
    // pixel (31, 23).
    EXPECT_EQ(at(295, 215), harness::pixel(window_tile, 31, 23));
    EXPECT_EQ(at(40 + 32 * 3 + 5, 24 + 24 * 2 + 7), harness::pixel(window_tile, 5, 7));
    EXPECT_EQ(at(39, 24), window_frame_colour);

    // Title row 2: "o -" at column 5, "-- =ox" at column 31, the title at column 19.
    const uint32_t frame = window_frame_colour;
    // Like shows_glyph, but the title row lies on the frame's top band, so transparent pixels must
    // show the frame colour. The row is fixed at y = 16.
    auto glyph_over_frame = [&](int g, int x) {
        const uint32_t key = accent_font->format->colorkey;
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 8; ++dx) {
                const uint32_t f = harness::pixel(accent_font, 8 * g + dx, dy);
                if (at(x + dx, 16 + dy) != (f == key ? frame : f)) return false;
            }
        return true;
    };
    EXPECT_TRUE(glyph_over_frame(glyph_index('o'), 40));
    EXPECT_TRUE(glyph_over_frame(glyph_index('-'), 56));
    EXPECT_TRUE(glyph_over_frame(glyph_index('-'), 248));
    EXPECT_TRUE(glyph_over_frame(glyph_index('x'), 288));
    // The title is centred over the 32 cells of tiles: 5 + floor((32 - 3) / 2) = 19, and column 19
    // is x = 152.
    EXPECT_TRUE(glyph_over_frame(glyph_index('A'), 152));
    EXPECT_TRUE(glyph_over_frame(glyph_index('c'), 168));
}

TEST_F(MenuKit, SmallWindowHasNoTilesButShadowFrameAndTitle) {
    window_shadow_colour = colour(255, 0, 0);
    window_frame_colour = colour(0, 0, 255);
    // One pixel short of a tile each way, so the tile counts are 0 by 0. The frame shrinks to its
    // margins, 0 + 4 by 0 + 14, and the shadow stays 2 wider and 4 higher than the frame.
    draw_window(40, 24, 31, 23, "");
    // Frame (38, 14, 4, 14), shadow (46, 20, 6, 18).
    EXPECT_EQ(at(40, 24), window_frame_colour);
    EXPECT_EQ(at(41, 27), window_frame_colour);
    EXPECT_EQ(at(42, 27), marker());
    EXPECT_EQ(at(51, 37), window_shadow_colour);
    EXPECT_EQ(at(52, 37), marker());
    EXPECT_FALSE(cell_untouched(40, 16));  // "o -"
}

TEST_F(MenuKit, TitleWiderThanTheWindowOverhangsBothSides) {
    window_frame_colour = colour(0, 0, 255);
    // 8 tiles = 32 cells; a 40-character title starts at column 5 + floor(-8 / 2) = 1.
    const std::string title(40, 'W');
    // Column 1 is x = 8, so the leftmost cell of the screen stays free. The 40 letters run on to x
    // = 327, beyond the last screen column at 319, and the rest is clipped.
    draw_window(40, 24, 260, 200, title.c_str());
    EXPECT_TRUE(cell_untouched(0, 16));
    EXPECT_FALSE(cell_untouched(8, 16));
    // An odd overhang rounds down: 33 characters start at column 5 + floor(-1 / 2) = 4.
    SDL_FillRect(back_buffer, nullptr, marker());
    draw_window(40, 24, 260, 200, std::string(33, 'W').c_str());
    EXPECT_FALSE(cell_untouched(32, 16));
    EXPECT_TRUE(cell_untouched(24, 16));
}

TEST_F(MenuKit, DarkeningLowersEachFieldInItsOwnUnits) {
    const SDL_PixelFormat* f = back_buffer->format;
    // The values below are 16-bit pixels with the colour fields side by side, so the test makes no
    // sense for another depth.
    ASSERT_EQ(f->BytesPerPixel, 2);
    // Builds a pixel straight from field values, without the scaling from 8 bits that SDL_MapRGB
    // does.
    auto pack = [f](uint32_t r, uint32_t g, uint32_t b) {
        return (r << f->Rshift) | (g << f->Gshift) | (b << f->Bshift);
    };
    struct Case {
        uint16_t n;
        uint32_t r, g, b;
    };
    // The amount is taken from each field as stored, and a field stops at 0 without borrowing from
    // its neighbour. With 12, the fields 20, 40 and 10 become 8, 28 and 0. The amount 65535 is far
    // larger than a field can hold and must still give plain black.
    for (const Case& c : std::vector<Case>{{0, 20, 40, 10}, {5, 15, 35, 5}, {12, 8, 28, 0}, {20, 0, 20, 0},
                                           {32, 0, 8, 0}, {64, 0, 0, 0}, {65535, 0, 0, 0}}) {
        SDL_FillRect(back_buffer, nullptr, pack(20, 40, 10));
        darken_surface(back_buffer, c.n);
        EXPECT_EQ(at(0, 0), pack(c.r, c.g, c.b)) << c.n;
        // The first and the last pixel together show that the work runs to the end of the surface.
        EXPECT_EQ(at(319, 239), pack(c.r, c.g, c.b)) << c.n;
    }
}

TEST_F(MenuKit, DarkeningWalksRowsThroughThePitch) {
    const SDL_PixelFormat* f = back_buffer->format;
    // Three pixels a row: rows are padded to a whole number of 32-bit words.
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 3, 4, 16, f->Rmask, f->Gmask, f->Bmask, 0);
    ASSERT_NE(s, nullptr);
    // Three pixels take 6 bytes. Without spare bytes after them the padding check further down
    // would have nothing to look at.
    ASSERT_GT(s->pitch, 6);
    SDL_LockSurface(s);
    // The padding is filled along with the pixels. Each field then starts at its maximum, so
    // darkening by 1 must give maximum minus 1, while the padding must stay 0xFF.
    std::memset(s->pixels, 0xFF, static_cast<size_t>(s->pitch) * s->h);
    SDL_UnlockSurface(s);
    darken_surface(s, 1);
    SDL_LockSurface(s);
    const uint16_t expected = static_cast<uint16_t>(((f->Rmask >> f->Rshift) - 1) << f->Rshift |
                                                    ((f->Gmask >> f->Gshift) - 1) << f->Gshift |
                                                    ((f->Bmask >> f->Bshift) - 1) << f->Bshift);
    for (int y = 0; y < s->h; ++y) {
        // The next row starts a whole pitch further on, not 6 bytes further. Code stepping by the
        // width would darken padding and miss pixels at the end.
        const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < 3; ++x) {
            uint16_t p;
            std::memcpy(&p, row + 2 * x, 2);
            EXPECT_EQ(p, expected) << x << "," << y;
        }
        for (int i = 6; i < s->pitch; ++i) EXPECT_EQ(row[i], 0xFF) << "padding of row " << y;
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
}

TEST_F(MenuKit, PulseRunsAnEighteenDrawCycle) {
    std::vector<int> used;
    for (int i = 0; i < 36; ++i) {
        // The level is noted before the call, since the call uses it for the colours and then
        // moves it on.
        used.push_back(pulse_level);
        pulse_window_colours();
    }
    // Steps of 4 give nine levels from 0 to 32, once up and once down. Both ends appear twice,
    // because a draw at an end turns the direction round and leaves the level as it is, which
    // makes 18 draws.
    const std::vector<int> cycle{0, 4, 8, 12, 16, 20, 24, 28, 32, 32, 28, 24, 20, 16, 12, 8, 4, 0};
    std::vector<int> twice = cycle;
    twice.insert(twice.end(), cycle.begin(), cycle.end());
    EXPECT_EQ(used, twice);
}

TEST_F(MenuKit, PulseLowersFrameByTheLevelAndShadowByAnEighth) {
    window_frame_base = colour(200, 120, 40);
    window_shadow_base = colour(16, 8, 8);
    // The bases are read back because a 16-bit pixel cannot hold each 8-bit value exactly. The
    // expected colours must start from what was really stored.
    Uint8 fr, fg, fb, sr, sg, sb;
    SDL_GetRGB(window_frame_base, back_buffer->format, &fr, &fg, &fb);
    SDL_GetRGB(window_shadow_base, back_buffer->format, &sr, &sg, &sb);
    // The subtraction stops at 0, as Uint8 would otherwise wrap round to a bright value.
    auto low = [](Uint8 v, int by) { return static_cast<Uint8>(v > by ? v - by : 0); };
    pulse_level = 32;
    pulse_falling = 0;
    pulse_window_colours();
    EXPECT_EQ(window_frame_colour, colour(low(fr, 32), low(fg, 32), low(fb, 32)));
    // The shadow moves by an eighth of the level: 32 / 8 = 4.
    EXPECT_EQ(window_shadow_colour, colour(low(sr, 4), low(sg, 4), low(sb, 4)));
    EXPECT_EQ(pulse_level, 32);
    EXPECT_EQ(pulse_falling, 1);
    // The dark default frame clamps to black at the top of the pulse.
    window_frame_base = colour(32, 16, 16);
    pulse_level = 32;
    pulse_falling = 0;
    pulse_window_colours();
    EXPECT_EQ(window_frame_colour, colour(0, 0, 0));
}

TEST_F(MenuKit, BackgroundDriftsOnePixelAndWraps) {
    struct Case {
        int x, y, next_x, next_y;
    };
    // The axes move separately, and 0 is still a valid offset: -1 goes to 0, and only the draw
    // after that returns to -320 or -240. An offset far out of range is brought back to the same
    // start instead of being counted on.
    for (const Case& c : std::vector<Case>{{-321, -241, -320, -240}, {-1, -1, 0, 0}, {0, 0, -320, -240},
                                           {0, -5, -320, -4}, {-100, 0, -99, -240}, {12345678, 12345678, -320, -240}}) {
        background_x = c.x;
        background_y = c.y;
        draw_background();
        EXPECT_EQ(background_x, c.next_x) << c.x;
        EXPECT_EQ(background_y, c.next_y) << c.y;
    }
    // The tile follows the offsets: one step right and down from -320/-240.
    const int tw = background_tile->w, th = background_tile->h;
    background_x = -320;
    background_y = -240;
    draw_background();
    // The draw has moved the offsets to -319 and -239, so screen pixel (0, 8) lies 319 and 247
    // pixels into the tiling. The remainder by the tile size gives the tile pixel. Row 8 is just
    // below the scroller's line of text.
    EXPECT_EQ(at(0, 8), harness::pixel(background_tile, (319 % tw), (239 + 8) % th));
    EXPECT_EQ(at(200, 100), harness::pixel(background_tile, (319 + 200) % tw, (239 + 100) % th));
}

TEST_F(MenuKit, StaticDrawHoldsStillAndStillCoversTheScreen) {
    pulse_level = 8;
    scroller_x = 123;
    // Zero asks for one still draw. The draw sets the flag back to 1 itself, so a caller has to
    // clear it again before each still draw.
    background_animate = 0;
    draw_background();  // the very first draw, from the starting offsets
    EXPECT_EQ(background_x, -321);
    EXPECT_EQ(background_y, -241);
    EXPECT_EQ(background_animate, 1);
    EXPECT_EQ(pulse_level, 8);
    EXPECT_EQ(scroller_x, 123);
    EXPECT_FALSE(scroller_started);
    // From -321 and -241 the tiling has to reach one pixel further than in the normal range to
    // fill the last column and row.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_NE(at(x, y), marker()) << x << "," << y;
    // The flag is up again, so this draw drifts by one and takes the pulse from 8 to 12.
    draw_background();
    EXPECT_EQ(background_x, -320);
    EXPECT_EQ(pulse_level, 12);
}

TEST_F(MenuKit, ScrollerMovesEvery16msAndRestartsPast2000) {
    // The first animated draw stores this time as the start, and later positions are worked out
    // from it and not from the number of draws.
    harness::set_ticks(5000);
    draw_background();
    EXPECT_TRUE(scroller_started);
    EXPECT_EQ(scroller_start, 5000u);
    EXPECT_EQ(scroller_x, 280);
    struct Case {
        uint32_t after_ms;
        int x;
    };
    // The position is 280 minus the elapsed time divided by 16, rounded down: 1000 / 16 gives 62
    // and so 218. From 36480 to 36495 ms the result is 2280 steps and exactly -2000, which is
    // still allowed.
    for (const Case& c : std::vector<Case>{{15, 280}, {16, 279}, {160, 270}, {1000, 218}, {36480, -2000}, {36495, -2000}}) {
        harness::set_ticks(5000 + c.after_ms);
        draw_background();
        EXPECT_EQ(scroller_x, c.x) << c.after_ms;
        EXPECT_EQ(scroller_start, 5000u) << c.after_ms;
    }
    // 36500 / 16 is 2281, which would give -2001, so the line goes back to 280 and the present
    // time becomes the new start.
    harness::set_ticks(5000 + 36500);
    draw_background();
    EXPECT_EQ(scroller_x, 280);
    EXPECT_EQ(scroller_start, 41500u);
    // The tick count wrapping round does not disturb it.
    scroller_start = 0xFFFFFF00u;
    // Unsigned subtraction carries over the wrap: 0x100 - 0xFFFFFF00 is 0x200, or 512 ms, and 512
    // / 16 = 32 pixels.
    harness::set_ticks(0x100);
    draw_background();
    EXPECT_EQ(scroller_x, 280 - 32);
}

TEST_F(MenuKit, ScrollerLineIsTheCreditsPaddedWithSpaces) {
    const std::string text = scroller_text;
    ASSERT_EQ(text.size(), 315u);
    // The 17 leading spaces put the first letter 136 pixels into the line, at 280 + 136 = 416 when
    // it starts.
    EXPECT_EQ(text.find_first_not_of(' '), 17u);
    EXPECT_EQ(text.find_last_not_of(' '), 315u - 66u);
    // Its first letter reaches the left edge 416 pixels (6656 ms) after the start.
    harness::set_ticks(0);
    draw_background();
    harness::set_ticks(6656);
    draw_background();
    ASSERT_EQ(scroller_x, -136);
    SDL_Surface* saved = background_tile;
    // Without a tile the background is not painted, so the marker stays under the text and the
    // glyph can be compared. The clock has not moved, so the line is drawn at -136 again. The
    // saved pointer keeps the tile from being lost meanwhile.
    background_tile = nullptr;
    SDL_FillRect(back_buffer, nullptr, marker());
    background_animate = 1;
    draw_background();
    background_tile = saved;
    EXPECT_TRUE(shows_glyph(accent_font, glyph_index(text[17]), 0, 0));
}

TEST_F(MenuKit, ProgressBarFrameAndProportionalFill) {
    bar_frame_colour = colour(255, 0, 0);
    bar_fill_colour = colour(0, 255, 0);
    struct Case {
        int value, max, filled;
    };
    // The filled width is 100 * value / max, rounded down, so 1 of 3 gives 33 and 2 of 3 gives 66.
    // A maximum of zero or less, or a negative value, gives an empty bar, and no division by zero
    // may happen.
    for (const Case& c : std::vector<Case>{{0, 10, 0}, {10, 10, 100}, {1, 3, 33}, {2, 3, 66}, {5, 0, 0},
                                           {5, -4, 0}, {-3, 10, 0}, {1000000, 1000000, 100}}) {
        SDL_FillRect(back_buffer, nullptr, marker());
        draw_progress_bar(50, 60, 100, 8, c.value, c.max);
        // The frame lies one pixel outside the given rectangle, from (49, 59) to (150, 68).
        EXPECT_EQ(at(49, 59), bar_frame_colour);
        EXPECT_EQ(at(150, 68), bar_frame_colour);
        EXPECT_EQ(at(151, 68), marker());
        EXPECT_EQ(at(50, 60), c.filled > 0 ? bar_fill_colour : bar_frame_colour) << c.value << "/" << c.max;
        if (c.filled > 0) {
            EXPECT_EQ(at(50 + c.filled - 1, 67), bar_fill_colour) << c.value << "/" << c.max;
        }
        // The first pixel after the filling has the frame colour, because the unfilled part is not
        // painted separately. With a full bar this is the right-hand frame line itself.
        EXPECT_EQ(at(50 + c.filled, 64), bar_frame_colour) << c.value << "/" << c.max;
    }
}

TEST_F(MenuKit, CentredTextAndNumbers) {
    // The screen is 40 cells wide, so four letters start at (40 - 4) / 2 = 18, which is x = 144.
    draw_text_centred(7, "abcd");  // column 18, row 3
    EXPECT_TRUE(shows_glyph(text_font, glyph_index('a'), 144, 24));
    draw_number_accent(1, 10, -42);
    EXPECT_TRUE(shows_glyph(accent_font, glyph_index('-'), 8, 80));
    // A digit's glyph number is the digit itself, so 4 and 2 can be given directly.
    EXPECT_TRUE(shows_glyph(accent_font, 4, 16, 80));
    EXPECT_TRUE(shows_glyph(accent_font, 2, 24, 80));
}

TEST_F(MenuKit, PresentWaitsThenCopiesToTheScreen) {
    SDL_FillRect(screen, nullptr, 0);
    SDL_FillRect(back_buffer, nullptr, colour(0, 255, 0));
    present_back_buffer();
    EXPECT_EQ(harness::delayed_ms(), 10u);
    EXPECT_EQ(harness::pixel(screen, 160, 120), colour(0, 255, 0));
}

TEST_F(MenuKit, FadesSetTheMusicVolumeOnTheirLastOrFirstThreeSteps) {
    std::vector<int> volumes;
    harness::on_delay([&](uint32_t) {
        // A fade step waits twice, so an even call count marks its second wait, when the step's
        // volume has been set. Passing -1 reads the volume without changing it.
        if (harness::delay_calls() % 2 == 0) volumes.push_back(Mix_VolumeMusic(-1));
    });
    Mix_VolumeMusic(0);
    menu_fade_in();
    // Six steps of two 10 ms waits give the 120 ms below. The volume rises only in the last three.
    EXPECT_EQ(volumes, (std::vector<int>{0, 0, 0, 16, 48, 80}));
    EXPECT_EQ(harness::delayed_ms(), 120u);
    // The last fade-in frame is the background itself.
    EXPECT_EQ(harness::pixel(screen, 100, 100), at(100, 100));

    volumes.clear();
    menu_fade_out();
    // This fade starts from the 80 left by the fade-in and lowers the volume in its first three
    // steps. It stops at 16 and not at 0, so the music is still faintly on when the screen is
    // black.
    EXPECT_EQ(volumes, (std::vector<int>{80, 48, 16, 16, 16, 16}));
    EXPECT_EQ(harness::pixel(screen, 100, 100), 0u);
}

// A menu as the user sees it, written out to be looked at.
TEST_F(MenuKit, ScreenshotOfAWindowOfTextOnTheBackground) {
    harness::set_ticks(8000);
    // With the flag already up the draw keeps the start at 0, so 8000 ms put the line at 280 - 500
    // = -220, with the credits in view.
    scroller_started = true;
    scroller_start = 0;
    // Forty draws move the offsets to -281 and -201 and leave the pulse part of the way up, so the
    // picture shows a state from the middle of the animation.
    for (int i = 0; i < 40; ++i) draw_background();
    draw_window(40, 24, 260, 200, "---- Quillmoor ------");
    draw_text(7, 5, "Drive A:");
    draw_text(17, 5, "game_disk.st");
    draw_text(7, 7, "Drive B:");
    draw_text(17, 7, "(none)");
    draw_text_highlighted(7, 9, "Run");
    draw_text(7, 11, "Reset");
    draw_text(7, 13, "Frameskip");
    draw_text(17, 13, "Auto");
    draw_text_highlighted(22, 13, "0");
    draw_text(24, 13, "1 2 3");
    draw_text(7, 15, "Sound");
    draw_text_highlighted(17, 15, "On");
    draw_text(20, 15, "Off");
    draw_text(7, 17, "Save states");
    draw_text(7, 19, "Exit");
    draw_text(7, 22, "Loading 7/12");
    // 7 of 12 fills 120 * 7 / 12 = 70 pixels. With its frame the bar covers y 176 to 183, exactly
    // text row 22.
    draw_progress_bar(152, 177, 120, 6, 7, 12);
    draw_text(7, 24, "0123456789 ,.:=#/()");
    draw_text(7, 25, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    draw_text(7, 26, "abcdefghijklmnopqrstuvwxyz");
    present_back_buffer();
    const std::string path = harness::save_screenshot(screen, "menu_window");
    // Loading the file again shows that it was really written and is a readable picture of the
    // full screen size.
    SDL_Surface* written = SDL_LoadBMP(path.c_str());
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->w, 320);
    EXPECT_EQ(written->h, 240);
    SDL_FreeSurface(written);
}

}  // namespace

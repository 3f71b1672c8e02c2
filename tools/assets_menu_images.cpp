// The menu images: the two 8x8 fonts, the background and window tiles, the
// title splash, and the default menu colours.
#include <string_view>

#include "asset_synth.h"

using namespace assets;

namespace {

// 10 digits, 26 capitals, 26 small letters and 9 signs.
constexpr int GLYPH_COUNT = 71;
constexpr int GLYPH_ROWS = 8;

// 5 columns by 8 rows per glyph, in the fonts' order: digits, capitals, small
// letters, then # = . / , : - ( ). Capitals and digits stand on row 6; row 7
// holds descenders.
using Glyph = std::array<std::string_view, GLYPH_ROWS>;
// The order is fixed by glyph_of, which computes indexes 0, 10 and 36 as the starts of digits,
// capitals and small letters. Each row needs its five characters, since glyph_bit does not check
// the row's length.
constexpr std::array<Glyph, GLYPH_COUNT> GLYPHS{{
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###.", "....."},  // 0
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###.", "....."},
    {".###.", "#...#", "....#", "..##.", ".#...", "#....", "#####", "....."},
    {".###.", "#...#", "....#", "..##.", "....#", "#...#", ".###.", "....."},
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#.", "....."},
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###.", "....."},
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###.", "....."},
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#...", "....."},
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###.", "....."},
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##..", "....."},  // 9
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", "....."},  // A
    {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####.", "....."},
    {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###.", "....."},
    {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###..", "....."},
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####", "....."},
    {"#####", "#....", "#....", "####.", "#....", "#....", "#....", "....."},
    {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####", "....."},
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", "....."},
    {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", "....."},
    {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##..", "....."},
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#", "....."},
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####", "....."},
    {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#", "....."},
    {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "....."},
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###.", "....."},
    {"####.", "#...#", "#...#", "####.", "#....", "#....", "#....", "....."},
    {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#", "....."},
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#", "....."},
    {".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###.", "....."},
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "....."},
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###.", "....."},
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#..", "....."},
    {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#", "....."},
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#", "....."},
    {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#..", "....."},
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####", "....."},  // Z
    {".....", ".....", ".###.", "....#", ".####", "#...#", ".####", "....."},  // a
    {"#....", "#....", "####.", "#...#", "#...#", "#...#", "####.", "....."},
    {".....", ".....", ".###.", "#....", "#....", "#....", ".###.", "....."},
    {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####", "....."},
    {".....", ".....", ".###.", "#...#", "#####", "#....", ".###.", "....."},
    {"..##.", ".#...", "####.", ".#...", ".#...", ".#...", ".#...", "....."},
    {".....", ".....", ".####", "#...#", "#...#", ".####", "....#", ".###."},
    {"#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#", "....."},
    {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###.", "....."},
    {"...#.", ".....", "..##.", "...#.", "...#.", "...#.", "#..#.", ".##.."},
    {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "....."},
    {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", "....."},
    {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#...#", "....."},
    {".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#", "....."},
    {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###.", "....."},
    {".....", ".....", "####.", "#...#", "#...#", "####.", "#....", "#...."},
    {".....", ".....", ".####", "#...#", "#...#", ".####", "....#", "....#"},
    {".....", ".....", "#.##.", "##..#", "#....", "#....", "#....", "....."},
    {".....", ".....", ".####", "#....", ".###.", "....#", "####.", "....."},
    {".#...", ".#...", "####.", ".#...", ".#...", ".#..#", "..##.", "....."},
    {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#", "....."},
    {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#..", "....."},
    {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#.", "....."},
    {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "....."},
    {".....", ".....", "#...#", "#...#", "#...#", ".####", "....#", ".###."},
    {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####", "....."},  // z
    {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#.", "....."},  // #
    {".....", ".....", "#####", ".....", "#####", ".....", ".....", "....."},  // =
    {".....", ".....", ".....", ".....", ".....", ".##..", ".##..", "....."},  // .
    {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#....", "....."},  // /
    {".....", ".....", ".....", ".....", ".....", ".##..", ".##..", ".#..."},  // ,
    {".....", ".##..", ".##..", ".....", ".....", ".##..", ".##..", "....."},  // :
    {".....", ".....", ".....", "#####", ".....", ".....", ".....", "....."},  // - _
    {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#.", "....."},  // (
    {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#...", "....."},  // )
}};

// Positions outside the glyph count as empty, which lets font_strip probe shifted coordinates
// without its own checks. The glyph index g is not checked and must be 0 to 70.
bool glyph_bit(int g, int x, int y) {
    if (x < 0 || x >= 5 || y < 0 || y >= GLYPH_ROWS) return false;
    return GLYPHS[static_cast<size_t>(g)][static_cast<size_t>(y)][static_cast<size_t>(x)] == '#';
}

// A font strip: each glyph one column in from its cell's left edge, a dark
// drop shadow one pixel down and right, colours per row from top to bottom.
Image font_strip(const std::array<Rgb, GLYPH_ROWS>& rows, Rgb shadow) {
    // 568x8 pixels, one 8-pixel cell per glyph.
    Image img(8 * GLYPH_COUNT, 8, TRANSPARENT);
    for (int g = 0; g < GLYPH_COUNT; ++g)
        for (int y = 0; y < GLYPH_ROWS; ++y)
            for (int x = 0; x < 8; ++x) {
                // The glyph is tested before its shadow, so a shadow cannot cover a stroke.
                // Strokes fill cell columns 1 to 5 and shadows 2 to 6, leaving columns 0 and 7
                // transparent between neighbours. The shadow of row 7 would fall below the cell
                // and is dropped.
                if (glyph_bit(g, x - 1, y))
                    img.set(8 * g + x, y, rows[static_cast<size_t>(y)]);
                else if (glyph_bit(g, x - 2, y - 1))
                    img.set(8 * g + x, y, shadow);
            }
    return img;
}

// The first colour spells out Rgb because std::array wraps an inner array: a bare brace there
// would be taken as the start of that array, not of one colour.
Image text_font() {
    return font_strip({Rgb{250, 248, 240}, {244, 242, 236}, {238, 236, 230}, {232, 230, 226},
                       {226, 224, 222}, {220, 218, 218}, {212, 212, 214}, {206, 206, 210}},
                      Rgb{24, 20, 36});
}

// Shares the cell layout of text_font, so a glyph has the same position in both strips; the rows
// run from pale gold to orange.
Image accent_font() {
    return font_strip({Rgb{255, 240, 160}, {255, 226, 128}, {255, 210, 96}, {252, 192, 72},
                       {248, 172, 56}, {240, 152, 48}, {232, 132, 40}, {224, 116, 36}},
                      Rgb{48, 20, 8});
}

// A quilted pattern of diamonds with soft light from the top left and dark
// seams; the 40x40 tile repeats seamlessly and divides 320x240.
Image background_tile() {
    // Both diagonals repeat every 20 pixels and the dither matrix every 4, so a side of 40 keeps
    // pattern and dither continuous across tile edges.
    constexpr int N = 40;
    Image img(N, N, TRANSPARENT);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const int u = (x + y) % 20;           // across the falling diagonals
            // x - y goes down to -39, and % would keep the minus sign. Adding 80, a multiple of
            // 20, makes it positive without shifting the pattern.
            const int v = (x - y + 2 * N) % 20;   // across the rising diagonals
            int light = 0;
            if (u == 0 || v == 0) {
                // Seams come out as 16, 18, 34, well above zero, so nothing is clamped.
                light = -10;
            } else {
                // Brighter near the upper edges of each diamond, darker near the lower.
                light = (10 - u) / 2 + (10 - v) / 4;
            }
            // Inside a diamond u and v run from 1 to 19, which gives a light of 6 down to -6. Blue
            // takes it twice and so ranges from 66 to 42. The factor 256 converts to the 8.8 fixed
            // point that dithered expects.
            img.set(x, y, dithered((26 + light) * 256, (28 + light) * 256, (54 + 2 * light) * 256, x, y));
        }
    return img;
}

// Window filling: a calm slate blue with a faint woven texture on which both
// fonts stand out; 32x24, seamless.
Image window_tile() {
    // Both sides are multiples of 4, the period of the weave and of the dither, so neither breaks
    // at a tile edge.
    constexpr int W = 32, H = 24;
    Image img(W, H, TRANSPARENT);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // A checkerboard of 2x2 blocks, every other one 3 levels brighter.
            const int weave = ((x / 2 + y / 2) % 2 == 0) ? 3 : 0;
            // One full sine wave across the width and one down the height: 32 * 32 and 24 * 1024 /
            // 24 both reach 1024, a whole circle. The 256 is a quarter turn, which starts the
            // vertical wave at its crest.
            const int grain = (isin(x * 32) + isin(y * 1024 / H + 256)) / 8192;  // -8..8, period divides the tile
            // Halving the grain leaves -3 to 3, so with the weave the level stays between -3 and
            // 6. At (8, 0) both waves peak on a bright block, giving 46, 56, 98.
            const int level = weave + grain / 2;
            img.set(x, y, dithered((40 + level) * 256, (50 + level) * 256, (92 + level) * 256, x, y));
        }
    return img;
}

// Scale2x (EPX) of a one-bit picture: doubles it and rounds off the diagonals.
std::vector<std::vector<bool>> scale2x(const std::vector<std::vector<bool>>& in) {
    // Width comes from the first row, so all rows must be equally long; an empty picture yields an
    // empty result.
    const int h = static_cast<int>(in.size()), w = h ? static_cast<int>(in[0].size()) : 0;
    // Pixels beyond the border read as clear, so strokes touching the edge are rounded like
    // others.
    auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && in[static_cast<size_t>(y)][static_cast<size_t>(x)]; };
    std::vector<std::vector<bool>> out(static_cast<size_t>(2 * h), std::vector<bool>(static_cast<size_t>(2 * w)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // a is above, b right, c left and d below the pixel p.
            const bool p = at(x, y), a = at(x, y - 1), b = at(x + 1, y), c = at(x - 1, y), d = at(x, y + 1);
            bool e0 = p, e1 = p, e2 = p, e3 = p;
            // Holds when exactly one vertical and one horizontal neighbour are set, that is, on a
            // diagonal edge. The quarter between the two set neighbours becomes set, the opposite
            // one clear, and the other two keep p. With a and b set around a clear pixel, just the
            // top right quarter e1 is filled. Straight edges and isolated pixels fail the test and
            // are simply doubled.
            if (a != d && c != b) {
                e0 = (c == a) ? c : p;
                e1 = (a == b) ? b : p;
                e2 = (c == d) ? c : p;
                e3 = (d == b) ? b : p;
            }
            out[static_cast<size_t>(2 * y)][static_cast<size_t>(2 * x)] = e0;
            out[static_cast<size_t>(2 * y)][static_cast<size_t>(2 * x + 1)] = e1;
            out[static_cast<size_t>(2 * y + 1)][static_cast<size_t>(2 * x)] = e2;
            out[static_cast<size_t>(2 * y + 1)][static_cast<size_t>(2 * x + 1)] = e3;
        }
    return out;
}

// Index into GLYPHS, for example 36 + 16 = 52 for 'q'. Signs return -1 as a space does, although
// the strips have glyphs for some of them.
int glyph_of(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
    if (c >= 'a' && c <= 'z') return 36 + (c - 'a');
    return -1;
}

// One-bit bitmap of a text in the font, 8 pixels per character.
std::vector<std::vector<bool>> text_bits(std::string_view text) {
    std::vector<std::vector<bool>> bits(GLYPH_ROWS, std::vector<bool>(8 * text.size()));
    for (size_t i = 0; i < text.size(); ++i) {
        const int g = glyph_of(text[i]);
        // The cell stays blank but keeps its 8 columns, so spaces separate words.
        if (g < 0) continue;
        // Strokes go to columns 1 to 5 of the cell, as in the font strips. Nine letters give a
        // bitmap of 72x8.
        for (int y = 0; y < GLYPH_ROWS; ++y)
            for (int x = 0; x < 5; ++x)
                if (glyph_bit(g, x, y)) bits[static_cast<size_t>(y)][8 * i + static_cast<size_t>(x) + 1] = true;
    }
    return bits;
}

void draw_small_text(Image& img, int x0, int y0, std::string_view text, Rgb colour, Rgb shadow) {
    const auto bits = text_bits(text);
    // The whole shadow is drawn one pixel down and right before any letter, so no shadow can
    // darken a neighbouring letter.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t y = 0; y < bits.size(); ++y)
            for (size_t x = 0; x < bits[y].size(); ++x)
                if (bits[y][x])
                    img.set(x0 + static_cast<int>(x) + (pass ? 0 : 1), y0 + static_cast<int>(y) + (pass ? 0 : 1),
                            pass ? colour : shadow);
}

// A filled disc with a soft rim blended over what is there.
void blend(Image& img, int x, int y, Rgb c, int alpha256) {
    // Mixes one pixel per call; the shape comes from the caller's loop. The bounds test is needed
    // because star arms, the moon's halo and heather can reach outside the picture.
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
    const Rgb o = img.get(x, y);
    // An alpha of 0 keeps the old colour and 256 replaces it. Going from 100 towards 200 at 90
    // gives 100 + 9000 / 256 = 135.
    auto mix = [alpha256](int a, int b) { return clamp_byte(a + (b - a) * alpha256 / 256); };
    img.set(x, y, Rgb{mix(o.r, c.r), mix(o.g, c.g), mix(o.b, c.b)});
}

// The moor's skyline: a sum of slow integer waves.
int ridge(int x, int base, int a1, int p1, int a2, int p2, int phase) {
    // The result is a row, so a larger base lies lower in the picture. Each wave repeats every p1
    // or p2 pixels, and the skyline stays within a1 + a2 of base: 206 with 10 and 4 gives rows 192
    // to 220.
    return base + (a1 * isin(x * 1024 / p1 + phase)) / 32767 + (a2 * isin(x * 1024 / p2 + 3 * phase)) / 32767;
}

// The quill planted in the heather: a feather leaning right, its two vanes
// widening from the bare quill and tapering to the tip, barbs slanting up
// towards the tip, one split in the vane, a little shading on its far side.
void draw_quill(Image& img) {
    constexpr int NIB_X = 46, NIB_Y = 228, TIP_X = 98, TIP_Y = 128;
    constexpr int DX = TIP_X - NIB_X, DY = TIP_Y - NIB_Y;
    // 52 * 52 + 100 * 100 = 12704, whose root is about 112.7. LEN has to be adjusted by hand when
    // the nib or the tip moves.
    constexpr int LEN2 = DX * DX + DY * DY;
    constexpr int LEN = 113;  // about sqrt(LEN2)
    // The box reaches beyond the shaft by more than the widest vane and the bow together; pixels
    // off the feather are skipped inside the loop.
    for (int y = TIP_Y - 20; y <= NIB_Y + 2; ++y)
        for (int x = NIB_X - 30; x <= TIP_X + 30; ++x) {
            const int px = x - NIB_X, py = y - NIB_Y;
            // Projection onto the shaft vector. The tip, 52 right and 100 up, gives 12704 * 256 /
            // 12704 = 256.
            const int along = (px * DX + py * DY) * 256 / LEN2;  // 0 at the nib, 256 at the tip
            if (along < 0 || along > 256) continue;
            // Signed distance from the shaft in 1/16 pixel, the shaft bowing a little.
            const int bow = 6 * isin(along * 2) / 32767;
            // The cross product divided by the length is the distance in pixels, here times 16.
            // Positive values lie to the left of the shaft on screen. Subtracting the bow, which
            // is zero at both ends and 6 pixels in the middle, bends the shaft and the vanes
            // measured from it alike.
            const int across = (px * DY - py * DX) * 16 / LEN - bow * 16;
            const int side = across < 0 ? -1 : 1;
            const int dist = across < 0 ? -across : across;
            // 10/16 of a pixel to either side. The shaft is settled first, so vane shading cannot
            // cover it; its colour goes from dark nib through tan quill to near white.
            if (dist <= 10) {
                const Rgb shaft = along < 70 ? Rgb{214, 196, 150} : Rgb{252, 248, 238};
                img.set(x, y, along < 6 ? Rgb{60, 44, 40} : shaft);
                continue;
            }
            // The lowest 70 of 256 parts stay bare quill.
            if (along < 70) continue;
            // Vane half-width in 1/16 pixel: the far side (right) a little narrower.
            const int t = (along - 70) * 512 / 186;
            // t runs from 0 to 512 over the vane, half a sine wave, so the width swells from
            // nothing to its peak at along 163 and shrinks again. The peaks are 170/16, about 10.6
            // pixels, and 220/16, about 13.8.
            int width = (side > 0 ? 170 : 220) * isin(t) / 32767;
            // An extra linear taper sharpens the tip: at along 243 the factor is 13/26, half the
            // sine width.
            if (along > 230) width = width * (256 - along) / 26;
            if (dist > width) continue;
            // Barbs: bands slanting towards the tip, a split in the lower vane.
            const int barb = (along * LEN / 16 * 16 + dist * 9 / 10) / 28;
            // Skipping these pixels lets the background show through the split, which begins 2.5
            // pixels from the shaft.
            if (side < 0 && along > 120 && along < 128 && dist > 40) continue;
            // A rim of 20/16 pixels along the outer edge is darkened, setting the feather off from
            // what lies behind.
            const int edge = width - dist < 20 ? 40 : 0;
            int shade = 238 - (barb % 3 == 0 ? 26 : 0) - edge - (side > 0 ? 22 : 0) - dist / 16;
            // Slightly less green and more blue than the base shade give a cool white. With all
            // deductions the shade stays at 137 or above.
            img.set(x, y, Rgb{clamp_byte(shade), clamp_byte(shade - 4), clamp_byte(shade + 12)});
        }
}

// The title picture: a moor under a night sky, a moon, a quill planted in the
// heather, and the name in large letters.
Image splash() {
    // Painted back to front, each step covering the ones before: sky, stars, moon, ridges,
    // heather, quill, title. Stars and heather draw from one random sequence, so changing the
    // number of draws for the stars also moves the heather.
    constexpr int W = 320, H = 240;
    Image img(W, H, TRANSPARENT);
    // Sky: deep blue at the top to a violet glow at the horizon.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Reaches 254 in the last row, so the sky runs from 6, 8, 30 at the top to 75, 43, 99
            // at the bottom, where the ridges later hide it.
            const int t = y * 256 / H;
            img.set(x, y, dithered((6 + 70 * t / 256) * 256, (8 + 36 * t / 256) * 256, (30 + 70 * t / 256) * 256, x, y));
        }
    // Stars, brighter and denser high up.
    Random random(0x51A5u);
    for (int i = 0; i < 170; ++i) {
        const int x = random.below(W), y = random.below(150);
        // Half the row number is taken off, so stars fade towards the horizon: a draw of 100 gives
        // 220 at the top but 170 in row 100.
        const int b = 120 + random.below(136) - y / 2;
        img.set(x, y, Rgb{clamp_byte(b), clamp_byte(b), clamp_byte(b + 20)});
        // A brightness above 220 requires y / 2 below 35, which confines these glinting stars to
        // the top 70 rows.
        if (b > 220 && y < 120) {
            blend(img, x - 1, y, Rgb{200, 200, 255}, 90);
            blend(img, x + 1, y, Rgb{200, 200, 255}, 90);
            blend(img, x, y - 1, Rgb{200, 200, 255}, 90);
            blend(img, x, y + 1, Rgb{200, 200, 255}, 90);
        }
    }
    // Moon with a halo.
    constexpr int MX = 262, MY = 46, MR = 17;
    // The halo's radius of 48 exceeds the moon's row of 46, so the box starts at row -2; blend
    // discards what lies outside.
    for (int y = MY - 48; y <= MY + 48; ++y)
        for (int x = MX - 48; x <= MX + 48; ++x) {
            // Squared distances are compared with squared radii, which avoids a root.
            const int d2 = (x - MX) * (x - MX) + (y - MY) * (y - MY);
            if (d2 <= MR * MR) {
                // A few darker seas.
                const int s1 = (x - MX + 5) * (x - MX + 5) + (y - MY + 4) * (y - MY + 4);
                // The two spots are centred at (-5, -4) and (6, 5) from the moon's centre and do
                // not overlap, so a pixel is darkened by 18, by 14 or not at all.
                const int s2 = (x - MX - 6) * (x - MX - 6) + (y - MY - 5) * (y - MY - 5);
                const int sea = (s1 < 30 ? 18 : 0) + (s2 < 18 ? 14 : 0);
                img.set(x, y, Rgb{clamp_byte(246 - sea), clamp_byte(238 - sea), clamp_byte(206 - sea)});
            } else if (d2 <= 48 * 48) {
                // Falls from about 70 at the moon's rim to 0 at radius 48.
                const int glow = 70 * (48 * 48 - d2) / (48 * 48 - MR * MR);
                // Squaring makes the halo fade faster outwards: a glow of 35 becomes an alpha of
                // 17.
                blend(img, x, y, Rgb{230, 220, 255}, glow * glow / 70);
            }
        }
    // Three ridges of moorland, far to near.
    struct Layer {
        // In the order of ridge's parameters after x; the two colours are the layer's vertical
        // gradient.
        int base, a1, p1, a2, p2, phase;
        Rgb top, bottom;
    };
    // Farthest first. Each layer is filled down to the bottom of the picture, so a nearer one must
    // come later to cover it.
    constexpr std::array<Layer, 3> layers{{
        {162, 9, 260, 4, 90, 100, Rgb{70, 52, 104}, Rgb{54, 40, 84}},
        {182, 12, 330, 5, 110, 400, Rgb{48, 34, 70}, Rgb{34, 24, 52}},
        {206, 10, 240, 4, 70, 700, Rgb{34, 22, 44}, Rgb{20, 14, 28}},
    }};
    for (const Layer& l : layers)
        for (int x = 0; x < W; ++x) {
            const int top = ridge(x, l.base, l.a1, l.p1, l.a2, l.p2, l.phase);
            for (int y = top; y < H; ++y) {
                // Starts at 0 on the skyline and stays below 256. The divisor is one more than the
                // number of rows: with top 206, the last row gives 33 * 256 / 35 = 241.
                const int t = (y - top) * 256 / (H - top + 1);
                img.set(x, y, dithered((l.top.r + (l.bottom.r - l.top.r) * t / 256) * 256,
                                       (l.top.g + (l.bottom.g - l.top.g) * t / 256) * 256,
                                       (l.top.b + (l.bottom.b - l.top.b) * t / 256) * 256, x, y));
            }
        }
    // Heather on the near ridge.
    for (int i = 0; i < 260; ++i) {
        const int x = random.below(W);
        // These numbers must match the third layer above, or the heather would leave its skyline.
        const int top = ridge(x, 206, 10, 240, 4, 70, 700);
        // H - top is at least 20 here, so below gets a positive bound. The result can reach row
        // 241, past the picture, where blend ignores it.
        const int y = top + 2 + random.below(H - top);
        // Two of three possible remainders choose the darker purple.
        const Rgb c = random.below(3) ? Rgb{120, 60, 130} : Rgb{170, 90, 160};
        blend(img, x, y, c, 150);
        // A fainter second pixel above makes each tuft two pixels high.
        blend(img, x, y - 1, c, 80);
    }
    // Drawn after the heather, so the quill stands in front of it.
    draw_quill(img);
    // Title: the font doubled twice with rounded diagonals, a dark outline and
    // a gold gradient.
    constexpr std::string_view TITLE = "quillmoor";
    // Two doublings turn the 72x8 bitmap into 288x32, smoothing the corners at each step.
    const auto big = scale2x(scale2x(text_bits(TITLE)));
    const int tw = static_cast<int>(big[0].size()), th = static_cast<int>(big.size());
    // Gives 18. The 2 balances the cell margins: enlarged four times, the blank columns are 4
    // pixels on the left of the name and 8 on the right.
    const int tx = (W - tw) / 2 + 2, ty = 64;
    // Clear outside the bitmap, so the outline and shadow tests below may probe past its edges.
    auto on = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < tw && y < th && big[static_cast<size_t>(y)][static_cast<size_t>(x)];
    };
    // The margin of 3 leaves room for the outline, which reaches 2 pixels, and for the shadow,
    // offset by 3.
    for (int y = -3; y < th + 3; ++y)
        for (int x = -3; x < tw + 3; ++x) {
            if (on(x, y)) {
                const int t = y * 256 / th;
                // A letter pixel with nothing diagonally up and left of it counts as such an edge.
                const int edge = on(x - 1, y - 1) ? 0 : 24;  // light catches the upper-left edges
                // Green falls from 236 to 120 and blue from 150 to 44 down the letter. In the top
                // row an edge makes green 260, which clamp_byte holds at 255.
                img.set(tx + x, ty + y,
                        dithered(clamp_byte(255) * 256, clamp_byte(236 - 120 * t / 256 + edge) * 256,
                                 clamp_byte(150 - 110 * t / 256 + edge) * 256, tx + x, ty + y));
            } else {
                bool near = false;
                // Looks for a letter pixel nearby. The limit of 5 admits offsets such as (2, 1)
                // but not (2, 2), which rounds the outline's corners; both loops stop at the first
                // hit.
                for (int dy = -2; dy <= 2 && !near; ++dy)
                    for (int dx = -2; dx <= 2 && !near; ++dx)
                        if (dx * dx + dy * dy <= 5 && on(x + dx, y + dy)) near = true;
                // The outline takes precedence, and the shadow darkens just the pixels beyond it,
                // letting the sky show through.
                if (near) img.set(tx + x, ty + y, Rgb{34, 14, 10});
                else if (on(x - 3, y - 3)) blend(img, tx + x, ty + y, Rgb{0, 0, 0}, 110);
            }
        }
    constexpr std::string_view SUBTITLE = "a 68000 home computer";
    // 21 characters take 168 pixels, so the line starts at column 76 and row 104. Keep to letters,
    // digits and spaces here, because text_bits leaves signs blank.
    draw_small_text(img, (W - 8 * static_cast<int>(SUBTITLE.size())) / 2, ty + th + 8, SUBTITLE,
                    Rgb{236, 230, 244}, Rgb{20, 12, 30});
    return img;
}

// Written to colors.txt byte for byte; the string_view ends before the terminating zero, so the
// file has none.
constexpr std::string_view DEFAULT_COLOURS =
    "menu_inv_color=0x20,0x20,0x40\n"
    "menu_win0_color=0x10,0x08,0x08\n"
    "menu_win1_color=0x20,0x10,0x10\n"
    "menu_barra0_color=0x30,0x20,0x20\n"
    "menu_barra1_color=0x50,0x40,0x40\n";

bool write_menu_images(const std::filesystem::path& data_dir, const std::filesystem::path&) {
    bool ok = write_bytes(data_dir / "text.bmp", encode_bmp24(text_font()));
    // The write stands to the left of && ok, so it is carried out even after an earlier failure,
    // while one failure still makes the result false.
    ok = write_bytes(data_dir / "text2.bmp", encode_bmp24(accent_font())) && ok;
    ok = write_bytes(data_dir / "background.bmp", encode_bmp24(background_tile())) && ok;
    ok = write_bytes(data_dir / "window.bmp", encode_bmp24(window_tile())) && ok;
    ok = write_bytes(data_dir / "splash.bmp", encode_bmp24(splash())) && ok;
    ok = write_bytes(data_dir / "colors.txt", std::vector<uint8_t>(DEFAULT_COLOURS.begin(), DEFAULT_COLOURS.end())) && ok;
    return ok;
}

}  // namespace

QM_ASSET_GROUP(menu_images, write_menu_images);

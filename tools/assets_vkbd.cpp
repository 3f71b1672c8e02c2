// The virtual keyboard's pictures: the keyboard itself (vkbd.bmp), its caps
// drawn exactly on the layout's rectangles, and one legend per key
// (key0.bmp to key93.bmp) shown beside it while the key is selected.
#include <string_view>

#include "../frontend/vkbd_layout.h"
#include "asset_image.h"

using namespace assets;

namespace {

// ---- a 5x7 font for the legends ----

constexpr int GLYPH_W = 5, GLYPH_H = 7;

// Each row is a string of exactly GLYPH_W characters, '#' for ink and '.' for none. draw_text
// reads all 5 by 7 positions without checking, so a short or absent row would be read out of
// bounds.
struct Glyph {
    char c;
    const char* rows[GLYPH_H];
};

// Arrows are the control codes 1-4: up, down, left, right.
constexpr char ARROW_UP = '\x01', ARROW_DOWN = '\x02', ARROW_LEFT = '\x03', ARROW_RIGHT = '\x04';

// Holds capitals, digits and the punctuation of the legends, but no small letters. A new legend
// needs its characters here, or they come out as gaps.
constexpr Glyph FONT[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
    {'[', {".###.", ".#...", ".#...", ".#...", ".#...", ".#...", ".###."}},
    {']', {".###.", "...#.", "...#.", "...#.", "...#.", "...#.", ".###."}},
    {'/', {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."}},
    {'\\', {".....", "#....", ".#...", "..#..", "...#.", "....#", "....."}},
    {'*', {".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", "....."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
    {'_', {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {';', {".....", ".##..", ".##..", ".....", ".##..", "..#..", ".#..."}},
    {'\'', {"..#..", "..#..", ".#...", ".....", ".....", ".....", "....."}},
    {ARROW_UP, {"..#..", ".###.", "#.#.#", "..#..", "..#..", "..#..", "..#.."}},
    {ARROW_DOWN, {"..#..", "..#..", "..#..", "..#..", "#.#.#", ".###.", "..#.."}},
    {ARROW_LEFT, {".....", "..#..", ".#...", "#####", ".#...", "..#..", "....."}},
    {ARROW_RIGHT, {".....", "..#..", "...#.", "#####", "...#.", "..#..", "....."}},
};

// Searches from the front, so the first of two entries for one character would win. The pointer
// refers to FONT itself and stays valid.
const Glyph* find_glyph(char c) {
    for (const Glyph& g : FONT)
        if (g.c == c) return &g;
    return nullptr;  // space, or a character the legends never use
}

// Width of text drawn at scale: glyphs scale x 5 wide, one scaled column apart.
int text_width(std::string_view text, int scale) {
    // Without this the formula below would give -scale for an empty text.
    if (text.empty()) return 0;
    // The last glyph has no gap after it, hence the subtraction: "F10" at scale 2 is 3 * 6 * 2 - 2
    // = 34 pixels wide.
    return static_cast<int>(text.size()) * (GLYPH_W + 1) * scale - scale;
}

// x and y are the top left corner. Each '#' becomes a square of scale by scale pixels and the rest
// is left untouched, so text lies over whatever was drawn before. A character without a glyph
// still advances x, which is how spaces work.
void draw_text(Image& img, int x, int y, std::string_view text, int scale, Rgb colour) {
    for (char c : text) {
        if (const Glyph* g = find_glyph(c))
            for (int row = 0; row < GLYPH_H; ++row)
                for (int col = 0; col < GLYPH_W; ++col)
                    if (g->rows[row][col] == '#') img.fill_rect(x + col * scale, y + row * scale, scale, scale, colour);
        x += (GLYPH_W + 1) * scale;
    }
}

// Nothing shortens a text that is too wide. The longest captions, such as "ST: KEYPAD ENTER", have
// 16 characters and take 95 pixels, which fits a legend 118 wide.
void draw_text_centred(Image& img, int centre_x, int y, std::string_view text, int scale, Rgb colour) {
    draw_text(img, centre_x - text_width(text, scale) / 2, y, text, scale, colour);
}

// ---- what each key says ----

struct KeyLegend {
    const char* label;    // printed on the cap
    const char* st_name;  // the key the machine receives
};

// Indexed by key number like vkbd_keys, so both tables must keep the same order; the numbers in
// is_dark_key, draw_cap_marks and key_legend count on it too. An entry left out at the end would
// hold null pointers, which the string_views made from them can't take. Labels "\x01" to "\x04"
// are the arrow glyphs of FONT.
constexpr std::array<KeyLegend, VKBD_KEY_COUNT> LEGENDS = {{
    {"F1", "F1"}, {"F2", "F2"}, {"F3", "F3"}, {"F4", "F4"}, {"F5", "F5"},
    {"F6", "F6"}, {"F7", "F7"}, {"F8", "F8"}, {"F9", "F9"}, {"F10", "F10"},
    {"ESC", "ESC"}, {"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}, {"5", "5"}, {"6", "6"},
    {"7", "7"}, {"8", "8"}, {"9", "9"}, {"0", "0"}, {"_", "SPACE"}, {"=", "SPACE"}, {"\\", "SPACE"},
    {"BACKSPACE", "BACKSPACE"}, {"HELP", "HELP"}, {"PAUSE", "SPACE"},
    {"(", "KEYPAD ("}, {")", "KEYPAD )"}, {"/", "KEYPAD /"}, {"*", "KEYPAD *"},
    {"TAB", "TAB"}, {"Q", "Q"}, {"W", "W"}, {"E", "E"}, {"R", "R"}, {"T", "T"}, {"Y", "Y"},
    {"U", "U"}, {"I", "I"}, {"O", "O"}, {"P", "P"}, {"[", "KEYPAD ("}, {"]", "KEYPAD )"},
    {"DELETE", "DELETE"}, {"INSERT", "INSERT"}, {"\x01", "CURSOR UP"}, {"HOME", "CLR HOME"},
    {"7", "KEYPAD 7"}, {"8", "KEYPAD 8"}, {"9", "KEYPAD 9"}, {"-", "KEYPAD -"},
    {"CAPS", "CAPS LOCK"}, {"A", "A"}, {"S", "S"}, {"D", "D"}, {"F", "F"}, {"G", "G"}, {"H", "H"},
    {"J", "J"}, {"K", "K"}, {"L", "L"}, {";", "SPACE"}, {":", "SPACE"}, {"RETURN", "RETURN"},
    {"'", "SPACE"}, {"\x03", "CURSOR LEFT"}, {"\x02", "CURSOR DOWN"}, {"\x04", "CURSOR RIGHT"},
    {"4", "KEYPAD 4"}, {"5", "KEYPAD 5"}, {"6", "KEYPAD 6"}, {"+", "KEYPAD +"},
    {"SHIFT", "RIGHT SHIFT"}, {"Z", "Z"}, {"X", "X"}, {"C", "C"}, {"V", "V"}, {"B", "B"}, {"N", "N"},
    {"M", "M"}, {",", ","}, {".", "."}, {":", "SPACE"}, {"SHIFT", "LEFT SHIFT"},
    {"1", "KEYPAD 1"}, {"2", "KEYPAD 2"}, {"3", "KEYPAD 3"}, {"ENTER", "KEYPAD ENTER"},
    {"CONTROL", "CONTROL"}, {"SPACE", "SPACE"}, {"CONTROL", "CONTROL"}, {"0", "KEYPAD 0"}, {".", "KEYPAD ."},
}};

// ---- the keyboard picture ----

// Every colour keeps a channel well above zero: the pictures have no colour key,
// and the cursor box (black, then white) must stand out on every cap.
constexpr Rgb CASE_COLOUR{206, 200, 186};
constexpr Rgb CASE_LIGHT{232, 228, 216};
constexpr Rgb CASE_SHADE{150, 144, 132};
constexpr Rgb CAP_EDGE{70, 72, 80};
constexpr Rgb CAP_FACE{176, 178, 184};
constexpr Rgb CAP_TOP{204, 206, 212};
// Face and top edge of the caps that is_dark_key picks; the rim is the same for both kinds.
constexpr Rgb DARK_FACE{116, 120, 132};
constexpr Rgb DARK_TOP{142, 146, 158};
constexpr Rgb MARK{52, 54, 62};
constexpr Rgb LED_GREEN{60, 220, 90};

// Picks the function, editing and modifier keys. A label of more than one character is enough for
// nearly all of them, the space bar included. The number ranges matter for the cursor keys, 46 and
// 66 to 68, whose labels are a single arrow character.
bool is_dark_key(int key) {
    const std::string_view label = LEGENDS[static_cast<size_t>(key)].label;
    return key <= 10 || label.size() > 1 || (key >= 24 && key <= 26) || (key >= 44 && key <= 47) ||
           (key >= 66 && key <= 68);
}

// A cap fills its rectangle: a dark rim, a face, a lighter top edge on the face.
void draw_cap(Image& img, const VkbdKey& k, bool dark) {
    // Painted from the outside in, each step covering part of the one before: a cap of 6 by 6
    // keeps a rim of one pixel and a face of 4 by 4.
    img.fill_rect(k.x, k.y, k.w, k.h, CAP_EDGE);
    img.fill_rect(k.x + 1, k.y + 1, k.w - 2, k.h - 2, dark ? DARK_FACE : CAP_FACE);
    // Repaints the first row of the face, so it has to come after it.
    img.fill_rect(k.x + 1, k.y + 1, k.w - 2, 1, dark ? DARK_TOP : CAP_TOP);
}

// Tiny marks on the caps whose meaning a shape tells: the cursor keys'
// triangles, the Return bend and the Shift arrows.
void draw_cap_marks(Image& img, int key) {
    const VkbdKey& k = vkbd_keys[static_cast<size_t>(key)];
    const int fx = k.x + 1, fy = k.y + 1;  // the 4x4 face of a small cap
    // The cases are key numbers, that is, positions in LEGENDS; they must change with it if keys
    // are added or moved.
    switch (key) {
        case 46:  // up
            // The triangles are two strokes, 2 and 4 pixels long, in the middle two rows or
            // columns of the face, with the short one on the side they point to.
            img.fill_rect(fx + 1, fy + 1, 2, 1, MARK), img.fill_rect(fx, fy + 2, 4, 1, MARK);
            break;
        case 67:  // down
            img.fill_rect(fx, fy + 1, 4, 1, MARK), img.fill_rect(fx + 1, fy + 2, 2, 1, MARK);
            break;
        case 66:  // left
            img.fill_rect(fx + 1, fy + 1, 1, 2, MARK), img.fill_rect(fx + 2, fy, 1, 4, MARK);
            break;
        case 68:  // right
            img.fill_rect(fx + 1, fy, 1, 4, MARK), img.fill_rect(fx + 2, fy + 1, 1, 2, MARK);
            break;
        case 64:  // Return: a bent arrow down the cap's right side
            // This stroke ends in the row of the next one, k.y + k.h - 4, so the two meet in a
            // corner at the lower right.
            img.fill_rect(k.x + k.w - 3, k.y + 2, 1, k.h - 5, MARK);
            img.fill_rect(k.x + 2, k.y + k.h - 4, k.w - 4, 1, MARK);
            // The two single pixels above and below the line, one step in from its left end, form
            // the arrow's head.
            img.set(k.x + 3, k.y + k.h - 5, MARK);
            img.set(k.x + 3, k.y + k.h - 3, MARK);
            break;
        case 73:
        case 84: {  // Shift: an up arrow
            // Left column of a stem two pixels wide: for a cap 12 wide it is k.x + 5, so the stem
            // covers columns 5 and 6, in the middle.
            const int cx = k.x + k.w / 2 - 1;
            img.fill_rect(cx, fy, 2, 1, MARK);
            img.fill_rect(cx - 1, fy + 1, 4, 1, MARK);
            img.fill_rect(cx, fy + 2, 2, 2, MARK);
            break;
        }
        default: break;
    }
}

// Later painting covers earlier, so the order counts: first the case, then its edges and fittings,
// then the caps, and the marks last.
Image keyboard_picture() {
    Image img(VKBD_IMAGE_WIDTH, VKBD_IMAGE_HEIGHT, CASE_COLOUR);
    // The case: a lit top and left edge, a shaded bottom and right edge.
    img.fill_rect(0, 0, VKBD_IMAGE_WIDTH, 1, CASE_LIGHT);
    img.fill_rect(0, 0, 1, VKBD_IMAGE_HEIGHT, CASE_LIGHT);
    // The shaded edges come after the lit ones and so own the two corners they share, top right
    // and bottom left.
    img.fill_rect(0, VKBD_IMAGE_HEIGHT - 1, VKBD_IMAGE_WIDTH, 1, CASE_SHADE);
    img.fill_rect(VKBD_IMAGE_WIDTH - 1, 0, 1, VKBD_IMAGE_HEIGHT, CASE_SHADE);
    // The free corner above the keypad: a grille and the power light.
    for (int x = 114; x < 150; x += 3) img.fill_rect(x, 3, 2, 6, CASE_SHADE);
    // Placed by fixed coordinates, like the grille, whose last bar ends at column 148. The caps
    // are drawn afterwards, so a key moved into this corner would cover both.
    img.fill_rect(153, 5, 3, 2, LED_GREEN);

    for (int key = 0; key < VKBD_KEY_COUNT; ++key)
        draw_cap(img, vkbd_keys[static_cast<size_t>(key)], is_dark_key(key));
    // A pass of its own, once all caps are there, so that no cap can paint over a neighbour's
    // marks.
    for (int key = 0; key < VKBD_KEY_COUNT; ++key) draw_cap_marks(img, key);
    return img;
}

// ---- the legends ----

constexpr int LEGEND_W = 118, LEGEND_H = 36;
constexpr Rgb PANEL{34, 38, 52};
constexpr Rgb PANEL_EDGE{120, 128, 156};
constexpr Rgb LEGEND_CAP_EDGE{24, 26, 32};
constexpr Rgb LEGEND_CAP_FACE{214, 214, 218};
constexpr Rgb LEGEND_CAP_LIP{150, 152, 160};
constexpr Rgb LEGEND_INK{28, 30, 40};
constexpr Rgb CAPTION_INK{236, 232, 200};
// For captions of keys that only stand in as a space; see types_space below.
constexpr Rgb CAPTION_SPACE{255, 170, 110};

// A cap with the key's label and, beneath, the key the machine receives.
Image key_legend(int key) {
    // key indexes the table unchecked and must be from 0 to VKBD_KEY_COUNT - 1.
    const KeyLegend& legend = LEGENDS[static_cast<size_t>(key)];
    Image img(LEGEND_W, LEGEND_H, PANEL);
    img.fill_rect(0, 0, LEGEND_W, 1, PANEL_EDGE);
    img.fill_rect(0, LEGEND_H - 1, LEGEND_W, 1, PANEL_EDGE);
    img.fill_rect(0, 0, 1, LEGEND_H, PANEL_EDGE);
    img.fill_rect(LEGEND_W - 1, 0, 1, LEGEND_H, PANEL_EDGE);

    // The cap, with rounded corners and a lower lip.
    constexpr int cap_x = 3, cap_y = 3, cap_w = LEGEND_W - 6, cap_h = 21;
    // Two overlapping rectangles, one narrower and one shorter, leave the four corner pixels in
    // the panel's colour, which rounds the cap.
    img.fill_rect(cap_x + 1, cap_y, cap_w - 2, cap_h, LEGEND_CAP_EDGE);
    img.fill_rect(cap_x, cap_y + 1, cap_w, cap_h - 2, LEGEND_CAP_EDGE);
    // The lip fills rows 4 to 22 and the face then covers rows 4 to 19, so three rows of lip stay
    // visible below it. The face is again two rectangles, for its own rounded corners.
    img.fill_rect(cap_x + 1, cap_y + 1, cap_w - 2, cap_h - 2, LEGEND_CAP_LIP);
    img.fill_rect(cap_x + 2, cap_y + 1, cap_w - 4, cap_h - 5, LEGEND_CAP_FACE);
    img.fill_rect(cap_x + 1, cap_y + 2, cap_w - 2, cap_h - 7, LEGEND_CAP_FACE);

    const std::string_view label = legend.label;
    // The face is 108 pixels wide at this point. "BACKSPACE" at scale 2 needs 9 * 12 - 2 = 106 and
    // still fits; a label of ten characters would need 118 and drop to scale 1.
    const int scale = text_width(label, 2) <= cap_w - 4 ? 2 : 1;
    // cap_h - 5 is the height of the face, 16. At scale 2 the letters are 14 high, so the label
    // starts at 4 + 1 + 1 = 6 and ends in row 19, the last of the face.
    const int label_y = cap_y + 1 + (cap_h - 5 - GLYPH_H * scale) / 2 + 1;
    draw_text_centred(img, LEGEND_W / 2, label_y, label, scale, LEGEND_INK);

    const std::string caption = std::string("ST: ") + legend.st_name;
    // True for keys such as PAUSE or ";" that reach the machine as a space although their cap says
    // otherwise; the caption's colour points this out. Key 90 is the space bar itself and keeps
    // the normal colour. The string_view makes this a comparison of text, not of pointers.
    const bool types_space = std::string_view(legend.st_name) == "SPACE" && key != 90;
    // The caption starts at row 27 and is 7 high, so it ends at row 33, clear of the border in row
    // 35.
    draw_text_centred(img, LEGEND_W / 2, cap_y + cap_h + 3, caption, 1, types_space ? CAPTION_SPACE : CAPTION_INK);
    return img;
}

// Returns true only if every picture was written. A failure doesn't stop the others: the call to
// write_bytes stands before && ok and so runs each time.
bool write_vkbd(const std::filesystem::path& data_dir, const std::filesystem::path&) {
    bool ok = write_bytes(data_dir / "vkbd.bmp", encode_bmp24(keyboard_picture()));
    // The file's number is the key's index, so reordering the tables changes which key a picture
    // belongs to.
    for (int key = 0; key < VKBD_KEY_COUNT; ++key)
        ok = write_bytes(data_dir / ("key" + std::to_string(key) + ".bmp"), encode_bmp24(key_legend(key))) && ok;
    return ok;
}

}  // namespace

QM_ASSET_GROUP(vkbd, write_vkbd);

// Drive-activity icons and the embedded window icon.
#include "asset_image.h"

using namespace assets;

namespace {

// Drive-activity icons: a floppy disk whose label carries a ring of eight
// lights around a hub; frames 0-7 chase a light round the ring while the
// disk's lamp blinks, frame 8 is the idle disk. Black is the colour key, so
// every other colour keeps at least one channel bright enough to stay non-zero
// in a 16-bit display format.
constexpr int DRIVE_ICON_SIZE = 20;
constexpr int DRIVE_ICON_FRAMES = 9;

Image drive_icon(int frame) {
    constexpr Rgb outline{20, 28, 80};
    constexpr Rgb body{52, 84, 176};
    constexpr Rgb body_light{96, 132, 220};
    constexpr Rgb shutter{188, 192, 204};
    constexpr Rgb shutter_shade{120, 124, 136};
    constexpr Rgb slot{60, 64, 76};
    constexpr Rgb label{240, 236, 222};
    constexpr Rgb hub{140, 140, 160};
    constexpr Rgb light_off{184, 184, 204};
    constexpr Rgb light_on{80, 255, 120};
    constexpr Rgb light_trail{48, 170, 80};
    constexpr Rgb lamp_on{255, 64, 48};
    constexpr Rgb lamp_dim{150, 40, 32};
    constexpr Rgb lamp_idle{90, 30, 30};

    Image img(DRIVE_ICON_SIZE, DRIVE_ICON_SIZE, TRANSPARENT);
    img.fill_rect(1, 1, 18, 18, outline);
    img.fill_rect(2, 2, 16, 16, body);
    img.fill_rect(2, 2, 1, 16, body_light);
    img.fill_rect(2, 2, 16, 1, body_light);
    // Chamfered top-right corner.
    img.set(18, 1, TRANSPARENT);
    img.set(17, 1, TRANSPARENT);
    img.set(18, 2, TRANSPARENT);
    img.set(16, 1, outline);
    img.set(17, 2, outline);
    img.set(18, 3, outline);

    img.fill_rect(6, 1, 8, 7, shutter);
    img.fill_rect(6, 7, 8, 1, shutter_shade);
    img.fill_rect(13, 1, 1, 7, shutter_shade);
    img.fill_rect(10, 2, 2, 5, slot);

    img.fill_rect(4, 10, 12, 8, label);
    img.fill_rect(9, 13, 2, 2, hub);
    // Ring of 2x2 lights round the hub, clockwise from the top.
    constexpr std::array<std::array<int, 2>, 8> ring{{{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};
    for (int i = 0; i < 8; ++i) {
        Rgb c = light_off;
        if (frame < 8 && i == frame) c = light_on;
        if (frame < 8 && i == (frame + 7) % 8) c = light_trail;
        img.fill_rect(9 + 2 * ring[static_cast<size_t>(i)][0], 13 + 2 * ring[static_cast<size_t>(i)][1], 2, 2, c);
    }

    Rgb lamp = frame >= 8 ? lamp_idle : (frame % 2 == 0 ? lamp_on : lamp_dim);
    img.fill_rect(3, 3, 2, 2, lamp);
    return img;
}

// Window icon: a white quill over a moor at night, under a pale moon.
Image window_icon() {
    constexpr int N = 32;
    Image img(N, N, TRANSPARENT);
    for (int y = 0; y < N; ++y) {
        Rgb sky{static_cast<uint8_t>(16 + y * 2), static_cast<uint8_t>(24 + y * 2), static_cast<uint8_t>(64 + y * 3)};
        for (int x = 0; x < N; ++x) img.set(x, y, sky);
    }
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            int dx = x - 24, dy = y - 7;
            if (dx * dx + dy * dy <= 18) img.set(x, y, Rgb{240, 230, 180});
        }
    for (int x = 0; x < N; ++x) {
        int back = 19 + (x - 8) * (x - 8) / 28;
        int front = 24 + (x - 25) * (x - 25) / 40;
        for (int y = back; y < N; ++y) img.set(x, y, Rgb{110, 60, 120});
        for (int y = front; y < N; ++y) img.set(x, y, Rgb{40, 90, 50});
    }

    // The quill runs from its nib at (7, 28) up to (24, 4). For a pixel, s is
    // its position along the shaft and p its signed distance from it, both
    // scaled by the shaft vector (length squared 17^2 + 24^2 = 865, length ~29.4).
    constexpr int x0 = 7, y0 = 28, dx = 17, dy = -24;
    constexpr int length2 = dx * dx + dy * dy;
    constexpr int length = 29;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            int rx = x - x0, ry = y - y0;
            int s = rx * dx + ry * dy;
            int p = rx * dy - ry * dx;
            if (s < 0 || s > length2) continue;
            int absp = p < 0 ? -p : p;
            // Vane half-width in pixels (scaled by length): none along the
            // lowest fifth, widest at two thirds, tapering to the tip.
            int half_width = 0;
            int fifth = length2 / 5, peak = length2 * 2 / 3;
            if (s > fifth && s <= peak) half_width = 4 * length * (s - fifth) / (peak - fifth);
            if (s > peak) half_width = 4 * length * (length2 - s) / (length2 - peak);
            if (absp * 2 <= length) {
                img.set(x, y, s < fifth / 2 ? Rgb{40, 40, 56} : Rgb{255, 255, 255});
            } else if (absp <= half_width) {
                img.set(x, y, p > 0 ? Rgb{232, 232, 244} : Rgb{196, 202, 222});
            }
        }
    return img;
}


bool write_drive_icons(const std::filesystem::path& data_dir, const std::filesystem::path& generated_dir) {
    bool ok = true;
    for (int n = 0; n < DRIVE_ICON_FRAMES; ++n)
        ok = write_bytes(data_dir / ("disk" + std::to_string(n) + ".bmp"), encode_bmp24(drive_icon(n))) && ok;

    std::vector<uint8_t> icon = encode_bmp24(window_icon());
    if (icon.size() != 3126) {
        std::fprintf(stderr, "asset_generator: window icon is %zu bytes, not 3126\n", icon.size());
        return false;
    }
    return write_bytes(generated_dir / "window_icon.h", byte_array_header("window_icon_bmp_image", icon)) && ok;
}

}  // namespace

QM_ASSET_GROUP(drive_icons, write_drive_icons);

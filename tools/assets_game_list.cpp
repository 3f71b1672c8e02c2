// The game-name list, data/stgames23.gz: invented titles keyed by the CRC-32
// of their own main title, one line each, "key:Name" or "key:Name; Other name".
#include <zlib.h>

#include <cstring>

#include "asset_image.h"

using namespace assets;

namespace {

// Each entry is one line; a '|' separates further names of the same disk.
constexpr const char* GAME_LIST[] = {
    "Amber Lantern",
    "Brass Heron|Brass Heron (Tournament Disk)",
    "Cinder Orchard",
    "Dusk Over Quillmoor|Dusk Over Quillmoor (Disk 1 of 2)|Dusk Over Quillmoor (Disk 2 of 2)",
    "Echo Valley Rally",
    "Fernlight Caverns",
    "Glass Tortoise",
    "Harbour of Twelve Bells",
    "Iron Kestrel",
    "Juniper Run",
    "Kettle Drum Kingdom",
    "Lantern Moth",
    "Marble Sorcerer|Marble Sorcerer II",
    "Nettle and Thorn",
    "Orbit of Pebbles",
    "Pale Rook",
    "Quiet Meridian",
    "Rustwood Raiders",
    "Saltmarsh Pinball",
    "Tin Soldier Tactics",
    "Umber Lighthouse",
    "Velvet Drone",
    "Willow Knot Puzzle",
    "Xylograph",
    "Yarrow Dungeon|Yarrow Dungeon Construction Kit",
    "Zephyr Courier",
    "Copper Tide",
    "Hollow Beacon",
    "Moss Golem",
    "Starling Derby",
};

uint32_t title_key(const char* title) {
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(title), static_cast<uInt>(std::strlen(title))));
}

// The lines, LF only, keys lower-case hexadecimal without leading zeros.
std::string game_list_text(std::vector<std::string>& keys) {
    std::string text;
    for (const char* entry : GAME_LIST) {
        std::string names = entry;
        const std::string title = names.substr(0, names.find('|'));
        char key[16];
        std::snprintf(key, sizeof key, "%x", title_key(title.c_str()));
        keys.push_back(key);
        for (size_t bar; (bar = names.find('|')) != std::string::npos;) names.replace(bar, 1, "; ");
        text += std::string(key) + ":" + names + "\n";
    }
    return text;
}

// Lookups search the text for the key anywhere, so each key must first occur
// at the start of its own line and be no part of another key.
bool keys_are_unambiguous(const std::string& text, const std::vector<std::string>& keys) {
    size_t line_start = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (text.find(keys[i]) != line_start) return false;
        for (size_t j = 0; j < keys.size(); ++j)
            if (i != j && keys[j].find(keys[i]) != std::string::npos) return false;
        line_start = text.find('\n', line_start) + 1;
    }
    return true;
}

// A gzip member with zlib's default header: no name, no time stamp, so the
// bytes depend on the text alone.
bool gzip(const std::string& text, std::vector<uint8_t>& out) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out.resize(deflateBound(&z, static_cast<uLong>(text.size())) + 32);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return result == Z_STREAM_END;
}

bool write_game_list(const std::filesystem::path& data_dir, const std::filesystem::path&) {
    std::vector<std::string> keys;
    const std::string text = game_list_text(keys);
    if (!keys_are_unambiguous(text, keys)) {
        std::fprintf(stderr, "asset_generator: a game-list key is ambiguous\n");
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!gzip(text, bytes)) {
        std::fprintf(stderr, "asset_generator: cannot compress the game list\n");
        return false;
    }
    return write_bytes(data_dir / "stgames23.gz", bytes);
}

}  // namespace

QM_ASSET_GROUP(game_list, write_game_list);

// Fixture files of the game-name list and the per-folder cache.
#pragma once
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/game_db.h"
#include "harness.h"

// A gzip file holding text.
inline bool write_gzip(const std::string& path, const std::string& text) {
    gzFile gz = gzopen(path.c_str(), "wb");
    if (!gz) return false;
    const bool ok = gzwrite(gz, text.data(), static_cast<unsigned>(text.size())) == static_cast<int>(text.size());
    return gzclose(gz) == Z_OK && ok;
}

// One 136-byte record of stcache3.txt.
inline std::vector<uint8_t> cache_record(const std::string& name, uint32_t crc) {
    std::vector<uint8_t> r(CACHE_RECORD_SIZE, 0);
    std::memcpy(r.data(), name.data(), std::min(name.size(), CACHE_NAME_FIELD));
    std::memcpy(r.data() + CACHE_NAME_FIELD, &crc, sizeof crc);
    return r;
}

inline void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// A start-up folder whose data/ holds only the list under test.
struct GameList : FrontendFolder {
    GameList() : FrontendFolder(false) {
        harness::reset();
        std::filesystem::create_directory(path + "/data");
    }
    ~GameList() {
        // Leave no list loaded for the tests that follow.
        std::error_code ec;
        std::filesystem::remove(data("stgames23.gz"), ec);
        load_game_db();
    }
    void load(const std::string& text) {
        ASSERT_TRUE(write_gzip(data("stgames23.gz"), text));
        ASSERT_EQ(load_game_db(), 1);
    }
};


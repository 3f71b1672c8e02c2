// The generated menu assets: sizes, fonts, sounds, music, and a generator that
// writes the same bytes every time.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/startup.h"
#include "harness.h"

namespace {

// Checks the menu's pictures, sounds, music and colour file as they lie in the data directory,
// then checks that the generator reproduces them. The picture tests load through SDL, while the
// sound and music tests also parse the raw bytes, so the header fields are checked apart from what
// the mixer accepts. Tests that use the mixer open and close the audio device themselves. The last
// test runs the generator twice into temporary directories and compares both outputs with each
// other and with the data directory.
std::string data_file(const std::string& name) { return std::string(QM_DATA_DIR) + "/" + name; }

class MenuAssets : public ::testing::Test {
protected:
    void SetUp() override {
        harness::reset();
        // SDL_DisplayFormat converts to the format of the current screen, so a video mode has to
        // be set before load_keyed_font is used.
        harness::ensure_screen();
        harness::release_front_end();
    }
};

TEST_F(MenuAssets, PicturesLoadAtTheirSizes) {
    struct Case {
        const char* name;
        int w, h;
    };
    // The font strips hold 71 glyphs of 8 pixels side by side: 71 * 8 = 568.
    for (const Case& c : std::vector<Case>{{"text.bmp", 568, 8}, {"text2.bmp", 568, 8}, {"window.bmp", 32, 24},
                                           {"splash.bmp", 320, 240}}) {
        SDL_Surface* s = SDL_LoadBMP(data_file(c.name).c_str());
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->w, c.w) << c.name;
        EXPECT_EQ(s->h, c.h) << c.name;
        SDL_FreeSurface(s);
    }
    SDL_Surface* tile = SDL_LoadBMP(data_file("background.bmp").c_str());
    ASSERT_NE(tile, nullptr);
    // The tile has to divide the 320 by 240 screen evenly, so that whole tiles cover it without a
    // cut edge.
    EXPECT_EQ(320 % tile->w, 0);
    EXPECT_EQ(240 % tile->h, 0);
    SDL_FreeSurface(tile);
}

// Converted as the start-up converts them, with black as the key.
SDL_Surface* load_keyed_font(const char* name) {
    SDL_Surface* loaded = SDL_LoadBMP(data_file(name).c_str());
    if (!loaded) return nullptr;
    SDL_Surface* font = SDL_DisplayFormat(loaded);
    SDL_FreeSurface(loaded);
    // The key is mapped through the converted font's own format, as colour keys are raw pixel
    // values. The caller owns the returned surface, and gets null if loading or conversion failed.
    if (font) SDL_SetColorKey(font, SDL_SRCCOLORKEY, SDL_MapRGB(font->format, 0, 0, 0));
    return font;
}

TEST_F(MenuAssets, EveryGlyphCellHasOpaquePixels) {
    for (const char* name : {"text.bmp", "text2.bmp"}) {
        SDL_Surface* font = load_keyed_font(name);
        ASSERT_NE(font, nullptr) << name;
        // A raw pixel value in the font's format, so it can be compared directly with what
        // harness::pixel returns.
        const uint32_t key = font->format->colorkey;
        for (int g = 0; g < 71; ++g) {
            int opaque = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) opaque += harness::pixel(font, 8 * g + x, y) != key;
            EXPECT_GT(opaque, 0) << name << " glyph " << g;
        }
        SDL_FreeSurface(font);
    }
}

// Perceived brightness, 0..255.
int luma(const std::array<uint8_t, 3>& c) { return (299 * c[0] + 587 * c[1] + 114 * c[2]) / 1000; }

// Takes the worst case on both sides: the brightest pixel of the tile against the dimmest pixel of
// the glyph bodies. If the tile peaked at 30, each body pixel would need a brightness of at least
// 111.
TEST_F(MenuAssets, BothFontsStandOutOnTheWindowTile) {
    SDL_Surface* loaded = SDL_LoadBMP(data_file("window.bmp").c_str());
    ASSERT_NE(loaded, nullptr);
    int brightest_tile = 0;
    for (int y = 0; y < loaded->h; ++y)
        for (int x = 0; x < loaded->w; ++x) brightest_tile = std::max(brightest_tile, luma(harness::rgb(loaded, x, y)));
    SDL_FreeSurface(loaded);
    for (const char* name : {"text.bmp", "text2.bmp"}) {
        SDL_Surface* font = SDL_LoadBMP(data_file(name).c_str());
        ASSERT_NE(font, nullptr);
        // The glyph bodies (the brighter of a glyph's colours) against the tile.
        int dimmest_body = 255;
        // The bottom row of each cell is left out of the measurement.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < font->w; ++x) {
                const int l = luma(harness::rgb(font, x, y));
                // Only pixels brighter than 100 count as glyph body; the background and the darker
                // glyph colours would otherwise pull the minimum down.
                if (l > 100) dimmest_body = std::min(dimmest_body, l);
            }
        EXPECT_GT(dimmest_body - brightest_tile, 80) << name;
        SDL_FreeSurface(font);
    }
}

struct WavFormat {
    uint16_t format, channels, bits;
    uint32_t rate, data_bytes;
};

// Reads the fields at the fixed offsets of a plain 44-byte WAV header, where the data chunk
// directly follows a 16-byte format chunk. A shorter file gives all zeros, which fails the
// caller's format check.
WavFormat read_wav_format(const std::string& path) {
    const std::vector<uint8_t> b = read_file(path);
    // WAV numbers are little-endian: bytes 0x22 0x56 give 0x5622, which is 22050.
    auto u16 = [&b](size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | u16(at + 2) << 16); };
    if (b.size() < 44) return {};
    // Follows the field order of WavFormat, not of the file, so the bits at offset 34 come before
    // the rate at 24.
    return {u16(20), u16(22), u16(34), u32(24), u32(40)};
}

TEST_F(MenuAssets, SoundsAreShortMonoPcmThatTheMixerLoads) {
    // The device must be open before chunks are loaded, because the mixer converts them to its
    // output format.
    ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 256), 0);
    for (const char* name : {"click.wav", "file.wav", "main.wav", "wait.wav", "goodbye.wav", "save.wav", "error.wav"}) {
        const WavFormat f = read_wav_format(data_file(name));
        EXPECT_EQ(f.format, 1) << name;
        EXPECT_EQ(f.channels, 1) << name;
        EXPECT_EQ(f.bits, 16) << name;
        EXPECT_EQ(f.rate, 22050u) << name;
        // Two bytes make one mono sample, so 4410 bytes are 2205 samples, or 100 ms. Multiplying
        // before dividing keeps the fraction of a second.
        const uint32_t ms = f.data_bytes / 2 * 1000 / 22050;
        EXPECT_GT(ms, 10u) << name;
        EXPECT_LT(ms, std::string(name) == "goodbye.wav" ? 450u : 500u) << name;
        // The final 1 makes the mixer close the file handle after loading.
        Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromFile(data_file(name).c_str(), "rb"), 1);
        ASSERT_NE(chunk, nullptr) << name << ": " << Mix_GetError();
        EXPECT_GT(chunk->alen, 0u);
        Mix_FreeChunk(chunk);
    }
    Mix_CloseAudio();
}

TEST_F(MenuAssets, MusicIsAFourChannelModuleThatPlays) {
    const std::vector<uint8_t> mod = read_file(data_file("music.mod"));
    // The module header is 1084 bytes: 20 of title, 31 sample headers of 30, two single bytes, 128
    // order entries and the 4-byte tag. Checking the size first keeps the fixed offsets below in
    // range.
    ASSERT_GT(mod.size(), 1084u);
    EXPECT_EQ(std::string(mod.begin() + 1080, mod.begin() + 1084), "M.K.");
    const int song_length = mod[950];
    ASSERT_GT(song_length, 0);
    int patterns = 0;
    // The format stores no pattern count; it is the highest number in the order table plus one, so
    // orders 0, 1, 2, 1 mean three patterns.
    for (int i = 0; i < 128; ++i) patterns = std::max(patterns, mod[952 + static_cast<size_t>(i)] + 1);
    size_t samples = 0;
    for (int s = 0; s < 31; ++s) {
        // The length field sits 22 bytes into each sample header, so the first is at offset 42. It
        // is big-endian and counts 16-bit words, hence the doubling.
        const size_t at = 20 + 30 * static_cast<size_t>(s) + 22;
        samples += 2 * static_cast<size_t>(mod[at] << 8 | mod[at + 1]);
    }
    // A pattern takes 64 rows of 4 channels at 4 bytes, which is 1024. Header, patterns and
    // samples must account for the whole file, with nothing missing or trailing.
    EXPECT_EQ(mod.size(), 1084u + 1024u * static_cast<size_t>(patterns) + samples);

    ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 256), 0);
    Mix_Music* music = Mix_LoadMUS(data_file("music.mod").c_str());
    ASSERT_NE(music, nullptr) << Mix_GetError();
    // Looping without end, so the music cannot run out before the next check.
    EXPECT_EQ(Mix_PlayMusic(music, -1), 0);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    Mix_HaltMusic();
    Mix_FreeMusic(music);
    Mix_CloseAudio();
}

// An exact comparison, so the order of the lines, the hex spelling and the final newline all
// count.
TEST_F(MenuAssets, DefaultColourFileMatchesTheDefaults) {
    const std::vector<uint8_t> text = read_file(data_file("colors.txt"));
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "menu_inv_color=0x20,0x20,0x40\nmenu_win0_color=0x10,0x08,0x08\nmenu_win1_color=0x20,0x10,0x10\n"
              "menu_barra0_color=0x30,0x20,0x20\nmenu_barra1_color=0x50,0x40,0x40\n");
}

TEST_F(MenuAssets, GeneratorWritesTheSameBytesEveryTime) {
    TempDir first, second;
    for (const TempDir* dir : {&first, &second}) {
        // The paths are quoted in case they contain spaces. The generator takes the data directory
        // and a second directory for its other output, which is not compared here.
        const std::string command = std::string("\"") + QM_ASSET_GENERATOR + "\" \"" + dir->path + "/data\" \"" +
                                    dir->path + "/generated\" > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(first.path + "/data")) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(read_file(first.path + "/data/" + name), read_file(second.path + "/data/" + name)) << name;
        // Also catches a data directory that no longer matches what the generator writes.
        EXPECT_EQ(read_file(first.path + "/data/" + name), read_file(data_file(name))) << name;
        ++compared;
    }
    // Keeps the loop from passing on an empty or half-filled directory; the tests above already
    // name fourteen files.
    EXPECT_GE(compared, 15);
}

}  // namespace

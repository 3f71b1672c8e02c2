// Front-end start-up: colours, menu images, the splash, the menu sounds.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/sound.h"
#include "frontend/main_menu.h"
#include "frontend/menu_kit.h"
#include "frontend/startup.h"
#include "harness.h"

namespace {

// Checks how the front end comes up: its colours and images, the splash and fades, the sounds and
// music, and the SDL set-up. A test may remove or rewrite files in its FrontendFolder before
// start_front_end, harness::start_menus or a single loader reads them. Input comes from scripted
// passes, progress is measured in fake milliseconds and delay counts, and the outcome is read from
// surfaces, colour globals and SDL_mixer. SetUp and TearDown release the front end, so a test that
// needs back_buffer or menu_sounds has to start the menus first.
struct Colour {
    uint8_t r, g, b;
};

// Hands the characters on as bytes and adds no line end, so "\r\n" and non-text bytes arrive as
// the case spells them.
void write_text(const std::string& path, const std::string& text) { write_file(path, {text.begin(), text.end()}); }

class Startup : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, and with it a new folder object, so tests
    // delete or replace data files without putting them back at the end.
    FrontendFolder folder;

    void SetUp() override {
        harness::reset();
        harness::ensure_screen();
        harness::release_front_end();
        menu_quit_requested = 0;
        background_x = -321;
        background_y = -241;
        background_animate = 1;
    }
    void TearDown() override {
        harness::release_front_end();
        menu_quit_requested = 0;
    }

    // Dereferences back_buffer, so harness::start_menus must have run. The colour globals hold
    // pixel values of a surface format, not red, green and blue, which is why expected colours are
    // converted before comparing.
    uint32_t map(const Colour& c) { return SDL_MapRGB(back_buffer->format, c.r, c.g, c.b); }
    void remove_data(const char* name) { std::filesystem::remove(folder.data(name)); }
};

// In the order of the lines in colors.txt: inv, win0, win1, barra0 and barra1, which become the
// highlight, window shadow, window frame, bar frame and bar fill colours.
constexpr Colour DEFAULTS[5] = {{32, 32, 64}, {16, 8, 8}, {32, 16, 16}, {48, 32, 32}, {80, 64, 64}};

TEST_F(Startup, ColoursFromTheFileOrTheirDefaults) {
    harness::start_menus();
    struct Case {
        const char* name;
        const char* text;  // null: no colors.txt
        std::array<Colour, 5> expected;
    };
    // A number keeps its low byte, so 0x1FF gives 255. A line counts only in its place: with win0
    // first and inv second, both well formed, both colours stay at their defaults. In the bad-line
    // case the decimal 12,3,4 is refused, yet the third line is still read despite its "\r"; the
    // lines after the blank one leave the last two colours at their defaults.
    const std::vector<Case> cases{
        {"missing", nullptr, {DEFAULTS[0], DEFAULTS[1], DEFAULTS[2], DEFAULTS[3], DEFAULTS[4]}},
        {"all five",
         "menu_inv_color=0x01,0x02,0x03\nmenu_win0_color=0x04,0x05,0x06\nmenu_win1_color=0x07,0x08,0x09\n"
         "menu_barra0_color=0x0a,0x0B,0x0c\nmenu_barra1_color=0xf0,0xE0,0xd0\n",
         {Colour{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {240, 224, 208}}},
        {"first line only, low byte of a long number",
         "menu_inv_color=0xff,0x00,0x1FF\n",
         {Colour{255, 0, 255}, DEFAULTS[1], DEFAULTS[2], DEFAULTS[3], DEFAULTS[4]}},
        {"a bad line keeps its default and the rest still read",
         "menu_inv_color=0xff,0x00,0x10\nmenu_win0_color=12,3,4\nmenu_win1_color=0x40,0x41,0x42\r\n\n"
         "menu_barra0_color=0x50,0x51\nmenu_barra1_color=0x60,0x61,0x62 trailing\n",
         {Colour{255, 0, 16}, DEFAULTS[1], {64, 65, 66}, DEFAULTS[3], DEFAULTS[4]}},
        {"lines out of order",
         "menu_win0_color=0x01,0x01,0x01\nmenu_inv_color=0x02,0x02,0x02\n",
         {DEFAULTS[0], DEFAULTS[1], DEFAULTS[2], DEFAULTS[3], DEFAULTS[4]}},
        {"empty file", "", {DEFAULTS[0], DEFAULTS[1], DEFAULTS[2], DEFAULTS[3], DEFAULTS[4]}},
        {"binary junk", "\x01\x02\xff\xfe\n\n\x7f",
         {DEFAULTS[0], DEFAULTS[1], DEFAULTS[2], DEFAULTS[3], DEFAULTS[4]}},
    };
    for (const Case& c : cases) {
        remove_data("colors.txt");
        if (c.text) write_text(folder.data("colors.txt"), c.text);
        // A marker value, so a colour that the loader fails to set shows up even where the default
        // is expected.
        highlight_colour = window_shadow_colour = window_frame_colour = bar_frame_colour = bar_fill_colour = 12345;
        load_menu_colours();
        const uint32_t got[5] = {highlight_colour, window_shadow_colour, window_frame_colour, bar_frame_colour,
                                 bar_fill_colour};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], map(c.expected[static_cast<size_t>(i)])) << c.name << ", colour " << i;
        // The loader must also fill the two base copies, whether the colour came from the file or
        // is a default.
        EXPECT_EQ(window_shadow_base, window_shadow_colour) << c.name;
        EXPECT_EQ(window_frame_base, window_frame_colour) << c.name;
    }
}

TEST_F(Startup, ColourFileThatIsAFolderGivesTheDefaults) {
    harness::start_menus();
    remove_data("colors.txt");
    // On Linux a folder can often be opened for reading and fail only at the first read, so this
    // takes another path than a missing file.
    std::filesystem::create_directory(folder.data("colors.txt"));
    load_menu_colours();
    EXPECT_EQ(highlight_colour, map(DEFAULTS[0]));
    EXPECT_EQ(bar_fill_colour, map(DEFAULTS[4]));
}

TEST_F(Startup, MissingMenuImagesEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* file;
        int code;
    };
    struct Kind {
        const char* name;
        const char* reason;  // on standard error
    };
    // An exit status keeps only the low eight bits, so -1, -3 and -4 are seen by the parent as
    // 255, 253 and 252. That is what the & 0xFF below allows for.
    for (const Case& c : std::vector<Case>{{"text.bmp", -1}, {"text2.bmp", -1}, {"background.bmp", -3}, {"window.bmp", -4}}) {
        // The first letter of the name selects what replaces the image: nothing, a text file or a
        // pipe. Opening a pipe that has no writer would block, so it has to be refused by its
        // type. Junk has an empty reason, which leaves just the file name and colon to match.
        for (const Kind& kind : {Kind{"missing", "No such file or directory"}, Kind{"junk", ""},
                                 Kind{"pipe", "not a regular file"}}) {
            // One image is broken at a time while the others stay good, so the exit code can be
            // tied to that file.
            const std::string saved = folder.data(c.file) + ".saved";
            std::filesystem::rename(folder.data(c.file), saved);
            if (kind.name[0] == 'j') write_text(folder.data(c.file), "not a picture");
            if (kind.name[0] == 'p') make_fifo(folder.data(c.file));
            EXPECT_EXIT(start_front_end(1), ::testing::ExitedWithCode(c.code & 0xFF),
                        std::string(c.file) + ": " + kind.reason)
                << c.file << ", " << kind.name;
            // Clears away the junk file or pipe before the real image returns; in the missing case
            // there is nothing to remove, which is not an error.
            std::filesystem::remove(folder.data(c.file));
            std::filesystem::rename(saved, folder.data(c.file));
        }
    }
}

// Fake milliseconds of the parts of a full start-up.
constexpr uint64_t FRAME_MS = 30;
// Fade-in, hold and fade-out: 960 + 4500 + 480 = 5940 ms. With the 960 ms background fade, an
// undisturbed start-up takes 6900.
constexpr uint64_t SPLASH_MS = 32 * FRAME_MS + 225 * 20 + 16 * FRAME_MS;
constexpr uint64_t BACKGROUND_FADE_MS = 32 * FRAME_MS;

TEST_F(Startup, KeyPressSkipsTheRestOfTheSplash) {
    struct Case {
        const char* name;
        std::vector<harness::Pass> passes;  // the first is drained before the splash
        uint64_t ms;
        bool quit = false;  // kept for the screen after the start-up
    };
    const SDL_Event down = harness::key_down(SDLK_RETURN), up = harness::key_up(SDLK_RETURN);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // One drained pass, 32 fade-in frames and one step of the hold pass without input, so the
    // event added next falls in the second step: 960 + 2 * 20 = 1000 ms.
    std::vector<harness::Pass> during_hold(1 + 32 + 1);
    std::vector<harness::Pass> during_hold_quit = during_hold;
    during_hold.push_back({down});
    during_hold_quit.push_back({harness::quit_event()});
    // The drained pass, the fade-in and the whole hold are empty here, as is the first fade-out
    // frame added below. The press then comes in the second: 960 + 4500 + 60 = 5520 ms.
    std::vector<harness::Pass> during_fade_out(1 + 32 + 225);
    during_fade_out.push_back({});
    during_fade_out.push_back({down});
    // A skip also drops the background fade, so a press in the first frame costs 30 ms in all. The
    // last key event of a pass decides: press then release does not skip, release then press does.
    // A quit request counts whatever follows it, and even when it is drained, while a drained key
    // press is lost. A first pass with events in it adds 5 ms.
    const std::vector<Case> cases{
        {"no events", {}, SPLASH_MS + BACKGROUND_FADE_MS},
        {"press in the first frame", {{}, {down}}, FRAME_MS},
        {"press then release", {{}, {down, up}}, SPLASH_MS + BACKGROUND_FADE_MS},
        {"release then press", {{}, {up, down}}, FRAME_MS},
        {"quit request", {{}, {harness::quit_event()}}, FRAME_MS, true},
        {"quit request, then a release", {{}, {harness::quit_event(), up}}, FRAME_MS, true},
        {"quit request, then a pointer move", {{}, {harness::quit_event(), motion}}, FRAME_MS, true},
        {"quit request during the hold", during_hold_quit, 32 * FRAME_MS + 2 * 20, true},
        {"quit request before the splash", {{harness::quit_event()}, {}}, 5, true},
        {"joystick button", {{}, {harness::joy_down(0)}}, SPLASH_MS + BACKGROUND_FADE_MS},
        {"press before the splash is drained", {{down}, {}}, 5 + SPLASH_MS + BACKGROUND_FADE_MS},
        {"press in the third frame", {{}, {}, {up}, {down}}, 3 * FRAME_MS},
        {"press during the hold", during_hold, 32 * FRAME_MS + 2 * 20},
        {"press during the fade-out", during_fade_out, 32 * FRAME_MS + 225 * 20 + 2 * FRAME_MS},
    };
    for (const Case& c : cases) {
        // Each case needs a start-up from nothing, and menu_quit_requested has to be cleared
        // because the cases with a quit request set it.
        harness::release_front_end();
        harness::reset();
        menu_quit_requested = 0;
        harness::script(c.passes);
        start_front_end(1);
        EXPECT_EQ(harness::delayed_ms(), c.ms) << c.name;
        EXPECT_EQ(menu_quit_requested, c.quit ? 1 : 0) << c.name;
    }
}

TEST_F(Startup, WithoutASplashTheBackgroundFadesInDirectly) {
    remove_data("splash.bmp");
    harness::script({});
    start_front_end(1);
    EXPECT_EQ(harness::delayed_ms(), BACKGROUND_FADE_MS);
    // The last fade frame shows the background just darkened by 4: mostly not black.
    int lit = 0;
    // Every third pixel both ways makes 80 rows of 107 samples, 8560 in all, and more than half,
    // 4280, must be lit.
    for (int y = 0; y < 240; y += 3)
        for (int x = 0; x < 320; x += 3) lit += harness::pixel(screen, x, y) != 0;
    EXPECT_GT(lit, 80 * 107 / 2);
    // A key press cuts the fade short too, and so does a quit request, which is
    // kept whatever follows it.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    for (const harness::Pass& pass :
         {harness::Pass{harness::key_down(SDLK_SPACE)}, {harness::quit_event()}, {harness::quit_event(), motion}}) {
        harness::release_front_end();
        harness::reset();
        menu_quit_requested = 0;
        // The empty pass counts as a frame here, so the event in the second pass ends the fade
        // after 2 * 30 = 60 ms. With a splash the same script takes 30, as its first pass is
        // drained.
        harness::script({{}, pass});
        start_front_end(1);
        EXPECT_EQ(harness::delayed_ms(), 2 * FRAME_MS) << pass.size();
        EXPECT_EQ(menu_quit_requested, pass[0].type == SDL_QUIT ? 1 : 0) << pass.size();
    }
}

TEST_F(Startup, LargeSplashIsCentredAndClipped) {
    // 400x300: red where it sticks out on the left and top, blue on the right
    // and bottom, green over what the screen shows.
    std::vector<uint8_t> bmp;
    // BMP fields are little-endian, so the low byte goes first; u32 builds on this by writing the
    // low half first.
    auto u16 = [&bmp](uint32_t v) { bmp.push_back(uint8_t(v)); bmp.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    // A row is 400 * 3 = 1200 bytes, a multiple of 4, so no padding is written. A width that
    // breaks this would need padding bytes at the end of each row.
    constexpr int W = 400, H = 300;
    bmp = {'B', 'M'};
    // File size, reserved field, pixel offset 54 (a 14-byte and a 40-byte header), header size,
    // width, height, planes and bits per pixel. The six zeros that follow complete the header, the
    // first of them meaning no compression.
    u32(54 + W * H * 3); u32(0); u32(54); u32(40); u32(W); u32(H); u16(1); u16(24);
    for (int i = 0; i < 6; ++i) u32(0);
    // A positive height means the rows are stored from the bottom up, and each pixel is written
    // blue, green, red.
    for (int y = H - 1; y >= 0; --y)
        for (int x = 0; x < W; ++x) {
            // Centring cuts (400 - 320) / 2 = 40 columns and (300 - 240) / 2 = 30 rows from each
            // side, leaving x 40 to 359 and y 30 to 269. A picture placed one pixel off would
            // bring red or blue into a sampled corner.
            const bool red = x < 40 || y < 30, blue = x >= 360 || y >= 270;
            bmp.push_back(blue ? 255 : 0);
            bmp.push_back(!red && !blue ? 255 : 0);
            bmp.push_back(red ? 255 : 0);
        }
    write_file(folder.data("splash.bmp"), bmp);

    std::vector<std::array<uint8_t, 3>> seen;
    harness::on_delay([&](uint32_t) {
        // The fade-in makes two waits per frame, 64 for its 32 frames, so the 65th call comes when
        // the picture is fully shown. A change in the waits per frame has to be followed here.
        if (harness::delay_calls() == 2 * 32 + 1) {  // the first wait of the hold
            for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {319, 239}, {160, 120}})
                seen.push_back(harness::rgb(screen, x, y));
        }
    });
    start_front_end(1);
    // Five samples also prove that the hook reached the chosen wait.
    ASSERT_EQ(seen.size(), 5u);
    for (const auto& c : seen) {
        // The limits leave room for rounding in a 16-bit screen format.
        EXPECT_LT(c[0], 40);
        EXPECT_GT(c[1], 200);
        EXPECT_LT(c[2], 40);
    }
}

TEST_F(Startup, ChannelZeroEffectsCutEachOtherOffWhileClicksOverlap) {
    harness::start_menus();
    for (Mix_Chunk* chunk : menu_sounds) ASSERT_NE(chunk, nullptr);
    Mix_HaltChannel(-1);
    // Hold the mixer so nothing ends while the channels are looked at.
    SDL_LockAudio();
    // Played twice, the wait sound still occupies one channel, since the second start replaces the
    // first on channel 0.
    play_wait_sound();
    play_wait_sound();
    EXPECT_EQ(Mix_Playing(-1), 1);
    EXPECT_EQ(Mix_GetChunk(0), menu_sounds[3]);
    play_file_sound();
    EXPECT_EQ(Mix_Playing(-1), 1);
    EXPECT_EQ(Mix_GetChunk(0), menu_sounds[1]);
    play_save_sound();
    EXPECT_EQ(Mix_GetChunk(0), menu_sounds[5]);
    play_click_sound();
    play_click_sound();
    // The save sound on channel 0 plus two clicks, which took the free channels 1 and 2.
    EXPECT_EQ(Mix_Playing(-1), 3);
    EXPECT_EQ(Mix_GetChunk(1), menu_sounds[0]);
    EXPECT_EQ(Mix_GetChunk(2), menu_sounds[0]);
    // These three also take the next free channels, 3 to 5, in the order of the calls.
    play_main_sound();
    play_goodbye_sound();
    play_error_sound();
    EXPECT_EQ(Mix_GetChunk(3), menu_sounds[2]);
    EXPECT_EQ(Mix_GetChunk(4), menu_sounds[4]);
    EXPECT_EQ(Mix_GetChunk(5), menu_sounds[6]);
    // With every channel busy a click is not played; channel 0 still cuts off.
    const int channels = Mix_AllocateChannels(-1);
    while (Mix_Playing(-1) < channels) play_click_sound();
    // Mix_Playing(-1) already equals the channel count, so this click finds no free channel and
    // the count must stay the same.
    play_click_sound();
    EXPECT_EQ(Mix_Playing(-1), channels);
    play_wait_sound();
    EXPECT_EQ(Mix_GetChunk(0), menu_sounds[3]);
    SDL_UnlockAudio();
    Mix_HaltChannel(-1);
}

TEST_F(Startup, MusicLoopsAtVolume80) {
    harness::start_menus();
    ASSERT_NE(menu_music, nullptr);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_EQ(Mix_VolumeMusic(-1), 80);
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    // Mix_QuerySpec returns how often the device has been opened, so 1 also rules out a second
    // opening.
    ASSERT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1);
    EXPECT_EQ(frequency, 22050);
    EXPECT_EQ(format, AUDIO_S16SYS);
    EXPECT_EQ(channels, 1);
}

TEST_F(Startup, MissingSoundsAndMusicStaySilent) {
    for (const char* name : {"click.wav", "file.wav", "main.wav", "wait.wav", "goodbye.wav", "save.wav", "error.wav"})
        remove_data(name);
    remove_data("music.mod");
    // A folder under the music's name tests a path that exists but cannot be loaded, where the
    // sounds test missing files.
    std::filesystem::create_directory(folder.data("music.mod"));  // not a file
    harness::start_menus();
    for (Mix_Chunk* chunk : menu_sounds) EXPECT_EQ(chunk, nullptr);
    EXPECT_EQ(menu_music, nullptr);
    // With the chunks null, each of the play functions must return without starting a channel.
    play_click_sound();
    play_file_sound();
    play_main_sound();
    play_wait_sound();
    play_goodbye_sound();
    play_save_sound();
    play_error_sound();
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

// In a child process, since a failed device leaves the mixer unsettled.
TEST_F(Startup, NoAudioDeviceLeavesEverythingSilent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    harness::start_menus();
    auto run_without_device = [] {
        harness::release_front_end();
        // SDL reads SDL_AUDIODRIVER when its audio part starts, so that part is shut down before
        // the variable is changed.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        init_menu_audio();
        // A result of 0 from Mix_QuerySpec means that no device is open.
        int silent = Mix_QuerySpec(nullptr, nullptr, nullptr) == 0 && menu_music == nullptr;
        for (Mix_Chunk* chunk : menu_sounds) silent &= chunk == nullptr;
        // The result is already settled; these calls show that playing without a device does not
        // crash, since a crash would spoil the exit code.
        play_click_sound();
        play_wait_sound();
        play_error_sound();
        std::exit(silent ? 0 : 1);
    };
    EXPECT_EXIT(run_without_device(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Startup, MenuEntryOnlyFadesTheBackgroundIn) {
    harness::start_menus();
    // The addresses are noted so that a reload shows up: with argument 0 and the menus already up,
    // surfaces, sounds and music must be the same objects afterwards.
    SDL_Surface* const surfaces[5] = {back_buffer, text_font, accent_font, background_tile, window_tile};
    Mix_Chunk* const click = menu_sounds[0];
    _Mix_Music* const music = menu_music;
    const uint32_t highlight = highlight_colour;
    // Set to 0 so that the final check for 80 proves that the call brings the volume back.
    Mix_VolumeMusic(0);
    start_front_end(0);
    const SDL_Surface* const after[5] = {back_buffer, text_font, accent_font, background_tile, window_tile};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(after[i], surfaces[i]);
    EXPECT_EQ(menu_sounds[0], click);
    EXPECT_EQ(menu_music, music);
    EXPECT_EQ(highlight_colour, highlight);
    EXPECT_EQ(Mix_QuerySpec(nullptr, nullptr, nullptr), 1);
    // Twelve waits adding up to 120 ms, against 960 for the background fade at start-up; the empty
    // polled list shows that no input is read meanwhile.
    EXPECT_EQ(harness::delay_calls(), 12u);
    EXPECT_EQ(harness::delayed_ms(), 120u);
    EXPECT_TRUE(harness::polled().empty());
    EXPECT_EQ(Mix_VolumeMusic(-1), 80);
}

TEST_F(Startup, WithoutAScreenSdlComesUpFirst) {
    harness::start_menus();
    // A null screen makes even argument 0 set up SDL, although the menu images are still loaded.
    screen = nullptr;
    // A quit already in SDL's queue outlives the joystick set-up, which empties it.
    SDL_Event quit = harness::quit_event();
    ASSERT_EQ(SDL_PushEvent(&quit), 0);
    start_front_end(0);
    EXPECT_EQ(menu_quit_requested, 1);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, 320);
    EXPECT_EQ(screen->h, 240);
    EXPECT_EQ(screen->format->BitsPerPixel, 16);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK),
              static_cast<Uint32>(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    // SDL hands out a pointer to its own title string, which must not be freed here.
    char* title = nullptr;
    SDL_WM_GetCaption(&title, nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "Quillmoor");
}

TEST_F(Startup, AudioRunningActsOnlyWhenTheUnpausedFlagDiffers) {
    harness::start_menus();
    SDL_PauseAudio(1);
    audio_unpaused = 0;
    set_audio_running(true);
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
    EXPECT_EQ(audio_unpaused, 1);
    // Pauses the device without telling the flag. As the flag still says running, the next call
    // does nothing and the device stays paused.
    SDL_PauseAudio(1);
    set_audio_running(true);  // the flag says running already: nothing
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);
    // The device now plays and the flag is 1, so the request to stop differs from the flag and is
    // carried out.
    SDL_PauseAudio(0);
    set_audio_running(false);
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);
    EXPECT_EQ(audio_unpaused, 0);
    set_audio_running(false);
    EXPECT_EQ(audio_unpaused, 0);
    // Leaves the device playing again, as the last steps had paused it.
    SDL_PauseAudio(0);
}

TEST_F(Startup, ScreenshotOfTheSplash) {
    SDL_Surface* splash = SDL_LoadBMP(folder.data("splash.bmp").c_str());
    ASSERT_NE(splash, nullptr);
    // SDL_DisplayFormat returns a new surface in the screen's format, so the loaded one and the
    // copy are freed separately.
    SDL_Surface* shown = SDL_DisplayFormat(splash);
    SDL_FreeSurface(splash);
    ASSERT_NE(shown, nullptr);
    SDL_BlitSurface(shown, nullptr, screen, nullptr);
    SDL_FreeSurface(shown);
    harness::save_screenshot(screen, "splash");
    SUCCEED();
}

}  // namespace

// The whole program: the built quillmoor run headless on the dummy drivers in
// a temporary start-up folder, its events scripted and its clock faked by a
// preloaded library (support/script_events.cpp).
#include <gtest/gtest.h>

#include <SDL.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Builds the script the preloaded library reads.
struct Script {
    std::ostringstream text;
    Script& pass(const std::vector<std::string>& events = {}) {
        text << "pass";
        for (const std::string& e : events) text << ' ' << e;
        text << '\n';
        return *this;
    }
    Script& press(SDLKey key) { return pass({"kd" + std::to_string(key)}); }
    // A key pressed in one drain and released in the next, as a held direction needs.
    Script& tap(SDLKey key) { return press(key).pass({"ku" + std::to_string(key)}); }
    Script& menu() { return pass({"kd" + std::to_string(SDLK_F11), "ku" + std::to_string(SDLK_F11)}); }
    Script& wait(int passes) {
        text << "wait " << passes << '\n';
        return *this;
    }
    Script& shot(const std::string& path) {
        text << "shot " << path << '\n';
        return *this;
    }
    Script& rename(const std::string& from, const std::string& to) {
        text << "rename " << from << ' ' << to << '\n';
        return *this;
    }
    // A real SIGTERM, whose quit request the next passes read from SDL's queue.
    Script& term() {
        text << "term\n";
        return *this;
    }
    // The same as soon as the program has its window, before the joysticks are set up.
    Script& term_at_start() {
        text << "term-at-start\n";
        return *this;
    }
    // The fake milliseconds the run took, written to path at exit.
    Script& clock(const std::string& path) {
        text << "clock " << path << '\n';
        return *this;
    }
};

// The file manager's line of a folder entry: folders first, in the order
// readdir gives them; "." and the hidden names left out.
int folder_line(const std::string& dir, const std::string& name) {
    std::vector<std::string> folders;
    DIR* d = opendir(dir.c_str());
    if (!d) return -1;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (n == "." || n == "rom" || n == "stcache3.txt" || n == "1st_read.bin" || n == "ip.bin") continue;
        if (fs::is_directory(dir + "/" + n)) folders.push_back(n);
    }
    closedir(d);
    for (size_t i = 0; i < folders.size(); ++i)
        if (folders[i] == name) return static_cast<int>(i);
    return -1;
}

// Runs quillmoor in folder with the script; returns its wait status. Standard
// output goes to log, standard error too unless errors names a file of its own.
int run_program(const std::string& folder, const std::string& script, const std::string& log,
                const std::string& errors = "") {
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(90);
        const bool apart = !errors.empty();
        if (!freopen(log.c_str(), "w", stdout) || !freopen(apart ? errors.c_str() : log.c_str(), apart ? "w" : "a", stderr))
            _exit(91);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("QM_SCRIPT", script.c_str(), 1);
        setenv("LD_PRELOAD", QM_SCRIPT_EVENTS, 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0", 1);
        alarm(120);  // never hangs the suite
        execl(QM_PROGRAM_PATH, QM_PROGRAM_PATH, static_cast<char*>(nullptr));
        _exit(92);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return status;
}

// Copies the generated assets into a start-up folder; what went wrong, or "".
std::string copy_data(const TempDir& start) {
    std::error_code ec;
    fs::copy(QM_DATA_DIR, start.path + "/data", fs::copy_options::recursive, ec);
    return ec ? ec.message() : "";
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The 8-bit red, green and blue of a pixel of a BMP file.
std::array<int, 3> bmp_rgb(const std::string& path, int x, int y) {
    SDL_Surface* s = SDL_LoadBMP(path.c_str());
    if (!s) return {-1, -1, -1};
    SDL_LockSurface(s);
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    uint32_t value = 0;
    for (int i = 0; i < s->format->BytesPerPixel; ++i) value |= uint32_t{p[i]} << (8 * i);
    SDL_UnlockSurface(s);
    Uint8 r, g, b;
    SDL_GetRGB(value, s->format, &r, &g, &b);
    SDL_FreeSurface(s);
    return {r, g, b};
}

// Equal at the screen's 16-bit depth (5 bits red and blue, 6 green).
bool same_565(std::array<int, 3> a, std::array<int, 3> b) {
    return a[0] >> 3 == b[0] >> 3 && a[1] >> 2 == b[1] >> 2 && a[2] >> 3 == b[2] >> 3;
}

TEST(Program, RomErrorMenuDiskStatesAndQuit) {
    TempDir start;  // the start-up folder
    TempDir work;   // script, log, screen shots, the slot folder
    std::error_code ec;
    ASSERT_EQ(copy_data(start), "");
    fs::create_directory(start.path + "/disks");
    std::vector<uint8_t> disk(737280);
    disk[0] = 0x51, disk[1] = 0xD5, disk[2] = 0x07, disk[3] = 0x00;  // the marker, then red
    write_file(start.path + "/disks/game.st", disk);
    write_file(work.file("rom.pending"), load_program("disk_colour"));
    const int disks_line = folder_line(start.path, "disks");
    ASSERT_GE(disks_line, 0);
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string old_tmpdir = tmpdir ? tmpdir : "";
    setenv("TMPDIR", work.path.c_str(), 1);

    Script s;
    s.pass().press(SDLK_SPACE);  // the splash: pending events dropped, then a key ends it
    s.pass().shot(work.file("rom_error.bmp"));  // no ROM: pending events dropped, the screen waits
    s.rename(work.file("rom.pending"), start.file("rom")).pass({"motion"});  // any event retries
    s.pass().shot(work.file("main_menu.bmp"));
    s.press(SDLK_BACKSPACE).wait(100).shot(work.file("started.bmp"));  // Run
    s.menu().press(SDLK_c);  // the file manager
    for (int i = 0; i < disks_line; ++i) s.tap(SDLK_DOWN);
    s.press(SDLK_RETURN).tap(SDLK_DOWN).press(SDLK_RETURN);  // into disks, game.st to drive A
    s.press(SDLK_BACKSPACE).wait(60).shot(work.file("disk.bmp"));
    s.menu().press(SDLK_x).press(SDLK_c);  // save to slot 0
    s.press(SDLK_x).press(SDLK_1);         // slot 0 to the card
    // After a menu, reset_input drains 20 empty passes before the frames go on.
    s.press(SDLK_BACKSPACE).wait(30).shot(work.file("saved.bmp"));
    s.wait(200).shot(work.file("later.bmp"));
    s.menu().press(SDLK_x).press(SDLK_RIGHT).press(SDLK_2);  // the card into slot 1
    s.press(SDLK_x).press(SDLK_SPACE);                       // load slot 1
    s.press(SDLK_BACKSPACE).wait(30).shot(work.file("loaded.bmp"));
    s.menu().pass({"quit"});
    const std::string script = work.file("script.txt");
    std::ofstream(script) << s.text.str();

    const int status = run_program(start.path, script, work.file("log.txt"));
    if (tmpdir)
        setenv("TMPDIR", old_tmpdir.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << file_text(work.file("log.txt"));
    EXPECT_EQ(WEXITSTATUS(status), 0) << file_text(work.file("log.txt"));
    // The one failed load is named once.
    const std::string log = file_text(work.file("log.txt"));
    const std::string failure = "quillmoor: cannot load the ROM " + fs::canonical(start.path).string() + "/rom: ";
    EXPECT_NE(log.find(failure), std::string::npos) << log;
    EXPECT_EQ(log.find(failure), log.rfind(failure)) << log;

    // Kept for looking at by eye.
    fs::create_directories(fs::path(QM_BUILD_DIR) / "screenshots", ec);
    for (const char* name : {"rom_error", "main_menu", "started", "disk", "saved", "later", "loaded"})
        fs::copy_file(work.file(std::string(name) + ".bmp"),
                      fs::path(QM_BUILD_DIR) / "screenshots" / ("program_" + std::string(name) + ".bmp"),
                      fs::copy_options::overwrite_existing, ec);

    // The ROM error window's tiles from (48, 104), the main menu's from (40, 24).
    const std::string tile = start.path + "/data/window.bmp";
    EXPECT_TRUE(same_565(bmp_rgb(work.file("rom_error.bmp"), 52, 108), bmp_rgb(tile, 4, 4)));
    EXPECT_TRUE(same_565(bmp_rgb(work.file("main_menu.bmp"), 42, 100), bmp_rgb(tile, 2, 4)));
    // The background colour: no red before the disk was read, red after.
    EXPECT_LT(bmp_rgb(work.file("started.bmp"), 160, 120)[0], 0x20);
    EXPECT_GE(bmp_rgb(work.file("disk.bmp"), 160, 120)[0], 0xC0);
    // The loaded state is the saved one: the same count of vertical blanks.
    EXPECT_EQ(bmp_rgb(work.file("loaded.bmp"), 160, 120), bmp_rgb(work.file("saved.bmp"), 160, 120));
    EXPECT_NE(bmp_rgb(work.file("later.bmp"), 160, 120), bmp_rgb(work.file("saved.bmp"), 160, 120));

    const std::string card = start.file("quillmoor.sav");
    ASSERT_TRUE(fs::exists(card));
    EXPECT_GT(fs::file_size(card), 0u);
    EXPECT_EQ(fs::file_size(card) % 512, 0u);
    int change_files = 0;
    for (const auto& e : fs::directory_iterator(start.path))
        if (e.path().extension() == ".dsv") ++change_files;
    EXPECT_EQ(change_files, 1);
}

// On the "ROM not found" screen a quit request ends the program at once,
// whichever input it comes as.
TEST(Program, AQuitRequestOnTheRomErrorScreenEndsWithCodeOne) {
    TempDir start, work;
    ASSERT_EQ(copy_data(start), "");
    Script s;
    s.pass().press(SDLK_SPACE);  // the splash
    s.pass().pass().pass({"quit"});
    const std::string script = work.file("script.txt");
    std::ofstream(script) << s.text.str();
    const int status = run_program(start.path, script, work.file("log.txt"));
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1) << file_text(work.file("log.txt"));
}

// A SIGTERM cuts the start-up short and is not forgotten, however early it
// comes and whatever event follows it: the main menu leaves through its exit
// path, the "ROM not found" screen with code 1, at once. A ROM that does not
// load is named on standard error.
TEST(Program, SigtermDuringTheStartUpEndsTheProgram) {
    struct Case {
        const char* name;
        void (*signal)(Script& s);
    };
    const Case cases[] = {
        // Pending events dropped, one frame, then the signal and a pointer move in one pass.
        {"during the splash", [](Script& s) { s.pass().pass().term().pass({"motion"}); }},
        {"before the joysticks are set up", [](Script& s) { s.term_at_start(); }},
    };
    for (const Case& c : cases) {
        for (const bool with_rom : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (with_rom ? ", with a ROM" : ", without a ROM"));
            TempDir start, work;
            ASSERT_EQ(copy_data(start), "");
            if (with_rom) write_file(start.file("rom"), load_program("disk_colour"));
            Script s;
            s.clock(work.file("clock.txt"));
            c.signal(s);
            const std::string script = work.file("script.txt");
            std::ofstream(script) << s.text.str();
            const int status = run_program(start.path, script, work.file("log.txt"), work.file("errors.txt"));
            ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << file_text(work.file("errors.txt"));
            EXPECT_EQ(WEXITSTATUS(status), with_rom ? 0 : 1) << file_text(work.file("errors.txt"));
            const std::string rom = fs::canonical(start.path).string() + "/rom";
            EXPECT_EQ(file_text(work.file("errors.txt")),
                      with_rom ? "" : "quillmoor: cannot load the ROM " + rom + ": No such file or directory\n");
            // The splash alone would take 6 s; the exit's own fade a fraction of one.
            const std::string took = file_text(work.file("clock.txt"));
            ASSERT_FALSE(took.empty());
            EXPECT_LT(std::stoul(took), 1000u) << took << " ms";
        }
    }
}

// A start-up that fails says on standard error what failed and which file it needed.
TEST(Program, AMissingMenuImageIsNamedOnStandardError) {
    TempDir start, work;
    ASSERT_EQ(copy_data(start), "");
    std::error_code ec;
    const std::string script = work.file("script.txt");
    std::ofstream(script) << "";
    struct Case {
        const char* missing;  // under data/, or "" for no data folder at all
        int code;
    };
    for (const Case c : {Case{"", -1}, Case{"text2.bmp", -1}, Case{"background.bmp", -3}, Case{"window.bmp", -4}}) {
        SCOPED_TRACE(c.missing);
        const std::string data = start.path + "/data";
        const std::string needed = data + "/" + (*c.missing ? c.missing : "text.bmp");
        const std::string moved = *c.missing ? needed : data;  // put out of the way for the run
        fs::rename(moved, moved + ".away", ec);
        ASSERT_FALSE(ec) << ec.message();
        const int status = run_program(start.path, script, work.file("log.txt"), work.file("errors.txt"));
        fs::rename(moved + ".away", moved, ec);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), c.code & 0xFF);
        EXPECT_EQ(file_text(work.file("errors.txt")),
                  "quillmoor: cannot load the menu image " + needed + ": No such file or directory\n");
    }
}

}  // namespace

/*
 * Replaces SDL's clock, delay and event polling with state that tests control, so menu loops run
 * without real waiting and in the same way each time. Calls to the three SDL functions arrive in
 * the __wrap_ functions near the end, which work on the variables that script(), set_ticks(),
 * on_delay() and reset() fill. Two limits abort a run whose loop polls or waits without end. Other
 * helpers make a screen, run the start-up under a script and read pixels, while FrontendFolder
 * moves the process into a temporary folder. The state is shared by the whole process, so reset()
 * separates one test from the next.
 */
#include "harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/display.h"
#include "core/paths.h"
#include "frontend/startup.h"

extern "C" {
// The linker's --wrap option makes a __real_ name reach the library's own function; C linkage
// keeps the names unmangled so that they match.
Uint32 __real_SDL_GetTicks(void);
void __real_SDL_Delay(Uint32 ms);
int __real_SDL_PollEvent(SDL_Event* event);
}

namespace harness {
namespace {

uint32_t clock_ms;
uint64_t total_delay;
unsigned delay_count;
std::function<void(uint32_t)> delay_hook;
std::vector<Pass> passes;
// Never goes above passes.size(); event_index counts within the pass it selects.
size_t pass_index;
size_t event_index;
std::vector<SDL_Event> history;
bool real_events;
unsigned long polls_past_script;
constexpr unsigned long POLLS_PAST_SCRIPT_LIMIT = 200000;
constexpr uint64_t DELAY_LIMIT_MS = 24ull * 3600 * 1000;

// Only the key symbol is filled in; scan code, modifiers and unicode stay 0.
SDL_Event key_event(SDLKey key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    return e;
}

SDL_Event joy_event(int button, int which, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    e.jbutton.type = e.type;
    e.jbutton.which = static_cast<Uint8>(which);
    e.jbutton.button = static_cast<Uint8>(button);
    e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

}  // namespace

void set_ticks(uint32_t ms) { clock_ms = ms; }
uint32_t ticks() { return clock_ms; }
uint64_t delayed_ms() { return total_delay; }
unsigned delay_calls() { return delay_count; }
void on_delay(std::function<void(uint32_t)> hook) { delay_hook = std::move(hook); }

void script(std::vector<Pass> p) {
    passes = std::move(p);
    pass_index = 0;
    event_index = 0;
    polls_past_script = 0;
}
// Once the script has run out, pass_index equals the size, so a pass added then is the next one
// polled.
void add_pass(Pass pass) { passes.push_back(std::move(pass)); }
// A pass counts as left until the poll that returns 0 at its end, even if its events were all
// read.
size_t passes_left() { return passes.size() - pass_index; }
const std::vector<SDL_Event>& polled() { return history; }
void use_real_events(bool real) { real_events = real; }

void reset() {
    clock_ms = 0;
    total_delay = 0;
    delay_count = 0;
    delay_hook = nullptr;
    passes.clear();
    pass_index = event_index = 0;
    history.clear();
    real_events = false;
    polls_past_script = 0;
}

SDL_Event key_down(SDLKey key) { return key_event(key, true); }
SDL_Event key_up(SDLKey key) { return key_event(key, false); }
SDL_Event joy_down(int button, int which) { return joy_event(button, which, true); }
SDL_Event joy_up(int button, int which) { return joy_event(button, which, false); }
SDL_Event quit_event() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    e.quit.type = SDL_QUIT;
    return e;
}

// Polls one event from the script; 0 at the end of each pass.
int poll_scripted(SDL_Event* event) {
    if (pass_index >= passes.size()) {
        // This count starts again with script() and reset(), but not with add_pass().
        if (++polls_past_script > POLLS_PAST_SCRIPT_LIMIT) {
            std::fprintf(stderr, "harness: still polling long after the scripted events ran out\n");
            std::abort();
        }
        return 0;
    }
    const Pass& pass = passes[pass_index];
    // The passes {A, B}, {C} poll as A, B, 0, C, 0; an empty pass gives a single 0.
    if (event_index < pass.size()) {
        const SDL_Event& e = pass[event_index++];
        // The event is recorded and used up even when the caller passes a null pointer.
        history.push_back(e);
        if (event) *event = e;
        return 1;
    }
    ++pass_index;
    event_index = 0;
    return 0;
}

void ensure_screen() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) SDL_InitSubSystem(SDL_INIT_VIDEO);
    if (!screen) screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 16, SDL_SWSURFACE);
    if (!screen) {
        std::fprintf(stderr, "harness: no screen: %s\n", SDL_GetError());
        std::abort();
    }
}

void release_front_end() { release_front_end_assets(); }

void start_menus() {
    ensure_screen();
    release_front_end();
    reset();
    // The first pass is drained before the splash; the key press ends its first frame.
    script({{}, {key_down(SDLK_SPACE)}});
    start_front_end(1);
    // The start-up moves the fake clock and leaves its key press in the history; this clears both
    // for the test.
    reset();
}

uint32_t pixel(SDL_Surface* surface, int x, int y) {
    // A point outside the surface gives 0, which is also a possible pixel value.
    if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return 0;
    SDL_LockSurface(surface);
    // The pitch is in bytes and may include padding, so it can exceed the width times the pixel
    // size.
    const uint8_t* row = static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
    uint32_t value = 0;
    switch (surface->format->BytesPerPixel) {
        case 1: value = row[x]; break;
        case 2: value = reinterpret_cast<const uint16_t*>(row)[x]; break;
        // Low byte first: the bytes 0x11, 0x22, 0x33 give 0x332211.
        case 3: value = row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16); break;
        default: value = reinterpret_cast<const uint32_t*>(row)[x]; break;
    }
    SDL_UnlockSurface(surface);
    return value;
}

std::array<uint8_t, 3> rgb(SDL_Surface* surface, int x, int y) {
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(pixel(surface, x, y), surface->format, &r, &g, &b);
    return {r, g, b};
}

std::string save_screenshot(SDL_Surface* surface, const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(QM_BUILD_DIR) / "screenshots";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string file = (dir / (name + ".bmp")).string();
    SDL_SaveBMP(surface, file.c_str());
    return file;
}

}  // namespace harness

extern "C" {

Uint32 __wrap_SDL_GetTicks(void) { return harness::clock_ms; }

void __wrap_SDL_Delay(Uint32 ms) {
    harness::clock_ms += ms;
    harness::total_delay += ms;
    ++harness::delay_count;
    // Counts delays only, so a jump made with set_ticks() does not bring the limit nearer.
    if (harness::total_delay > harness::DELAY_LIMIT_MS) {
        std::fprintf(stderr, "harness: a day of fake time went by; the code under test never ends\n");
        std::abort();
    }
    if (harness::delay_hook) harness::delay_hook(ms);
}

int __wrap_SDL_PollEvent(SDL_Event* event) {
    // Only polling switches over; the clock and the delays stay fake.
    if (harness::real_events) return __real_SDL_PollEvent(event);
    return harness::poll_scripted(event);
}
}

FrontendFolder::FrontendFolder(bool with_data) {
    char cwd[PATH_CAPACITY];
    // If this fails previous_dir stays empty, and the destructor then does not change directory.
    if (getcwd(cwd, sizeof cwd)) previous_dir = cwd;
    if (with_data) {
        std::error_code ec;
        std::filesystem::copy(QM_DATA_DIR, path + "/data", std::filesystem::copy_options::recursive, ec);
        if (ec) {
            std::fprintf(stderr, "harness: cannot copy %s: %s\n", QM_DATA_DIR, ec.message().c_str());
            std::abort();
        }
    }
    set_startup_dir(path.c_str());
    if (chdir(path.c_str()) != 0) std::abort();
}

// This body runs before the TempDir base is destroyed, so the process has left the folder by then.
// The start-up directory is not put back; ensure_menus() sets its own again.
FrontendFolder::~FrontendFolder() {
    if (!previous_dir.empty() && chdir(previous_dir.c_str()) != 0) std::perror("chdir");
}

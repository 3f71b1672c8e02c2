// Test-only library preloaded into the real quillmoor by the whole-program
// test. It answers SDL_PollEvent from a script, keeps the main thread on a fake
// clock (SDL_GetTicks, SDL_Delay) so the run is quick and the same every time,
// and carries out the script's commands between passes.
//
// The script (file named by QM_SCRIPT), one step per line:
//   pass EVENT...   one drain of the queue: its events, then one poll that returns 0
//   wait N          N empty passes
//   shot PATH       writes the video surface as a BMP
//   rename FROM TO  renames a file
//   hold MS         sleeps MS real milliseconds (to look at a real window meanwhile)
//   term            sends the process SIGTERM; from then on each pass first
//                   gives what SDL's own queue holds (its quit request)
//   term-at-start   the same, as soon as the program has its window: SDL is
//                   up, the joysticks' event state not yet set
//   clock PATH      at exit, writes the fake milliseconds the run took to PATH
// Events: kdN / kuN (key N down / up), jdN / juN (button N of joystick 0 down /
// up), motion, quit. Once the script has run out every poll returns 0, and a
// run that keeps polling long after that ends with exit code 97.
#include <SDL.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Step {
    enum Kind { PASS, SHOT, RENAME, HOLD, TERM } kind;
    std::vector<SDL_Event> events;
    std::string from, to;
};

std::vector<Step> steps;
size_t step_index;
size_t event_index;
unsigned long polls_past_script;
bool real_queue_too;
constexpr unsigned long POLLS_PAST_SCRIPT_LIMIT = 100000;
constexpr uint32_t CLOCK_START = 1000;
std::atomic<uint32_t> fake_clock{CLOCK_START};
bool term_at_start;
// Built when first used and never destroyed: the script is read by a
// constructor that may run before this file's globals are built, and the path
// is read by a destructor that runs after the exit handlers.
std::string& clock_path() {
    static auto* path = new std::string;
    return *path;
}
pthread_t main_thread;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "script_events: %s\n", what.c_str());
    _exit(96);
}

SDL_Event parse_event(const std::string& token) {
    SDL_Event e{};
    auto number = [&](size_t from) { return std::atoi(token.c_str() + from); };
    if (token == "quit") {
        e.type = SDL_QUIT;
    } else if (token == "motion") {
        e.type = SDL_MOUSEMOTION;
    } else if (token.size() > 2 && (token[0] == 'k') && (token[1] == 'd' || token[1] == 'u')) {
        const bool down = token[1] == 'd';
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = static_cast<SDLKey>(number(2));
    } else if (token.size() > 2 && token[0] == 'j' && (token[1] == 'd' || token[1] == 'u')) {
        const bool down = token[1] == 'd';
        e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.jbutton.button = static_cast<Uint8>(number(2));
    } else {
        fail("unknown event " + token);
    }
    return e;
}

void load_script() {
    const char* path = std::getenv("QM_SCRIPT");
    if (!path) fail("QM_SCRIPT is not set");
    std::ifstream in(path);
    if (!in) fail(std::string("cannot read ") + path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string command;
        if (!(words >> command) || command[0] == '#') continue;
        Step step{Step::PASS, {}, {}, {}};
        if (command == "pass") {
            for (std::string token; words >> token;) step.events.push_back(parse_event(token));
            steps.push_back(step);
        } else if (command == "wait") {
            int n = 0;
            words >> n;
            for (int i = 0; i < n; ++i) steps.push_back(step);
        } else if (command == "shot") {
            step.kind = Step::SHOT;
            words >> step.from;
            steps.push_back(step);
        } else if (command == "hold") {
            step.kind = Step::HOLD;
            words >> step.from;
            steps.push_back(step);
        } else if (command == "term") {
            step.kind = Step::TERM;
            steps.push_back(step);
        } else if (command == "term-at-start") {
            term_at_start = true;
        } else if (command == "clock") {
            words >> clock_path();
        } else if (command == "rename") {
            step.kind = Step::RENAME;
            words >> step.from >> step.to;
            steps.push_back(step);
        } else {
            fail("unknown command " + command);
        }
    }
}

void run_commands() {
    while (step_index < steps.size() && steps[step_index].kind != Step::PASS) {
        const Step& s = steps[step_index++];
        if (s.kind == Step::SHOT) {
            SDL_Surface* surface = SDL_GetVideoSurface();
            if (!surface || SDL_SaveBMP(surface, s.from.c_str()) != 0) fail("cannot write " + s.from);
        } else if (s.kind == Step::HOLD) {
            usleep(static_cast<useconds_t>(std::atoi(s.from.c_str())) * 1000);
        } else if (s.kind == Step::TERM) {
            kill(getpid(), SIGTERM);
            real_queue_too = true;
        } else if (std::rename(s.from.c_str(), s.to.c_str()) != 0) {
            fail("cannot rename " + s.from);
        }
    }
}

template <typename F>
F next_symbol(const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) fail(std::string("no ") + name);
    return reinterpret_cast<F>(f);
}

bool on_main_thread() { return pthread_equal(pthread_self(), main_thread) != 0; }

// SDL itself polls too (SDL_EventState drains the queue); those calls go to
// the real queue and take nothing from the script.
bool called_from_sdl(void* caller) {
    static void* sdl_base = [] {
        Dl_info info{};
        dladdr(reinterpret_cast<void*>(next_symbol<int (*)(SDL_Event*)>("SDL_PollEvent")), &info);
        return info.dli_fbase;
    }();
    Dl_info info{};
    return dladdr(caller, &info) != 0 && info.dli_fbase == sdl_base;
}

__attribute__((constructor)) void start() {
    main_thread = pthread_self();
    load_script();
}

__attribute__((destructor)) void finish() {
    if (clock_path().empty()) return;
    if (FILE* f = std::fopen(clock_path().c_str(), "w")) {
        std::fprintf(f, "%u\n", fake_clock.load() - CLOCK_START);
        std::fclose(f);
    }
}

}  // namespace

extern "C" {

int SDL_PollEvent(SDL_Event* event) {
    static auto real_poll = next_symbol<int (*)(SDL_Event*)>("SDL_PollEvent");
    if (!on_main_thread() || called_from_sdl(__builtin_return_address(0))) return real_poll(event);
    run_commands();
    if (step_index >= steps.size()) {
        if (++polls_past_script > POLLS_PAST_SCRIPT_LIMIT) {
            std::fprintf(stderr, "script_events: still polling long after the script ran out\n");
            _exit(97);
        }
        return 0;
    }
    const Step& pass = steps[step_index];
    // What SDL's queue holds came before the pass's own events.
    if (real_queue_too && event_index == 0 && real_poll(event)) return 1;
    if (event_index < pass.events.size()) {
        if (event) *event = pass.events[event_index];
        ++event_index;
        return 1;
    }
    ++step_index;
    event_index = 0;
    return 0;
}

// The window is there and the joysticks' event state, which empties SDL's
// queue, is set next: the moment a signal's quit request was once lost.
SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
    static auto real_set = next_symbol<SDL_Surface* (*)(int, int, int, Uint32)>("SDL_SetVideoMode");
    SDL_Surface* surface = real_set(width, height, bpp, flags);
    if (term_at_start && on_main_thread()) {
        term_at_start = false;
        raise(SIGTERM);  // handled on this thread before raise returns
        real_queue_too = true;
    }
    return surface;
}

Uint32 SDL_GetTicks(void) { return fake_clock.load(); }

void SDL_Delay(Uint32 ms) {
    if (!on_main_thread()) {
        static auto real_delay = next_symbol<void (*)(Uint32)>("SDL_Delay");
        real_delay(ms);
        return;
    }
    fake_clock += ms;
}

}  // extern "C"

// Headless front-end harness: a fake clock (SDL_GetTicks and SDL_Delay are
// wrapped at link time), scripted passes of events (SDL_PollEvent is wrapped),
// a temporary start-up folder holding the generated data, and pixel helpers.
#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace harness {

// The fake clock: SDL_GetTicks returns it, SDL_Delay(ms) advances it by ms.
void set_ticks(uint32_t ms);
uint32_t ticks();
// Milliseconds and calls of SDL_Delay since the last reset().
uint64_t delayed_ms();
unsigned delay_calls();
// Runs after every SDL_Delay, once the clock has moved (for example to script
// events at a given moment with add_pass).
void on_delay(std::function<void(uint32_t ms)> hook);

// Scripted events. Each pass is what one drain of the queue sees: its events
// one per SDL_PollEvent call, then one call that returns 0; the next call
// starts the next pass. Once the script runs out every poll returns 0, and a
// run that keeps polling far beyond it aborts, so a menu waiting for input
// never hangs a test.
using Pass = std::vector<SDL_Event>;
void script(std::vector<Pass> passes);
void add_pass(Pass pass);
size_t passes_left();
// Events polled since reset(), in order.
const std::vector<SDL_Event>& polled();
// Polls go to SDL's real queue instead of the script (events pushed with SDL_PushEvent).
void use_real_events(bool real);

// Clock to 0, no script, no hook, counters cleared.
void reset();

SDL_Event key_down(SDLKey key);
SDL_Event key_up(SDLKey key);
SDL_Event joy_down(int button, int which = 0);
SDL_Event joy_up(int button, int which = 0);
SDL_Event quit_event();

// SDL video on the dummy driver and a 320x240 16-bit screen in `screen`.
void ensure_screen();

// Frees what a full start-up made (back buffer, fonts, tiles, sounds, music)
// and closes the audio device, so that the next start-up begins afresh.
void release_front_end();
// The full start-up, start_front_end(1), in the current start-up folder with
// the splash (or the background fade) cut short by a key press; then reset().
// Gives the menus their assets, colours and audio.
void start_menus();

// Pixel value at (x, y), read row by row through the pitch.
uint32_t pixel(SDL_Surface* surface, int x, int y);
// Its 8-bit red, green and blue.
std::array<uint8_t, 3> rgb(SDL_Surface* surface, int x, int y);
// Writes surface as <build>/screenshots/<name>.bmp for looking at by eye; returns the path.
std::string save_screenshot(SDL_Surface* surface, const std::string& name);

}  // namespace harness

// A temporary start-up folder with a copy of the generated data/ folder,
// made the current and the start-up directory; the previous current
// directory comes back when it goes away.
struct FrontendFolder : TempDir {
    FrontendFolder(bool with_data = true);
    ~FrontendFolder();
    std::string data(const std::string& name) const { return path + "/data/" + name; }

private:
    std::string previous_dir;
};

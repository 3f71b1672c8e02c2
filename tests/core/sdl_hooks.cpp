/*
 * Stands between the core's SDL clock, delay and audio-lock calls and SDL itself: the __wrap_
 * functions consult fake_clock and audio_lock_hook, and reach SDL through the __real_ names that
 * the linker supplies.
 */
#include "sdl_hooks.h"

#include <SDL.h>

extern "C" {
Uint32 __real_SDL_GetTicks(void);
void __real_SDL_Delay(Uint32 ms);
void __real_SDL_LockAudio(void);
void __real_SDL_UnlockAudio(void);
}

namespace {
FakeClock* fake_clock;
}

std::function<void(bool)> audio_lock_hook;

FakeClock::FakeClock(uint32_t start) : now(start) { fake_clock = this; }
// Clears the pointer even if another FakeClock exists, so two must not overlap.
FakeClock::~FakeClock() { fake_clock = nullptr; }

extern "C" {

Uint32 __wrap_SDL_GetTicks(void) { return fake_clock ? fake_clock->now : __real_SDL_GetTicks(); }

void __wrap_SDL_Delay(Uint32 ms) {
    if (!fake_clock) return __real_SDL_Delay(ms);
    fake_clock->now += ms;
    fake_clock->delays.push_back(ms);
    if (fake_clock->after_delay) fake_clock->after_delay();
}

void __wrap_SDL_LockAudio(void) {
    __real_SDL_LockAudio();
    if (audio_lock_hook) audio_lock_hook(true);
}

void __wrap_SDL_UnlockAudio(void) {
    if (audio_lock_hook) audio_lock_hook(false);
    __real_SDL_UnlockAudio();
}
}

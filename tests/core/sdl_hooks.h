// SDL calls of the core seen by the core tests (wrapped at link time): a fake
// clock that a test can switch on, and hooks around the audio lock. Without
// them every call goes to SDL itself.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

// While one exists, SDL_GetTicks returns its time and SDL_Delay adds to it
// (and records the request) instead of waiting.
struct FakeClock {
    explicit FakeClock(uint32_t start = 0);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    uint32_t now;
    std::vector<uint32_t> delays;
    std::function<void()> after_delay;  // runs after each SDL_Delay, once the time moved
};

// Runs with true on every SDL_LockAudio (once taken) and with false on every
// SDL_UnlockAudio (before it is released), while set.
extern std::function<void(bool locking)> audio_lock_hook;

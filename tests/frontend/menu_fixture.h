// What the menu tests share: the front end started once in a start-up folder,
// and a record of the waits that shows which animations and boxes ran.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "harness.h"

// A start-up folder that stays for the whole run, made the current and the
// start-up directory; then the full front-end start-up (harness::start_menus)
// unless one is in place.
void ensure_menus();

// Records the waits from now on. trace() lists them with the frame waits of
// present_back_buffer (10 ms) left out and each run of animation frames
// (15 ms) as "15x<frames>": a main-menu visit (opening and closing) adds 20
// frames, a file-manager visit 20 and a save-state menu visit 16; the other
// waits appear as their milliseconds.
struct WaitTrace {
    // also, if given, runs after each wait is recorded (the harness has one hook).
    explicit WaitTrace(std::function<void(uint32_t ms)> also = nullptr);
    std::vector<std::string> trace() const;
    std::vector<unsigned> waits;
    unsigned waits_past_script = 0;
    static constexpr unsigned WAITS_PAST_SCRIPT_LIMIT = 5000;
};

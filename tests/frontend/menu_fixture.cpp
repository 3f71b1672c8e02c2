#include "menu_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/paths.h"
#include "frontend/startup.h"

void ensure_menus() {
    static std::unique_ptr<FrontendFolder> folder;
    if (!folder) folder = std::make_unique<FrontendFolder>();
    // Set even when the start-up is kept: the test before may have moved to a folder since removed.
    set_startup_dir(folder->path.c_str());
    if (chdir(folder->path.c_str()) != 0) std::abort();
    if (back_buffer && menu_sounds[0]) return;  // another test's start-up is still in place
    harness::start_menus();
}

WaitTrace::WaitTrace(std::function<void(uint32_t)> also) {
    // The hook holds this, so the trace must stay alive and in place while delays can still occur.
    harness::on_delay([this, also](uint32_t ms) {
        waits.push_back(ms);
        if (also) also(ms);
        // A menu that does not return on its script fails fast.
        if (harness::passes_left() == 0 && ++waits_past_script > WAITS_PAST_SCRIPT_LIMIT) {
            std::fprintf(stderr, "menu test: the menu still runs long after its script ran out\n");
            std::abort();
        }
    });
}

// Joins runs of 15 ms waits and skips 10 ms ones, which do not break a run: 15, 10, 15, 200 gives
// "15x2", "200".
std::vector<std::string> WaitTrace::trace() const {
    std::vector<std::string> out;
    unsigned frames = 0;
    auto flush = [&] {
        if (frames) out.push_back("15x" + std::to_string(frames));
        frames = 0;
    };
    for (unsigned ms : waits) {
        if (ms == 10) continue;
        if (ms == 15) {
            ++frames;
            continue;
        }
        flush();
        out.push_back(std::to_string(ms));
    }
    flush();
    return out;
}

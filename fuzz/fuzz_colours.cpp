// The menu colours file, data/colors.txt in the start-up directory, read by
// load_menu_colours into a back buffer of the screen's 16-bit format.
#include <SDL.h>
#include <sys/stat.h>

#include <cstdint>

#include "frontend/startup.h"
#include "support.h"

namespace {

std::string path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    use_dummy_sdl();
    mkdir(fuzz_path("data").c_str(), 0700);
    path = fuzz_path("data/colors.txt");
    back_buffer = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 16, 0xF800, 0x07E0, 0x001F, 0);
    if (!back_buffer) fuzz_fail("no back buffer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    write_input_file(path, data, size);
    load_menu_colours();
    fuzz_check(window_shadow_base == window_shadow_colour && window_frame_base == window_frame_colour,
               "the pulse's base colours differ from the loaded ones");
    fuzz_check(highlight_colour <= 0xFFFF && bar_frame_colour <= 0xFFFF && bar_fill_colour <= 0xFFFF,
               "a colour outside the 16-bit format");
    return 0;
}

// Placeholder until input mapping lands: only a quit request is acted on.
#include "core/input.h"

#include <SDL.h>

#include <cstdlib>

void reset_input() {}

void poll_input() {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (event.type == SDL_QUIT) std::exit(0);
}

// The harness itself: the wrapped clock and the scripted passes.
#include <gtest/gtest.h>

#include "harness.h"

#include <unistd.h>

#include <filesystem>

#include "core/paths.h"

TEST(Harness, DelayMovesTheFakeClockAndRunsTheHook) {
    harness::reset();
    harness::set_ticks(1000);
    std::vector<uint32_t> seen;
    harness::on_delay([&](uint32_t) { seen.push_back(SDL_GetTicks()); });
    SDL_Delay(10);
    SDL_Delay(5);
    EXPECT_EQ(SDL_GetTicks(), 1015u);
    // The hook reads 1010 after the first delay of 10, so the clock has already moved when the
    // hook runs.
    EXPECT_EQ(seen, (std::vector<uint32_t>{1010, 1015}));
    EXPECT_EQ(harness::delayed_ms(), 15u);
    EXPECT_EQ(harness::delay_calls(), 2u);
}

TEST(Harness, EachPassEndsWithAnEmptyPoll) {
    harness::reset();
    harness::script({{harness::key_down(SDLK_a), harness::key_up(SDLK_a)}, {}, {harness::quit_event()}});
    SDL_Event e;
    std::vector<int> types;
    for (int i = 0; i < 6; ++i) types.push_back(SDL_PollEvent(&e) ? e.type : 0);
    // Polls 1 and 2 give the two keys and poll 3 ends that pass. Poll 4 is the empty pass, which
    // costs one poll of its own, and polls 5 and 6 are the quit event and the end of its pass.
    EXPECT_EQ(types, (std::vector<int>{SDL_KEYDOWN, SDL_KEYUP, 0, 0, SDL_QUIT, 0}));
    EXPECT_EQ(harness::passes_left(), 0u);
    EXPECT_EQ(harness::polled().size(), 3u);
}

TEST(Harness, FolderHoldsTheGeneratedData) {
    harness::reset();
    FrontendFolder folder;
    EXPECT_TRUE(std::filesystem::exists(folder.data("disk0.bmp")));
    char cwd[PATH_CAPACITY];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The working directory is the fixture's folder; both sides are resolved in case the path runs
    // through a symbolic link.
    EXPECT_EQ(std::filesystem::canonical(cwd), std::filesystem::canonical(folder.path));
}

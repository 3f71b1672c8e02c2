// The menu round trip from the running machine: the menu runs, the machine
// goes on where it was, and the fade-out is left out when a drive changed.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <cstring>

#include "core/display.h"
#include "core/emulation.h"
#include "core/floppy.h"
#include "core/memory.h"
#include "frontend/frontend.h"
#include "menu_fixture.h"

namespace {

struct EnterMenu : ::testing::Test {
    void SetUp() override {
        ensure_menus();
        harness::reset();
        test_machine_reset();
        test_chips_reset();
        emulation_running = 1;
        sound_option = 0;
        frameskip_option = 2;
        current_frameskip = 80;
        menu_cursor = 0;
        menu_quit_requested = 0;
        Mix_VolumeMusic(50);
    }
    void TearDown() override { emulation_running = 0; }
};

TEST_F(EnterMenu, RunGoesOnWhereTheMachineWasAfterTheFadeOut) {
    put_ram_long(0x6000, 0xDEADBEEF);
    cpu.pc = 0x1234;
    drive_a_changed = 1;  // left from before: cleared on entry
    drive_b_changed = 1;
    harness::script({{harness::key_down(SDLK_BACKSPACE)}});
    enter_menu();
    EXPECT_EQ(harness::passes_left(), 0u);
    EXPECT_EQ(ram_long(0x6000), 0xDEADBEEFu);
    EXPECT_EQ(cpu.pc, 0x1234u);
    EXPECT_EQ(drive_a_changed | drive_b_changed, 0);
    EXPECT_EQ(current_frameskip, 2);
    EXPECT_EQ(Mix_VolumeMusic(-1), 16);  // faded in to 80, out to 16
}

TEST_F(EnterMenu, AChangedDriveLeavesOutTheFadeOut) {
    // Stands in for the file manager choosing a disk for drive A while the menu runs.
    harness::on_delay([](uint32_t) {
        if (!drive_a_changed) {
            std::strcpy(drive_a_name, "/nonexistent/game.st");
            drive_a_changed = 1;
        }
    });
    harness::script({{harness::key_down(SDLK_2)}});
    enter_menu();
    EXPECT_EQ(drive_a_changed, 1);
    EXPECT_EQ(Mix_VolumeMusic(-1), 80);
}

}  // namespace

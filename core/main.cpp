// Process entry: front end, ROM, one menu visit, then the emulation loop.
#include <SDL.h>

#include <cstdlib>

#include "core/diskchange.h"
#include "core/display.h"
#include "core/emulation.h"
#include "core/paths.h"
#include "core/rom.h"
#include "frontend/frontend.h"

// Every way out of the process goes through exit; pending disk changes go first.
static void flush_all_disk_changes() {
    flush_disk_changes(0);
    flush_disk_changes(1);
}

int main(int, char**) {
    capture_startup_dir();
    std::atexit(flush_all_disk_changes);
    start_front_end(1);
    while (rom_load() != ROM_OK) {
        report_rom_failure();
        show_rom_error();
    }
    run_main_menu();
    menu_exit_hook();
    load_drive_icons();
    for (;;) run_emulation();
}

// Process entry. Until the emulation loop lands, start-up loads the ROM and reports.
#include <cstdio>

#include "core/paths.h"
#include "core/rom.h"

int main() {
    capture_startup_dir();
    int result = rom_load();
    if (result != ROM_OK) {
        std::printf("ROM not found\n");
        return 1;
    }
    std::printf("ROM loaded: TOS %X.%02X\n", tos_version >> 8, tos_version & 0xFF);
    return 0;
}

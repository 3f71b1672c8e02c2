// The ROM loader and patcher on files of any size.
// Input: the file's length (32 bits, taken modulo 3 MB), then chunks placed in
// it: a 32-bit offset, a 16-bit length and that many bytes. The rest of the
// file reads as zeros.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "core/rom.h"
#include "support.h"

namespace {

constexpr uint32_t LARGEST_FILE = 3 * 0x100000;
std::string path;

void make_rom_file(InputReader in) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) fuzz_fail("cannot create the ROM file");
    const uint32_t length = in.u32() % (LARGEST_FILE + 1);
    if (ftruncate(fd, length) != 0) fuzz_fail("cannot size the ROM file");
    while (in.size > 0 && length > 0) {
        const uint32_t offset = in.u32() % length;
        size_t count = std::min<size_t>(in.u16(), in.size);
        count = std::min<size_t>(count, length - offset);
        if (count > 0 && pwrite(fd, in.data, count, offset) != static_cast<ssize_t>(count))
            fuzz_fail("cannot write the ROM file");
        in.data += count;
        in.size -= count;
    }
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    path = fuzz_path("rom");
    std::snprintf(rom_path, sizeof rom_path, "%s", path.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    make_rom_file(InputReader{data, size});
    const uint8_t* before = rom_buffer;
    const int result = rom_load();
    fuzz_check(result == ROM_OK || result == ROM_SHORT_READ, "unexpected ROM result");
    if (result == ROM_OK) {
        fuzz_check(rom_buffer && ram_buffer && ram_base == ram_buffer, "buffers missing after a load");
        fuzz_check(rom_offset == 0 || rom_offset == 0x1C0000, "ROM offset");
        // The reset vectors come from the image's start.
        fuzz_check(std::memcmp(ram_buffer, rom_buffer + rom_offset, 8) == 0, "reset vectors not copied");
        rom_reset_check();
    } else {
        fuzz_check(rom_buffer == before, "a failed load replaced the ROM");
    }
    return 0;
}

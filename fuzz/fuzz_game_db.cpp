// The game-name list (data/stgames23.gz of the start-up folder) with lookups,
// and a folder's cache file (stcache3.txt of the current folder) with searches.
// Input: one byte (bit 0: a cache file, else a list), a checksum to look up
// (32 bits), then the file's bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "frontend/game_db.h"
#include "support.h"

namespace {

std::string list_path;
std::string cache_path;

void check_names(uint16_t count, char** names) {
    fuzz_check(count >= 1 && count <= MAX_GAME_NAMES, "name count out of range");
    for (uint16_t i = 0; i < count; ++i) {
        fuzz_check(std::strlen(names[i]) <= GAME_NAME_MAX, "a name longer than the limit");
        for (uint16_t j = 0; j < i; ++j) fuzz_check(std::strcmp(names[i], names[j]) != 0, "a name twice");
    }
}

void look_up(uint32_t checksum) {
    uint16_t count = 0;
    char** names = nullptr;
    if (!lookup_game_names(checksum, &count, &names)) return;
    check_names(count, names);
    free_name_list(count, names);
}

void fuzz_list(uint32_t checksum) {
    if (!load_game_db()) fuzz_fail("the list does not load");
    fuzz_check(game_db_text[GAME_DB_MAX_BYTES] == '\0', "the list text does not end in a NUL");
    for (uint32_t k : {checksum, 0u, 0xABCu, 0xBCu, 0xFFFFFFFFu}) look_up(k);
}

// The cache is read from the current folder; libFuzzer itself needs the
// folder it was started in (fork mode starts its workers by a relative name).
int load_cache_from_fuzz_dir() {
    const int here = open(".", O_RDONLY | O_DIRECTORY);
    if (here < 0 || chdir(fuzz_dir().c_str()) != 0) fuzz_fail("chdir");
    const int loaded = load_name_cache();
    if (fchdir(here) != 0) fuzz_fail("chdir back");
    close(here);
    return loaded;
}

void fuzz_cache() {
    if (!load_cache_from_fuzz_dir()) return;
    for (const CacheRecord* r = get_name_cache(); r; r = r->next) {
        fuzz_check(std::memchr(r->name, 0, sizeof r->name) != nullptr, "a cached name without its end");
        const CacheRecord* found = find_in_name_cache(r->name);
        fuzz_check(found && std::strcmp(found->name, r->name) == 0, "a cached name is not found");
    }
    find_in_name_cache("game.st");
    free_name_cache();
    fuzz_check(get_name_cache() == nullptr, "the cache is not empty after freeing it");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    mkdir(fuzz_path("data").c_str(), 0700);
    list_path = fuzz_path("data/stgames23.gz");
    cache_path = fuzz_path("stcache3.txt");
    build_crc_table();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader in{data, size};
    const bool cache = in.byte() & 1;
    const uint32_t checksum = in.u32();
    write_input_file(cache ? cache_path : list_path, in.data, in.size);
    if (cache)
        fuzz_cache();
    else
        fuzz_list(checksum);
    return 0;
}

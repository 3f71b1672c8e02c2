/*
 * Turns file contents into a checksum, finds the game names listed under a checksum, and remembers
 * checksums by file name so they can be looked up again. The name list is one big text in memory,
 * searched directly on each lookup, while the remembered checksums sit in a singly linked list
 * with the newest record first. build_crc_table must run before the first checksum and
 * load_game_db before the first name lookup; without a loaded list a lookup simply finds nothing.
 * Name arrays handed out belong to the caller, but cache records stay owned here and die with
 * free_name_cache or the next successful opening of a cache file.
 */
#include "frontend/game_db.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fileio.h"
#include "core/paths.h"

char* game_db_text;
uint32_t crc_table[256];

static CacheRecord* name_cache;

int load_game_db() {
    // The old list goes first, so any failure below leaves game_db_text null and lookups return 0.
    std::free(game_db_text);
    game_db_text = nullptr;
    char path[PATH_CAPACITY];
    if (!startup_path("./data/stgames23.gz", path)) return 0;
    const int fd = open_regular_fd(path);
    if (fd < 0) return 0;
    gzFile gz = gzdopen(fd, "rb");
    if (!gz) {
        // gzdopen takes over the descriptor only when it succeeds; from then on gzclose closes
        // both.
        close(fd);
        return 0;
    }
    // One byte more than is read, so the text always ends in a NUL.
    char* text = static_cast<char*>(std::calloc(GAME_DB_MAX_BYTES + 1, 1));
    if (!text) {
        gzclose(gz);
        return 0;
    }
    // A shorter list leaves the rest zero; a longer one is cut.
    gzread(gz, text, GAME_DB_MAX_BYTES);
    gzclose(gz);
    game_db_text = text;
    return 1;
}

void build_crc_table() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // One step per bit of the index: for n = 128, seven plain shifts bring c to 1 and the
        // eighth gives 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        crc_table[n] = c;
    }
}

uint32_t crc32(const uint8_t* data, size_t length) {
    // Same value the full formula gives for no bytes, without touching data, which may then be
    // null.
    if (length == 0) return 0;
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) c = crc_table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

namespace {

// Adds the text [from, to) to list unless it is already there or the list is
// full; names longer than GAME_NAME_MAX are cut. False when out of memory.
bool add_name(char** list, uint16_t& count, const char* from, const char* to) {
    size_t length = static_cast<size_t>(to - from);
    // Cutting comes before the comparison, so two names that share their first 99 characters count
    // as one.
    if (length > GAME_NAME_MAX) length = GAME_NAME_MAX;
    if (count >= MAX_GAME_NAMES) return true;
    for (uint16_t i = 0; i < count; ++i)
        if (std::strlen(list[i]) == length && std::memcmp(list[i], from, length) == 0) return true;
    char* name = static_cast<char*>(std::calloc(length + 1 + NAME_SUFFIX_ROOM, 1));
    if (!name) return false;
    std::memcpy(name, from, length);
    list[count++] = name;
    return true;
}

}  // namespace

int lookup_game_names(uint32_t checksum, uint16_t* count, char*** names) {
    if (!game_db_text) return 0;
    char key[16];
    // Lower-case hex without leading zeros: 0x00AB12CD is searched for as "ab12cd".
    std::snprintf(key, sizeof key, "%x", checksum);
    const char* at = std::strstr(game_db_text, key);
    if (!at) return 0;
    const char* colon = std::strchr(at, ':');
    if (!colon) return 0;
    const char* start = colon + 1;
    const char* end = std::strchr(start, '\n');
    // The last line may lack a newline; its names then run to the end of the text.
    if (!end) end = start + std::strlen(start);

    char** list = static_cast<char**>(std::calloc(MAX_GAME_NAMES, sizeof(char*)));
    if (!list) return 0;
    uint16_t n = 0;
    auto next_semicolon = [end](const char* from) {
        return static_cast<const char*>(std::memchr(from, ';', static_cast<size_t>(end - from)));
    };
    const char* semicolon = next_semicolon(start);
    if (!semicolon) {
        add_name(list, n, start, end);
    } else if (add_name(list, n, start, semicolon)) {
        // Every further name starts two characters after its semicolon.
        const char* next = semicolon + 2;
        // For "Alpha; Beta" the second name starts at the B. A semicolon as the last character
        // puts next past end, which stops the loop before memchr could get a negative length.
        while (next <= end) {
            semicolon = next_semicolon(next);
            if (!add_name(list, n, next, semicolon ? semicolon : end) || !semicolon) break;
            next = semicolon + 2;
        }
    }
    if (n == 0) {
        std::free(list);
        return 0;
    }
    *count = n;
    *names = list;
    return 1;
}

void free_name_list(uint16_t count, char** names) {
    if (!names) return;
    // The array has MAX_GAME_NAMES slots, so a larger count must not be followed.
    for (uint16_t i = 0; i < count && i < MAX_GAME_NAMES; ++i) std::free(names[i]);
    std::free(names);
}

int load_name_cache() {
    FILE* f = open_regular_file("stcache3.txt");
    if (!f) return 0;
    free_name_cache();
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size <= 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return 0;
    }
    uint8_t record[CACHE_RECORD_SIZE];
    long consumed = 0;
    while (consumed < size && std::fread(record, 1, sizeof record, f) == sizeof record) {
        consumed += static_cast<long>(sizeof record);
        // A name must end inside its field; a record whose name does not is skipped.
        if (!std::memchr(record, 0, CACHE_NAME_FIELD)) continue;
        auto* r = static_cast<CacheRecord*>(std::calloc(1, sizeof(CacheRecord)));
        if (!r) {
            std::fclose(f);
            return 0;
        }
        // The terminator is not copied: calloc has already zeroed the field, and the check above
        // keeps the length below 128.
        std::memcpy(r->name, record, std::strlen(reinterpret_cast<const char*>(record)));
        std::memcpy(&r->crc, record + CACHE_NAME_FIELD, sizeof r->crc);
        r->next = name_cache;
        name_cache = r;
    }
    std::fclose(f);
    return 1;
}

const CacheRecord* find_in_name_cache(const char* name) {
    for (const CacheRecord* r = name_cache; r; r = r->next)
        if (std::strcmp(r->name, name) == 0) return r;
    return nullptr;
}

void free_name_cache() {
    while (name_cache) {
        CacheRecord* next = name_cache->next;
        std::free(name_cache);
        name_cache = next;
    }
}

const CacheRecord* get_name_cache() { return name_cache; }

int add_to_name_cache(const char* name, uint32_t checksum) {
    auto* r = static_cast<CacheRecord*>(std::calloc(1, sizeof(CacheRecord)));
    if (!r) return 0;
    std::snprintf(r->name, sizeof r->name, "%s", name);
    r->crc = checksum;
    // Going in at the front makes this record the one found when an older one has the same name.
    r->next = name_cache;
    name_cache = r;
    return 1;
}

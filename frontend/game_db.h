// The game-name list keyed by checksum, and the per-folder cache of file checksums.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int GAME_DB_MAX_BYTES = 215040;
constexpr int GAME_NAME_MAX = 99;
constexpr int MAX_GAME_NAMES = 20;
// Room each looked-up name has beyond its end for a suffix such as "(B)".
constexpr int NAME_SUFFIX_ROOM = 3;

// The whole decompressed list, NUL-terminated; null when not loaded.
extern char* game_db_text;
extern uint32_t crc_table[256];

// The names found for one checksum; each text has NAME_SUFFIX_ROOM spare characters.
struct NameList {
    char** names;
    uint16_t count;
};

// One file of a folder's "stcache3.txt": a 128-byte name field, the checksum in
// host order, then 4 bytes the file does not use.
constexpr size_t CACHE_NAME_FIELD = 128;
constexpr size_t CACHE_RECORD_SIZE = 136;
struct CacheRecord {
    char name[CACHE_NAME_FIELD];
    uint32_t crc;
    CacheRecord* next;
};

// "./data/stgames23.gz" of the start-up folder; 1 loaded, 0 not.
int load_game_db();
void build_crc_table();
uint32_t crc32(const uint8_t* data, size_t length);

// 1 and a fresh array of distinct names (owned by the caller) when the list
// knows the checksum, else 0.
int lookup_game_names(uint32_t checksum, uint16_t* count, char*** names);
void free_name_list(uint16_t count, char** names);

// Reads "stcache3.txt" of the current folder; 1 loaded, 0 not.
int load_name_cache();
const CacheRecord* find_in_name_cache(const char* name);
void free_name_cache();
const CacheRecord* get_name_cache();
int add_to_name_cache(const char* name, uint32_t checksum);

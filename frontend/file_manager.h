// The file manager: browse folders and choose a disk image for drive A or B.
#pragma once
#include <dirent.h>

#include <cstdint>

#include "frontend/game_db.h"

constexpr int MAX_FILE_ENTRIES = 1024;
constexpr int LIST_ROWS = 13;
constexpr uint8_t FILE_TYPE_FILE = 0;
constexpr uint8_t FILE_TYPE_DIR = 4;
constexpr int FILE_NAME_CAPACITY = sizeof(dirent::d_name);

// One entry of the folder. `name` keeps the spelling the directory gave it, for
// every file operation and the drive; `lower` is its lower-cased form for
// display, sorting and the cache search, with room for a duplicate suffix.
struct FileRecord {
    char name[FILE_NAME_CAPACITY];
    char lower[FILE_NAME_CAPACITY + NAME_SUFFIX_ROOM];
    uint8_t type;
};

// One line of the listing: the record it opens and the text shown and sorted
// (the record's `lower`, or one of the game titles of a NameList).
struct FileItem {
    FileRecord* record;
    char* display;
};

extern FileRecord* file_records;
extern FileItem* file_items;
extern int file_count;
extern NameList* name_lists;

extern int list_cursor;
extern int list_first;
extern int list_end;
extern int list_blink;

extern int held_up;
extern int held_down;
extern int held_page_up;
extern int held_page_down;
extern int repeat_counter;

// The directory reader scan_directory uses (readdir); tests replace it to fix
// the order in which entries come.
using FolderReader = dirent* (*)(DIR*);
extern FolderReader read_folder_entry;

// 1 when a disk was chosen, -1 when cancelled or the folder cannot be read, 0 for an empty listing.
int run_filemanager();
// Lists dir and makes it the current directory; 0, or -1 when it cannot be opened or entered.
int scan_directory(const char* dir);
void draw_file_list();
// 0 go on, 1 disk chosen, -1 leave.
int filemanager_input();
int compare_by_display(const void* a, const void* b);

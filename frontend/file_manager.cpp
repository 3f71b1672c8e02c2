#include "frontend/file_manager.h"

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/fileio.h"
#include "core/floppy.h"
#include "frontend/main_menu.h"
#include "frontend/menu_kit.h"
#include "frontend/startup.h"

FileRecord* file_records;
FileItem* file_items;
int file_count;
// Indexed by a line's position during the scan, before sorting. After sort_files the index no
// longer matches the line on screen, so use it for freeing, not for lookups.
NameList* name_lists;

int list_cursor;
int list_first;
// One past the last visible line. draw_file_list moves it together with list_first and cuts it to
// file_count.
int list_end = LIST_ROWS;
int list_blink;

int held_up;
int held_down;
int held_page_up;
int held_page_down;
int repeat_counter;

FolderReader read_folder_entry = readdir;

namespace {

constexpr const char* SEPARATOR = "----------------------------------";
constexpr int VALIDATED_LINES = 16;
// Compared with the lower-cased name, so entries here must be lower case. The parent folder ".."
// is absent and stays selectable.
constexpr const char* HIDDEN_NAMES[] = {".", "rom", "stcache3.txt", "1st_read.bin", "ip.bin"};

void draw_progress_box(int value, int max) {
    draw_window(80, 64, 172, 48, "Process");
    draw_progress_bar(84, 92, 150, 12, value, max);
    draw_text(14, 9, "Please wait");
    present_back_buffer();
}

// Display texts point into the records or the name lists, so all of them go together. The
// name_lists array itself is kept for the next scan; its entries are reset so that a second call
// frees nothing twice.
void release_listing() {
    std::free(file_items);
    std::free(file_records);
    file_items = nullptr;
    file_records = nullptr;
    if (!name_lists) return;
    for (int i = 0; i < MAX_FILE_ENTRIES; ++i) {
        if (name_lists[i].names) free_name_list(name_lists[i].count, name_lists[i].names);
        name_lists[i] = NameList{};
    }
}

bool is_dot_entry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// Fills record from a directory entry of dir; false when the entry is hidden.
bool take_entry(const char* dir, const char* name, FileRecord& record) {
    // Stops one byte early to leave room for the terminator, so an overlong name is cut. The cast
    // matters because tolower is undefined for negative char values.
    size_t length = 0;
    for (; name[length] && length + 1 < sizeof record.name; ++length) {
        record.name[length] = name[length];
        record.lower[length] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[length])));
    }
    record.name[length] = '\0';
    record.lower[length] = '\0';
    for (const char* hidden : HIDDEN_NAMES)
        if (std::strcmp(record.lower, hidden) == 0) return false;
    record.type = FILE_TYPE_FILE;
    char path[PATH_CAPACITY];
    // The path goes through dir because the scan has not changed folder yet. If it does not fit or
    // stat fails, the entry stays a plain file.
    const int n = std::snprintf(path, sizeof path, "%s/%s", dir, record.name);
    struct stat st;
    if (n > 0 && static_cast<size_t>(n) < sizeof path && stat(path, &st) == 0 && S_ISDIR(st.st_mode))
        record.type = FILE_TYPE_DIR;
    return true;
}

// Folders to the front in the order the directory gave them.
void move_folders_first(int count) {
    // Each file found swaps places with the next folder after it. With f1 f2 D1 D2 the steps give
    // D1 f2 f1 D2, then D1 D2 f1 f2. Files may change order, which the later sort settles. Whole
    // records move, so this must run before any item points at them.
    for (int k = 0; k < count; ++k) {
        if (file_records[k].type == FILE_TYPE_DIR) continue;
        int j = k + 1;
        while (j < count && file_records[j].type != FILE_TYPE_DIR) ++j;
        if (j == count) break;
        std::swap(file_records[k], file_records[j]);
    }
}

// Gives line l the titles the cache and the list know for its file: the first
// replaces its text, each further one gets a new line at next_free.
void add_game_titles(int l, int& next_free) {
    FileItem& line = file_items[l];
    // With no free line left, even the first title is skipped and the file keeps its own name.
    if (line.record->type != FILE_TYPE_FILE || next_free >= MAX_FILE_ENTRIES) return;
    // The display text is still the record's lower-cased name here; duplicate suffixes come later
    // and would spoil this search.
    const CacheRecord* cached = find_in_name_cache(line.display);
    if (!cached || cached->crc == 0) return;
    // Each line keeps its own titles, so no line's text is freed under it.
    NameList& titles = name_lists[l];
    if (!lookup_game_names(cached->crc, &titles.count, &titles.names)) return;
    line.display = titles.names[0];
    for (int t = 1; t < titles.count && next_free < MAX_FILE_ENTRIES; ++t, ++next_free) {
        file_records[next_free] = *line.record;
        file_records[next_free].type = FILE_TYPE_FILE;
        file_items[next_free] = FileItem{&file_records[next_free], titles.names[t]};
    }
}

bool another_line_shows(int m, const char* text) {
    for (int i = 0; i < file_count; ++i)
        if (i != m && std::strcmp(file_items[i].display, text) == 0) return true;
    return false;
}

// Of equal texts all but the last get "(B)", "(C)", ... in line order. The
// suffix goes on the display text only; past 'Z' a line keeps its plain text.
void add_duplicate_suffixes() {
    for (int m = 0; m < file_count; ++m) {
        char* text = file_items[m].display;
        const size_t length = std::strlen(text);
        for (char letter = 'B'; another_line_shows(m, text); ++letter) {
            if (letter > 'Z') {
                text[length] = '\0';
                break;
            }
            text[length] = '(';
            text[length + 1] = letter;
            text[length + 2] = ')';
            text[length + 3] = '\0';
        }
    }
}

// Relies on folders already being in front: it skips them, leaving them in directory order, and
// sorts the rest.
void sort_files() {
    int first_file = 0;
    while (first_file < file_count && file_items[first_file].record->type == FILE_TYPE_DIR) ++first_file;
    if (first_file < file_count)
        std::qsort(file_items + first_file, static_cast<size_t>(file_count - first_file), sizeof(FileItem),
                   compare_by_display);
}

// The drive keeps a full path, so the disk is found again whatever folder is current later.
bool full_path(const char* name, char* out) {
    char cwd[PATH_CAPACITY];
    if (!getcwd(cwd, sizeof cwd)) return false;
    const size_t cwd_length = std::strlen(cwd);
    // The root folder already ends in a slash, so "/" and "a.st" give "/a.st", while "/disks"
    // gives "/disks/a.st".
    const char* slash = cwd_length > 0 && cwd[cwd_length - 1] == '/' ? "" : "/";
    const int n = std::snprintf(out, PATH_CAPACITY, "%s%s%s", cwd, slash, name);
    return n > 0 && static_cast<size_t>(n) < PATH_CAPACITY;
}

// The selected line: a folder is entered, a file goes to drive A (or B).
int choose_line(bool drive_a, int result) {
    // Returns the caller's result unchanged when nothing is chosen or a folder was entered, -1
    // when the folder cannot be scanned, and 1 once a drive has its new path and changed flag.
    if (list_cursor < 0 || list_cursor >= file_count) return result;
    const FileRecord& record = *file_items[list_cursor].record;
    if (record.type == FILE_TYPE_DIR || is_dot_entry(record.name)) {
        char dir[FILE_NAME_CAPACITY];  // the scan frees the record
        std::snprintf(dir, sizeof dir, "%s", record.name);
        return scan_directory(dir) != 0 ? -1 : result;
    }
    char path[PATH_CAPACITY];
    // A path that cannot be built whole leaves the drive as it was.
    if (!full_path(record.name, path)) return result;
    std::snprintf(drive_a ? drive_a_name : drive_b_name, PATH_CAPACITY, "%s", path);
    (drive_a ? drive_a_changed : drive_b_changed) = 1;
    return 1;
}

enum class Command { NONE, UP, DOWN, PAGE_UP, PAGE_DOWN, LAST, FIRST, DRIVE_A, DRIVE_B, CANCEL };

Command key_command(SDLKey key) {
    switch (key) {
        case SDLK_UP: case SDLK_w: return Command::UP;
        case SDLK_DOWN: case SDLK_s: return Command::DOWN;
        case SDLK_LEFT: case SDLK_a: return Command::PAGE_UP;
        case SDLK_RIGHT: case SDLK_d: return Command::PAGE_DOWN;
        case SDLK_TAB: case SDLK_1: return Command::LAST;
        case SDLK_BACKSPACE: case SDLK_2: return Command::FIRST;
        case SDLK_RETURN: case SDLK_e: case SDLK_z: case SDLK_LCTRL: return Command::DRIVE_A;
        case SDLK_SPACE: case SDLK_c: case SDLK_x: case SDLK_LSHIFT: return Command::DRIVE_B;
        case SDLK_q: case SDLK_LALT: return Command::CANCEL;
        default: return Command::NONE;
    }
}

Command button_command(int button) {
    switch (button) {
        case 0: return Command::UP;
        case 4: return Command::DOWN;
        case 2: return Command::PAGE_UP;
        case 6: return Command::PAGE_DOWN;
        case 10: return Command::LAST;
        case 11: return Command::FIRST;
        case 15: return Command::DRIVE_A;
        case 12: return Command::DRIVE_B;
        case 13: return Command::CANCEL;
        default: return Command::NONE;
    }
}

// Held state belongs to the command, not the key: releasing either Up or W ends the upward
// movement. Commands without a held flag need no release.
void release(Command c) {
    switch (c) {
        case Command::UP: held_up = 0; break;
        case Command::DOWN: held_down = 0; break;
        case Command::PAGE_UP: held_page_up = 0; break;
        case Command::PAGE_DOWN: held_page_down = 0; break;
        default: break;
    }
}

// The first held direction acts on the frame of its press and every fourth frame after.
void repeat_held_direction() {
    if (repeat_counter % 4 == 0) {
        if (held_up) {
            play_click_sound();
            if (list_cursor > 0) --list_cursor;
        } else if (held_down) {
            play_click_sound();
            if (list_cursor + 1 < file_count) ++list_cursor;
        } else if (held_page_up) {
            play_click_sound();
            list_cursor = list_cursor > LIST_ROWS ? list_cursor - LIST_ROWS : 0;
        } else if (held_page_down) {
            play_click_sound();
            if (list_cursor + LIST_ROWS < file_count) list_cursor += LIST_ROWS;
            else if (file_count > 0) list_cursor = file_count - 1;
        }
    }
    repeat_counter = (repeat_counter + 1) % 4;
}

// A listing is kept while its first lines still exist.
bool listing_still_valid() {
    if (!file_items || file_count <= 0) return false;
    // Names are tried relative to the current directory, so a listing also fails here if the
    // process has moved to a folder without them. The limit keeps reopening a long listing cheap.
    for (int i = 0; i < file_count && i < VALIDATED_LINES; ++i) {
        const FileRecord& record = *file_items[i].record;
        if (record.name[0] == '\0') return false;
        if (record.type == FILE_TYPE_DIR) {
            if (std::strcmp(record.name, "..") == 0) continue;
            DIR* d = opendir(record.name);
            if (!d) return false;
            closedir(d);
        } else {
            FILE* f = open_regular_file(record.name);
            if (!f) return false;
            std::fclose(f);
        }
    }
    return true;
}

void window_animation_frame(int x, int y, int width) {
    draw_background();
    draw_window(x, y, width, 220, "");
    present_back_buffer();
    SDL_Delay(15);
}

}  // namespace

// Orders by byte value, so a title starting with a capital comes before lower-cased file names.
int compare_by_display(const void* a, const void* b) {
    return std::strcmp(static_cast<const FileItem*>(a)->display, static_cast<const FileItem*>(b)->display);
}

// dir must not point into the current listing, which is freed before dir is opened. Any failure
// returns with file_count at 0, so the next run_filemanager scans again.
int scan_directory(const char* dir) {
    list_end = LIST_ROWS;
    list_cursor = 0;
    list_first = 0;
    file_count = 0;
    release_listing();
    draw_progress_box(0, 100);

    file_records = static_cast<FileRecord*>(std::calloc(MAX_FILE_ENTRIES, sizeof(FileRecord)));
    file_items = static_cast<FileItem*>(std::calloc(MAX_FILE_ENTRIES, sizeof(FileItem)));
    if (!name_lists) name_lists = static_cast<NameList*>(std::calloc(MAX_FILE_ENTRIES, sizeof(NameList)));
    if (!file_records || !file_items || !name_lists) return -1;

    DIR* d = opendir(dir);
    if (!d) return -1;
    int taken = 0;
    while (taken < MAX_FILE_ENTRIES) {
        const dirent* entry = read_folder_entry(d);
        if (!entry) break;
        // A hidden entry does not advance the count, so the next entry reuses its slot.
        if (take_entry(dir, entry->d_name, file_records[taken])) ++taken;
    }
    closedir(d);
    // Entered after all entries are read: take_entry builds paths from dir, and a relative dir
    // would resolve wrongly from inside itself.
    if (chdir(dir) != 0) return -1;
    file_count = taken;

    move_folders_first(taken);
    for (int k = 0; k < taken; ++k) file_items[k] = FileItem{&file_records[k], file_records[k].lower};

    load_name_cache();
    play_wait_sound();
    // Title lines are appended behind the real entries. The loop stops at taken, so they are not
    // looked up again.
    int next_free = taken;
    if (taken > 0 && game_db_loaded) {
        for (int l = 0; l < taken; ++l) {
            draw_progress_box(l + 1, taken);
            add_game_titles(l, next_free);
        }
    }
    free_name_cache();
    file_count = next_free;
    if (file_count == 0) return 0;

    // Suffixes go on before sorting, so the sort sees the final texts.
    add_duplicate_suffixes();
    sort_files();
    return 0;
}

void draw_file_list() {
    draw_background();
    draw_window(16, 12, 288, 220, "Filemanager");
    if (list_cursor < list_first) {
        list_first = list_cursor;
        list_end = list_cursor + LIST_ROWS;
    } else if (list_cursor >= list_end) {
        list_first = list_cursor - (LIST_ROWS - 1);
        list_end = list_cursor + 1;
    }
    if (list_end > file_count) list_end = file_count;

    // Three frames plain, then three highlighted, as list_blink runs from 0 to 5.
    const bool blink_on = list_blink % 6 >= 3;
    int row = 2;
    for (int i = list_first; i < list_end; ++i, row += 2) {
        draw_text(3, row - 1, SEPARATOR);
        // Long texts are cut at the window's edge, on screen only.
        SDL_Rect clip{16, 0, 238, 240};
        SDL_SetClipRect(back_buffer, &clip);
        if (i == list_cursor && blink_on) draw_text_highlighted(4, row, file_items[i].display);
        else draw_text(4, row, file_items[i].display);
        // Removes the clip again, otherwise the folder tag and later drawing would be cut too.
        SDL_SetClipRect(back_buffer, nullptr);
        if (file_items[i].record->type == FILE_TYPE_DIR) draw_text(32, row, "#DIR#");
    }
    draw_text(3, row - 1, SEPARATOR);
    present_back_buffer();
    list_blink = (list_blink + 1) % 6;
}

int filemanager_input() {
    int result = 0;
    bool drive_a = false, drive_b = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        Command command = Command::NONE;
        switch (event.type) {
            case SDL_QUIT:
                result = -1;
                menu_quit_requested = 1;
                continue;
            case SDL_KEYUP: release(key_command(event.key.keysym.sym)); continue;
            case SDL_JOYBUTTONUP: release(button_command(event.jbutton.button)); continue;
            case SDL_KEYDOWN: command = key_command(event.key.keysym.sym); break;
            case SDL_JOYBUTTONDOWN: command = button_command(event.jbutton.button); break;
            default: continue;
        }
        repeat_counter = 0;
        play_click_sound();
        bool cancel = false;
        switch (command) {
            case Command::UP: held_up = 1; break;
            case Command::DOWN: held_down = 1; break;
            case Command::PAGE_UP: held_page_up = 1; break;
            case Command::PAGE_DOWN: held_page_down = 1; break;
            case Command::LAST: if (file_count > 0) list_cursor = file_count - 1; break;
            case Command::FIRST: list_cursor = 0; break;
            case Command::DRIVE_A: drive_a = true; break;
            case Command::DRIVE_B: drive_b = true; break;
            case Command::CANCEL: cancel = true; break;
            case Command::NONE: break;
        }
        if (drive_a || drive_b) {
            result = choose_line(drive_a, result);
            break;
        }
        if (cancel) {
            result = -1;
            break;
        }
    }
    repeat_held_direction();
    return result;
}

int run_filemanager() {
    // A direction still held when the last visit ended had its release taken elsewhere.
    held_up = held_down = held_page_up = held_page_down = 0;
    int scan_result = 0;
    if (!listing_still_valid()) scan_result = scan_directory(".");
    play_file_sound();
    draw_background();
    present_back_buffer();
    for (int i = 0; i < 10; ++i) window_animation_frame(126 - 10 * i, 240 - 24 * i, 188 + 10 * i);

    int result = 0;
    if (scan_result != 0) {
        result = -1;
    } else {
        while (file_count > 0) {
            draw_file_list();
            result = filemanager_input();
            if (result != 0) break;
        }
    }

    for (int i = 0; i < 10; ++i) window_animation_frame(36 + 10 * i, 24 + 24 * i, 278 - 10 * i);
    draw_background();
    present_back_buffer();
    return result;
}

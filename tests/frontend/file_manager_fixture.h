// The file manager's test fixture: a start-up folder with a disks/ folder to
// browse, a fresh file manager, and a folder reader with a fixed order.
#pragma once
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/floppy.h"
#include "core/paths.h"
#include "frontend/file_manager.h"
#include "frontend/main_menu.h"
#include "frontend/menu_kit.h"
#include "frontend/startup.h"
#include "harness.h"
#include "name_fixtures.h"

namespace file_manager_test {

using harness::key_down;
using harness::key_up;
using Lines = std::vector<std::string>;

// The folder reader seam: the real entries, handed out in a given order.
inline std::vector<std::string> scripted_order;
// Holds copies of the entries; the pointers handed out point into this vector, so it must not
// change until the listing ends.
inline std::vector<dirent> scripted_entries;
inline size_t scripted_next;

// The first call of a listing reads the whole folder and keeps just the entries named in
// scripted_order, in that order: with the order b, a and a folder of a, b and c, c is left out.
inline dirent* read_in_scripted_order(DIR* dir) {
    if (scripted_next == 0 && scripted_entries.empty()) {
        std::vector<dirent> real;
        while (dirent* e = readdir(dir)) real.push_back(*e);
        for (const std::string& name : scripted_order)
            for (const dirent& e : real)
                if (name == e.d_name) scripted_entries.push_back(e);
    }
    // Clearing both at the end lets the next folder start with a fresh read, since a first call is
    // recognised by index 0 and an empty vector.
    if (scripted_next >= scripted_entries.size()) {
        scripted_entries.clear();
        scripted_next = 0;
        return nullptr;
    }
    return &scripted_entries[scripted_next++];
}

struct FileManager : ::testing::Test {
    // Has to stay above disks, whose initialiser uses folder.path: members are initialised in the
    // order they are declared.
    GameList folder;
    std::string disks = folder.path + "/disks";

    // The file manager keeps its state in globals, so without this the cursor, held keys and
    // chosen disks of one test would reach the next.
    void SetUp() override {
        harness::reset();
        file_count = 0;
        list_cursor = list_first = list_blink = 0;
        list_end = LIST_ROWS;
        held_up = held_down = held_page_up = held_page_down = 0;
        repeat_counter = 0;
        read_folder_entry = readdir;
        scripted_entries.clear();
        scripted_next = 0;
        game_db_loaded = 0;
        drive_a_name[0] = drive_b_name[0] = '\0';
        drive_a_changed = drive_b_changed = 0;
        menu_quit_requested = 0;
        std::filesystem::create_directory(disks);
    }
    void TearDown() override {
        read_folder_entry = readdir;
        game_db_loaded = 0;
        file_count = 0;
    }

    void file(const std::string& name, size_t size = 0) { write_file(disks + "/" + name, std::vector<uint8_t>(size, 0)); }
    void folder_in_disks(const std::string& name) { std::filesystem::create_directory(disks + "/" + name); }
    void cache(const std::vector<std::pair<std::string, uint32_t>>& records) {
        std::vector<uint8_t> bytes;
        for (const auto& [name, crc] : records) append(bytes, cache_record(name, crc));
        write_file(disks + "/stcache3.txt", bytes);
    }
    void titles(const std::string& list) {
        folder.load(list);
        game_db_loaded = 1;
    }

    static Lines lines() {
        Lines out;
        for (int i = 0; i < file_count; ++i) out.emplace_back(file_items[i].display);
        return out;
    }
    static Lines folders() {
        Lines out;
        for (int i = 0; i < file_count; ++i)
            if (file_items[i].record->type == FILE_TYPE_DIR) out.emplace_back(file_items[i].display);
        return out;
    }
    static Lines sorted(Lines l) {
        std::sort(l.begin(), l.end());
        return l;
    }
    // Where several lines show the same text the first one counts. The -1 for no match must not be
    // used as an index into file_items.
    static int line_of(const std::string& display) {
        for (int i = 0; i < file_count; ++i)
            if (display == file_items[i].display) return i;
        return -1;
    }
    // One frame of input per pass.
    static std::vector<int> frames(std::vector<harness::Pass> passes, std::vector<int>* cursors = nullptr) {
        std::vector<int> results;
        // The count is taken first because the move leaves passes in an unspecified state.
        const size_t n = passes.size();
        harness::script(std::move(passes));
        for (size_t i = 0; i < n; ++i) {
            // results[i] belongs to pass i only while each call reads its pass to the end; events
            // left unread by an early return are met by the next call.
            results.push_back(filemanager_input());
            if (cursors) cursors->push_back(list_cursor);
        }
        return results;
    }
    static std::string cwd() { return std::filesystem::current_path().string(); }
    // canonical() resolves symbolic links in the temporary path, as the path of the current
    // directory does; it throws if disks/ does not exist.
    std::string disk_path(const std::string& name) const { return std::filesystem::canonical(disks).string() + "/" + name; }
};

}  // namespace file_manager_test

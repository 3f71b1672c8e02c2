// The file manager on fixture folders, under the fake clock and scripted events.
#include "file_manager_fixture.h"

using namespace file_manager_test;

TEST_F(FileManager, HidesTheSystemsOwnFilesWhateverTheirCase) {
    for (const char* name : {"ROM", "Rom", "rom", "IP.BIN", "STCACHE3.TXT", "1st_read.bin", "game.st"}) file(name);
    // A successful scan also makes the scanned folder the current one, which the last check of
    // this test relies on. The entry for the folder itself gets no line either.
    ASSERT_EQ(scan_directory("disks"), 0);
    EXPECT_EQ(lines(), (Lines{"..", "game.st"}));
    EXPECT_EQ(cwd(), std::filesystem::canonical(disks).string());
}

// Folders keep the order in which the reader hands them out, so b stays before a, while files are
// sorted by their lower-cased names. zeta.st follows z.st because '.' sorts before 'e'.
TEST_F(FileManager, FoldersComeFirstInDirectoryOrderAndFilesAreSorted) {
    folder_in_disks("b");
    folder_in_disks("a");
    file("z.st");
    file("a.st");
    file("Zeta.ST");
    scripted_order = {"..", "b", "z.st", "a", "Zeta.ST", "a.st", "."};
    read_folder_entry = read_in_scripted_order;
    ASSERT_EQ(scan_directory("disks"), 0);
    EXPECT_EQ(lines(), (Lines{"..", "b", "a", "a.st", "z.st", "zeta.st"}));
    EXPECT_EQ(folders(), (Lines{"..", "b", "a"}));
    // The line shows lower case, but the record keeps the name as it is on disk, which is needed
    // to open the file where case matters.
    EXPECT_STREQ(file_items[5].record->name, "Zeta.ST");
}

TEST_F(FileManager, TitlesFromTheCacheAndTheListWithDuplicateSuffixes) {
    // Each list line has a hexadecimal checksum and its titles, parted by semicolons. One file
    // gets a line for each title, so the seven files here make nine lines below the parent folder.
    titles("abc:Quest; Quest Two; Quest Three\n"
           "77:Title\n"
           "0:Zero\n");
    for (const char* name : {"quest.st", "p.st", "q.st", "Same.st", "same.st", "zero.st", "plain.st"}) file(name);
    // same.st has a checksum without a title in the list and plain.st has no record at all; both
    // fall back to the file name.
    cache({{"quest.st", 0xABC}, {"p.st", 0x77}, {"q.st", 0x77}, {"zero.st", 0}, {"same.st", 0x5555}});
    // Puts p.st before q.st and Same.st before same.st, which decides who gets the (B) further
    // down.
    scripted_order = {"..", "p.st", "quest.st", "q.st", "Same.st", "same.st", "zero.st", "plain.st"};
    read_folder_entry = read_in_scripted_order;
    ASSERT_EQ(scan_directory("disks"), 0);
    // Upper-case titles sort before lower-case file names; the cache is searched
    // by the lower-cased name, and a zero checksum is never looked up.
    EXPECT_EQ(lines(), (Lines{"..", "Quest", "Quest Three", "Quest Two", "Title", "Title(B)", "plain.st",
                              "same.st", "same.st(B)", "zero.st"}));
    for (const char* title : {"Quest", "Quest Two", "Quest Three"})
        EXPECT_STREQ(file_items[line_of(title)].record->name, "quest.st");
    // The suffix goes to the line that came first, and only on its display text.
    EXPECT_STREQ(file_items[line_of("Title(B)")].record->name, "p.st");
    EXPECT_STREQ(file_items[line_of("same.st(B)")].record->name, "Same.st");
    // A line without a title shows the record's lower-cased name, and the suffix is written into
    // that text. The record's name stays as it was, so choosing the line below still gives the
    // path of Same.st.
    EXPECT_STREQ(file_items[line_of("same.st(B)")].record->lower, "same.st(B)");

    list_cursor = line_of("same.st(B)");
    EXPECT_EQ(frames({{key_down(SDLK_RETURN)}}), (std::vector<int>{1}));
    EXPECT_EQ(drive_a_name, disk_path("Same.st"));
    EXPECT_EQ(drive_a_changed, 1);
}

// Thirty files share one title. The suffixes B to Z cover 25 of them, and the other five keep the
// bare title.
TEST_F(FileManager, SuffixLettersStopAtZ) {
    titles("abc:T\n");
    std::vector<std::pair<std::string, uint32_t>> records;
    for (int i = 0; i < 30; ++i) {
        // Counting from 100 gives every name the same length, f100.st to f129.st.
        const std::string name = "f" + std::to_string(100 + i) + ".st";
        file(name);
        records.emplace_back(name, 0xABC);
    }
    cache(records);
    ASSERT_EQ(scan_directory("disks"), 0);
    Lines shown = lines();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "T(B)"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "T(Z)"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "T"), 30 - 25);
}

TEST_F(FileManager, PagesByThirteenLines) {
    for (int i = 0; i < 29; ++i) file("d" + std::to_string(10 + i) + ".st");
    ASSERT_EQ(scan_directory("disks"), 0);
    // 29 files and the parent folder: the lines run from 0 to 29.
    ASSERT_EQ(file_count, 30);
    std::vector<int> cursors;
    // Each press is followed by its release, so no repeat mixes into the steps. Going down, 26 +
    // 13 = 39 is cut to 29; going up, 3 - 13 is cut to 0. The last button comes from joystick 1,
    // so the paging is not tied to joystick 0.
    frames({{key_down(SDLK_RIGHT)}, {key_up(SDLK_RIGHT)}, {key_down(SDLK_d)}, {key_up(SDLK_d)},
            {harness::joy_down(6)}, {harness::joy_up(6)}, {key_down(SDLK_LEFT)}, {key_up(SDLK_LEFT)},
            {key_down(SDLK_a)}, {key_up(SDLK_a)}, {harness::joy_down(2, 1)}, {harness::joy_up(2, 1)}},
           &cursors);
    EXPECT_EQ(cursors, (std::vector<int>{13, 13, 26, 26, 29, 29, 16, 16, 3, 3, 0, 0}));

    // Tab and Backspace jump to the last and the first line; the ends of the list only click.
    cursors.clear();
    frames({{key_down(SDLK_UP)}, {key_up(SDLK_UP)}, {key_down(SDLK_TAB)}, {key_down(SDLK_DOWN)}, {key_up(SDLK_DOWN)},
            {key_down(SDLK_BACKSPACE)}},
           &cursors);
    EXPECT_EQ(cursors, (std::vector<int>{0, 0, 29, 29, 29, 0}));
}

TEST_F(FileManager, AHeldKeyRepeatsEveryFourthFrame) {
    for (int i = 0; i < 20; ++i) file("d" + std::to_string(10 + i) + ".st");
    ASSERT_EQ(scan_directory("disks"), 0);
    std::vector<int> cursors;
    // The press moves the cursor at once in frame 0, and the repeats follow in frames 4 and 8. The
    // release in frame 9 comes before the next repeat, due in frame 12.
    frames({{key_down(SDLK_DOWN)}, {}, {}, {}, {}, {}, {}, {}, {}, {key_up(SDLK_DOWN)}, {}, {}, {}, {}}, &cursors);
    EXPECT_EQ(cursors, (std::vector<int>{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3}));
    // A held flag outlives the visit; a new press restarts the count.
    cursors.clear();
    // F1 moves down as well. The press of s in frame 0 would repeat in frame 4, but F1 in frame 2
    // starts the count again, so the next step comes in frame 6.
    frames({{key_down(SDLK_s)}, {}, {key_down(SDLK_F1)}, {}, {}, {}, {}}, &cursors);
    EXPECT_EQ(cursors, (std::vector<int>{4, 4, 5, 5, 5, 5, 6}));
    // Neither key was released in the script, so the flag is still set.
    EXPECT_EQ(held_down, 1);
}

TEST_F(FileManager, ChoosesForDriveAOrB) {
    file("one.st");
    file("two.st");
    ASSERT_EQ(scan_directory("disks"), 0);
    list_cursor = line_of("two.st");
    // A result of 1 means that a disk was chosen. Space fills drive B, Return drive A.
    EXPECT_EQ(frames({{key_down(SDLK_SPACE)}}), (std::vector<int>{1}));
    EXPECT_EQ(drive_b_name, disk_path("two.st"));
    EXPECT_EQ(drive_b_changed, 1);
    EXPECT_EQ(drive_a_changed, 0);

    // Drive A and drive B read in one pass: the first choice wins and reading stops.
    drive_b_changed = 0;
    list_cursor = line_of("one.st");
    // The Space stays unread in the script, and the next call of frames() replaces that script, so
    // it cannot reach a later check.
    EXPECT_EQ(frames({{key_down(SDLK_RETURN), key_down(SDLK_SPACE)}}), (std::vector<int>{1}));
    EXPECT_EQ(drive_a_name, disk_path("one.st"));
    EXPECT_EQ(drive_a_changed, 1);
    EXPECT_EQ(drive_b_changed, 0);

    for (auto press : {harness::joy_down(15), harness::joy_down(12)}) {
        drive_a_changed = drive_b_changed = 0;
        EXPECT_EQ(frames({{press}}), (std::vector<int>{1}));
        // The sum shows that each button changes exactly one drive, without saying which.
        EXPECT_EQ(drive_a_changed + drive_b_changed, 1);
    }
    // A cancel ends the reading; a quit request does not.
    for (auto press : {key_down(SDLK_q), key_down(SDLK_LALT), harness::joy_down(13)})
        EXPECT_EQ(frames({{press}}), (std::vector<int>{-1}));
    // Leaving the file manager must not look like a wish to quit the program.
    EXPECT_EQ(menu_quit_requested, 0);
    // The quit request is the main menu's to carry out.
    EXPECT_EQ(frames({{harness::quit_event(), key_down(SDLK_F1)}, {}}), (std::vector<int>{-1, 0}));
    EXPECT_EQ(menu_quit_requested, 1);
}

TEST_F(FileManager, ADiskChosenInASubFolderIsFoundFromAnyFolder) {
    folder_in_disks("sub");
    // The sizes decide the geometry checked at the end: 80 tracks of 9 sectors of 512 bytes on one
    // side are 368,640 bytes, and with 10 sectors 409,600. The fill bytes tell the two images
    // apart.
    write_file(disks + "/sub/Game.ST", std::vector<uint8_t>(368640, 0x11));
    write_file(disks + "/sub/\xc3\x84pfel.st", std::vector<uint8_t>(409600, 0x22));
    ASSERT_EQ(scan_directory("disks"), 0);
    list_cursor = line_of("sub");
    EXPECT_EQ(frames({{key_down(SDLK_RETURN)}}), (std::vector<int>{0}));
    // The two bytes of the UTF-8 letter are not lower-cased, and the name sorts after game.st
    // because its first byte, 0xC3, is above every ASCII letter.
    EXPECT_EQ(lines(), (Lines{"..", "game.st", "\xc3\x84pfel.st"}));

    list_cursor = line_of("game.st");
    EXPECT_EQ(frames({{key_down(SDLK_RETURN)}}), (std::vector<int>{1}));
    list_cursor = line_of("\xc3\x84pfel.st");
    EXPECT_EQ(frames({{key_down(SDLK_SPACE)}}), (std::vector<int>{1}));
    // The paths are absolute and keep the case used on disk; the inserts below depend on this, as
    // they run from a different folder.
    EXPECT_EQ(drive_a_name, disk_path("sub/Game.ST"));
    EXPECT_EQ(drive_b_name, disk_path("sub/\xc3\x84pfel.st"));

    // Back up two folders, then insert.
    list_cursor = line_of("..");
    EXPECT_EQ(frames({{key_down(SDLK_RETURN)}}), (std::vector<int>{0}));
    list_cursor = line_of("..");
    EXPECT_EQ(frames({{key_down(SDLK_RETURN)}}), (std::vector<int>{0}));
    EXPECT_EQ(cwd(), std::filesystem::canonical(folder.path).string());
    disk_insert(0);
    disk_insert(1);
    EXPECT_EQ(drives[0].sides, 1);
    EXPECT_EQ(drives[0].sectors_per_track, 9);
    EXPECT_EQ(disk_image[0][0], 0x11);
    EXPECT_EQ(drives[1].sectors_per_track, 10);
    EXPECT_EQ(disk_image[1][0], 0x22);
}

TEST_F(FileManager, AFolderThatCannotBeOpenedEndsTheVisit) {
    // A failed scan leaves an empty list, not the lines of the folder before.
    EXPECT_EQ(scan_directory("no such folder"), -1);
    EXPECT_EQ(file_count, 0);

    folder_in_disks("gone");
    ASSERT_EQ(scan_directory("disks"), 0);
    // Removed after the scan, so the listing still offers a folder that can no longer be entered.
    ASSERT_EQ(rmdir((disks + "/gone").c_str()), 0);
    list_cursor = line_of("gone");
    EXPECT_EQ(frames({{key_down(SDLK_RETURN)}}), (std::vector<int>{-1}));
    EXPECT_EQ(file_count, 0);
    // The failed change leaves the process in disks/, which is why the later visit can list it
    // again.
    EXPECT_EQ(cwd(), std::filesystem::canonical(disks).string());

    // With no lines the cursor stays on 0 and nothing is chosen.
    held_page_down = 1;
    // Six frames are enough for a held key to repeat, so the empty list is tested against paging
    // as well as Tab and Return.
    EXPECT_EQ(frames({{key_down(SDLK_TAB)}, {key_down(SDLK_RETURN)}, {}, {}, {}, {}}), (std::vector<int>(6, 0)));
    EXPECT_EQ(list_cursor, 0);
    EXPECT_EQ(drive_a_changed, 0);

    // The next visit lists the current folder again.
    harness::script({{key_down(SDLK_q)}});
    EXPECT_EQ(run_filemanager(), -1);
    // Only the parent folder is left, since gone was removed.
    EXPECT_EQ(lines(), (Lines{".."}));
}

TEST_F(FileManager, ReentryKeepsAListingWhoseFirstLinesStillExist) {
    folder_in_disks("sub");
    file("a.st");
    file("b.st");
    file("c.st");
    ASSERT_EQ(chdir(disks.c_str()), 0);
    // SetUp emptied the list, so this first visit scans the current folder. The last Down is
    // released in the pass that leaves, so no held key is carried into the next visit.
    harness::script({{key_down(SDLK_DOWN)}, {key_up(SDLK_DOWN)}, {key_down(SDLK_DOWN)}, {key_up(SDLK_DOWN), key_down(SDLK_q)}});
    EXPECT_EQ(run_filemanager(), -1);
    EXPECT_EQ(list_cursor, 2);
    EXPECT_EQ(sorted(lines()), (Lines{"..", "a.st", "b.st", "c.st", "sub"}));
    EXPECT_STREQ(file_items[2].display, "a.st");

    harness::script({{key_down(SDLK_LALT)}});
    EXPECT_EQ(run_filemanager(), -1);
    // Nothing changed on disk, so both the listing and the cursor are kept.
    EXPECT_EQ(list_cursor, 2);

    ASSERT_EQ(unlink("b.st"), 0);
    harness::script({{key_down(SDLK_q)}});
    EXPECT_EQ(run_filemanager(), -1);
    // The missing file brings a new scan, which puts the cursor back on the first line.
    EXPECT_EQ(list_cursor, 0);
    EXPECT_EQ(sorted(lines()), (Lines{"..", "a.st", "c.st", "sub"}));

    // A folder that went away counts as well.
    list_cursor = 3;
    ASSERT_EQ(rmdir("sub"), 0);
    harness::script({{key_down(SDLK_DOWN)}, {key_up(SDLK_DOWN), key_down(SDLK_RETURN)}});
    EXPECT_EQ(run_filemanager(), 1);
    EXPECT_EQ(lines(), (Lines{"..", "a.st", "c.st"}));
    EXPECT_EQ(drive_a_name, disk_path("a.st"));
}

// Down held when the file manager closed had its release read by the main menu.
TEST_F(FileManager, ADirectionHeldWhenItClosedDoesNotScrollTheNextVisit) {
    file("a.st");
    file("b.st");
    file("c.st");
    ASSERT_EQ(chdir(disks.c_str()), 0);
    // There is no release in the script, so the key is still held when the visit ends.
    harness::script({{key_down(SDLK_DOWN)}, {key_down(SDLK_q)}});
    EXPECT_EQ(run_filemanager(), -1);
    const int cursor = list_cursor;
    // Makes sure the first visit did move the cursor; otherwise the comparison at the end would
    // show nothing.
    ASSERT_GT(cursor, 0);
    // Eight empty frames leave time for a repeat at every fourth one, and the four-line list has
    // room below the cursor, so a leftover held key would show.
    harness::script({{}, {}, {}, {}, {}, {}, {}, {}, {key_down(SDLK_q)}});
    EXPECT_EQ(run_filemanager(), -1);
    EXPECT_EQ(list_cursor, cursor);
}

TEST_F(FileManager, ListsAtMost1024Lines) {
    // With the parent folder that makes 1031 entries, more than the 1024 lines allowed.
    for (int i = 0; i < 1030; ++i) file("f" + std::to_string(1000 + i));
    ASSERT_EQ(scan_directory("disks"), 0);
    EXPECT_EQ(file_count, MAX_FILE_ENTRIES);

    // Title lines stop at the cap as well.
    ASSERT_EQ(chdir(".."), 0);
    // Leaves 1020 files. The parent folder, the 1019 files without a title and six titles would
    // need 1026 lines, so only T1 to T4 fit. The extra titles are dropped, and f1001 still follows
    // directly. The cache file is hidden and takes no line.
    for (int i = 1020; i < 1030; ++i) std::filesystem::remove(disks + "/f" + std::to_string(1000 + i));
    titles("abc:T1; T2; T3; T4; T5; T6\n");
    cache({{"f1000", 0xABC}});
    ASSERT_EQ(scan_directory("disks"), 0);
    EXPECT_EQ(file_count, MAX_FILE_ENTRIES);
    EXPECT_EQ(lines()[1], "T1");
    EXPECT_EQ(lines()[4], "T4");
    EXPECT_EQ(lines()[5], "f1001");
}

TEST_F(FileManager, TheViewFollowsTheCursor) {
    for (int i = 0; i < 29; ++i) file("d" + std::to_string(10 + i) + ".st");
    ASSERT_EQ(scan_directory("disks"), 0);
    struct Step {
        int cursor, first, end;
    } steps[] = {{0, 0, 13}, {12, 0, 13}, {13, 1, 14}, {29, 17, 30}, {20, 17, 30}, {16, 16, 29}, {0, 0, 13}};
    for (const Step& s : steps) {
        list_cursor = s.cursor;
        draw_file_list();
        EXPECT_EQ(list_first, s.first) << s.cursor;
        EXPECT_EQ(list_end, s.end) << s.cursor;
    }
    // A short listing ends the view at its last line.
    ASSERT_EQ(scan_directory(".."), 0);
    // The start-up folder holds only data/ and disks/ besides the parent entry, which makes three
    // lines.
    ASSERT_LT(file_count, LIST_ROWS);
    draw_file_list();
    EXPECT_EQ(list_end, file_count);
}


// The file manager drawn with the real menu images.
#include "file_manager_fixture.h"

using namespace file_manager_test;

namespace {

// The start-up runs once, for the fonts and tiles.
struct FileManagerScreen : FileManager {
    void SetUp() override {
        FileManager::SetUp();
        // text_font stays loaded after the start-up, so later tests skip this block. The assets
        // folder is needed during the start-up and goes away at the end of the block.
        if (!text_font) {
            FrontendFolder assets;
            start_front_end(1);
        }
        // The start-up may have run from the other folder, so the directory is set to this test's
        // own folder in either case.
        set_startup_dir(folder.path.c_str());
        ASSERT_NE(back_buffer, nullptr);
        ASSERT_NE(text_font, nullptr);
    }
    // One frame of the listing on a still background.
    static std::vector<uint32_t> frame() {
        background_animate = 0;
        draw_file_list();
        std::vector<uint32_t> pixels;
        for (int y = 0; y < back_buffer->h; ++y)
            for (int x = 0; x < back_buffer->w; ++x) pixels.push_back(harness::pixel(back_buffer, x, y));
        // The pixels are stored row by row, so (x, y) is at y * w + x, the index differ uses.
        return pixels;
    }
    // Whether two frames differ inside the rectangle.
    static bool differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x0, int y0, int w, int h) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                if (a[static_cast<size_t>(y * back_buffer->w + x)] != b[static_cast<size_t>(y * back_buffer->w + x)])
                    return true;
        return false;
    }
};

}  // namespace

TEST_F(FileManagerScreen, LinesAreCutAtTheWindowEdgeAndFoldersMarked) {
    folder_in_disks("sub");
    file(std::string(60, 'x') + ".st");
    ASSERT_EQ(scan_directory("disks"), 0);
    const int long_line = 2, row_y = 8 * 6;  // lines sit on text rows 2, 4, 6
    ASSERT_EQ(std::strlen(file_items[long_line].display), 63u);
    list_cursor = 0;
    list_blink = 0;  // the cursor's blink is off for three frames
    const std::vector<uint32_t> with_text = frame();
    char* text = file_items[long_line].display;
    // The pointer is swapped instead of the text being overwritten, so the second frame differs in
    // this line alone and the original can be put back afterwards.
    file_items[long_line].display = const_cast<char*>("");
    list_blink = 0;
    const std::vector<uint32_t> without_text = frame();
    file_items[long_line].display = text;
    EXPECT_TRUE(differ(with_text, without_text, 32, row_y, 222, 8));
    // The text starts at x 32, and its 63 characters of 8 pixels would need 504. The window ends
    // at 32 + 222 = 254, and from there to the right edge no pixel may depend on the text.
    EXPECT_FALSE(differ(with_text, without_text, 254, row_y, 320 - 254, 8));

    // "#DIR#" at column 32 on folder lines only.
    file_items[1].record->type = FILE_TYPE_FILE;
    list_blink = 0;
    const std::vector<uint32_t> as_file = frame();
    file_items[1].record->type = FILE_TYPE_DIR;
    EXPECT_TRUE(differ(with_text, as_file, 256, 8 * 4, 40, 8));

    // The selected line shows on its highlight bar in the blink's on phase.
    list_blink = 3;
    frame();
    // The point lies just left of and above the first line's text, which starts at x 32 and y 16,
    // so it shows the bar and no part of a letter.
    EXPECT_EQ(harness::pixel(back_buffer, 30, 14), highlight_colour);
    list_blink = 0;
    frame();
    EXPECT_NE(harness::pixel(back_buffer, 30, 14), highlight_colour);
}

TEST_F(FileManagerScreen, ScreenshotOfAListingWithTitles) {
    std::filesystem::copy_file(std::string(QM_DATA_DIR) + "/stgames23.gz", folder.data("stgames23.gz"));
    build_crc_table();
    ASSERT_EQ(load_game_db(), 1);
    game_db_loaded = 1;
    auto key = [](const char* title) { return crc32(reinterpret_cast<const uint8_t*>(title), std::strlen(title)); };
    folder_in_disks("Extras");
    for (const char* name : {"amber.st", "DUSK.MSA", "heron.zip", "Notes For The Long Winter Evenings Volume 3.st",
                             "plain.st"})
        file(name);
    // The names are given in lower case, as the cache is searched that way; DUSK.MSA on disk is
    // found through dusk.msa.
    cache({{"amber.st", key("Amber Lantern")}, {"dusk.msa", key("Dusk Over Quillmoor")},
           {"heron.zip", key("Brass Heron")}});
    ASSERT_EQ(scan_directory("disks"), 0);
    EXPECT_EQ(sorted(lines()), sorted(Lines{"..", "extras", "Amber Lantern", "Brass Heron", "Brass Heron (Tournament Disk)",
                                            "Dusk Over Quillmoor", "Dusk Over Quillmoor (Disk 1 of 2)",
                                            "Dusk Over Quillmoor (Disk 2 of 2)",
                                            "notes for the long winter evenings volume 3.st", "plain.st"}));
    list_cursor = line_of("Dusk Over Quillmoor (Disk 1 of 2)");
    list_blink = 3;
    frame();
    harness::save_screenshot(screen, "file_manager");
    SUCCEED() << "look at screenshots/file_manager.bmp";
}

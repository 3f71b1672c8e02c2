// The game-name list (lookups by checksum) and the per-folder cache.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/game_db.h"
#include "harness.h"
#include "name_fixtures.h"

namespace {

std::vector<std::string> lookup(uint32_t checksum) {
    uint16_t count = 0;
    char** names = nullptr;
    std::vector<std::string> out;
    if (!lookup_game_names(checksum, &count, &names)) return out;
    for (uint16_t i = 0; i < count; ++i) out.emplace_back(names[i]);
    // The names are copied into strings before the list is given back. When nothing is found the
    // function has returned earlier, so there is no list to free.
    free_name_list(count, names);
    return out;
}

}  // namespace

TEST(GameDb, LookupsFollowTheLineFormat) {
    GameList list;
    list.load("abc:Alpha; Beta; Alpha\n"
              "1f2:Gamma;Delta\n"
              "e7:Seven\r\n"
              "d00d:Solo\n"
              "4242:First; Second");
    // A case's key is looked up as hexadecimal text without leading zeros, so 0xE7 matches "e7:".
    // For "1f2:Gamma;Delta" the two characters skipped are the semicolon and the D, which leaves
    // "elta".
    struct Case {
        uint32_t checksum;
        std::vector<std::string> names;
    } cases[] = {
        {0xABC, {"Alpha", "Beta"}},                  // a repeated name is dropped
        {0x1F2, {"Gamma", "elta"}},                  // the next name starts two characters after ';'
        {0xBC, {"Alpha", "Beta"}},                   // the key is found inside another line's key
        {0x00E7, {"Seven\r"}},                       // no leading zeros; a CR stays in the last name
        {0xD00D, {"Solo"}},
        {0x4242, {"First", "Second"}},               // the last line has no line feed
        {0x12345, {}},                               // not in the list
    };
    for (const Case& c : cases) EXPECT_EQ(lookup(c.checksum), c.names) << std::hex << c.checksum;
}

TEST(GameDb, AKeyWithNoColonAfterItFindsNothing) {
    GameList list;
    // The last key runs straight into the end of the text, so the search for its colon has to stop
    // at the closing NUL.
    list.load("abc:Alpha\n5150");
    EXPECT_EQ(lookup(0x5150), std::vector<std::string>{});
    EXPECT_EQ(lookup(0xABC), std::vector<std::string>{"Alpha"});
}

TEST(GameDb, LongLinesKeepTwentyNamesOfAtMostNinetyNineCharacters) {
    GameList list;
    std::string line = "77:";
    std::vector<std::string> expected;
    // The line has 21 names, one more than is kept. Name 0 has 5 + 150 = 155 characters and is cut
    // to 99, which also shows that the names after a cut one are still read from the right place.
    for (int i = 0; i < 21; ++i) {
        std::string name = "Name" + std::to_string(i);
        if (i == 0) name += std::string(150, 'x');
        line += (i ? "; " : "") + name;
        if (i < 20) expected.push_back(name.substr(0, GAME_NAME_MAX));
    }
    list.load(line + "\n");
    uint16_t count = 0;
    char** names = nullptr;
    ASSERT_EQ(lookup_game_names(0x77, &count, &names), 1);
    ASSERT_EQ(count, 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(names[i], expected[static_cast<size_t>(i)]);
        // Each name has room for a suffix such as "(B)".
        std::strcat(names[i], "(B)");
    }
    free_name_list(count, names);
}

TEST(GameDb, TheListIsCutAfter215040BytesAndEndsInANul) {
    GameList list;
    std::string text = "abc:Alpha\n";
    // The padding fills the text to exactly the limit, so the cut falls just before the line feed
    // and the feed line is lost whole.
    text += std::string(GAME_DB_MAX_BYTES - text.size(), 'x');
    text += "\nfeed:Beyond\n";
    list.load(text);
    ASSERT_NE(game_db_text, nullptr);
    EXPECT_EQ(std::strlen(game_db_text), static_cast<size_t>(GAME_DB_MAX_BYTES));
    EXPECT_EQ(lookup(0xABC), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(lookup(0xFEED), std::vector<std::string>{});
}

TEST(GameDb, AnUncompressedFileLoadsAsIs) {
    GameList list;
    // gzopen also reads files that are not compressed and passes their bytes through unchanged.
    write_file(list.data("stgames23.gz"), {'a', 'b', 'c', ':', 'P', 'l', 'a', 'i', 'n', '\n'});
    ASSERT_EQ(load_game_db(), 1);
    EXPECT_EQ(lookup(0xABC), std::vector<std::string>{"Plain"});
}

TEST(GameDb, MissingOrUnreadableListIsNotLoaded) {
    GameList list;
    EXPECT_EQ(load_game_db(), 0);
    EXPECT_EQ(game_db_text, nullptr);
    EXPECT_EQ(lookup(0xABC), std::vector<std::string>{});
    // A folder in its place is not a list either.
    std::filesystem::create_directory(list.data("stgames23.gz"));
    // The destructor's remove also deletes an empty folder, so this one does not stay behind.
    EXPECT_EQ(load_game_db(), 0);
}

TEST(GameDb, GeneratedListIsKeyedByTheCrcOfEachMainTitle) {
    harness::reset();
    FrontendFolder folder;
    build_crc_table();
    ASSERT_EQ(load_game_db(), 1);
    auto key = [](const char* title) { return crc32(reinterpret_cast<const uint8_t*>(title), std::strlen(title)); };
    EXPECT_EQ(lookup(key("Amber Lantern")), std::vector<std::string>{"Amber Lantern"});
    EXPECT_EQ(lookup(key("Dusk Over Quillmoor")),
              (std::vector<std::string>{"Dusk Over Quillmoor", "Dusk Over Quillmoor (Disk 1 of 2)",
                                        "Dusk Over Quillmoor (Disk 2 of 2)"}));
    ASSERT_NE(game_db_text, nullptr);
    // A carriage return would stay in the last name of its line and break the comparison with the
    // plain title.
    EXPECT_EQ(std::strchr(game_db_text, '\r'), nullptr);
    std::filesystem::remove(folder.data("stgames23.gz"));
    load_game_db();
}

TEST(GameDb, CrcCheckValues) {
    build_crc_table();
    // These are the values of the standard CRC-32, whose check value for the digits 1 to 9 is
    // CBF43926. With no bytes the start value and the final inversion cancel out and give 0.
    EXPECT_EQ(crc_table[0], 0u);
    EXPECT_EQ(crc_table[1], 0x77073096u);
    EXPECT_EQ(crc_table[255], 0x2D02EF8Du);
    const char* check = "123456789";
    EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
    EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(check), 0), 0u);
}

TEST(NameCache, RecordsAreReadWholeAndTheLastOfANameWins) {
    harness::reset();
    FrontendFolder dir(false);
    std::vector<uint8_t> bytes;
    append(bytes, cache_record("game.st", 0x111));
    std::vector<uint8_t> no_nul(CACHE_RECORD_SIZE, 'n');  // a name that never ends is skipped
    append(bytes, no_nul);
    append(bytes, cache_record("other.st", 0x222));
    append(bytes, cache_record("game.st", 0x333));
    bytes.resize(bytes.size() + 28, 'z');  // a short tail is ignored
    write_file(dir.file("stcache3.txt"), bytes);

    ASSERT_EQ(load_name_cache(), 1);
    std::vector<std::pair<std::string, uint32_t>> records;
    for (const CacheRecord* r = get_name_cache(); r; r = r->next) records.emplace_back(r->name, r->crc);
    // Each record is put in front of those read before, so the list runs backwards through the
    // file. A search from the head therefore meets 0x333, the later game.st, before 0x111.
    EXPECT_EQ(records, (std::vector<std::pair<std::string, uint32_t>>{{"game.st", 0x333}, {"other.st", 0x222}, {"game.st", 0x111}}));
    ASSERT_NE(find_in_name_cache("game.st"), nullptr);
    EXPECT_EQ(find_in_name_cache("game.st")->crc, 0x333u);
    EXPECT_EQ(find_in_name_cache("Game.st"), nullptr);
    EXPECT_EQ(find_in_name_cache("nnnn"), nullptr);

    // A folder without a cache leaves the list as it was; an empty cache empties it.
    ASSERT_EQ(unlink("stcache3.txt"), 0);
    // Both this load and the one of the empty file give 0, so the return value does not tell
    // whether the old records are still there.
    EXPECT_EQ(load_name_cache(), 0);
    EXPECT_NE(find_in_name_cache("other.st"), nullptr);
    write_file(dir.file("stcache3.txt"), {});
    EXPECT_EQ(load_name_cache(), 0);
    EXPECT_EQ(get_name_cache(), nullptr);

    // A name of 200 characters is longer than the field and is cut to one less than its size,
    // which leaves room for the NUL.
    EXPECT_EQ(add_to_name_cache(std::string(200, 'a').c_str(), 7), 1);
    EXPECT_EQ(std::strlen(get_name_cache()->name), CACHE_NAME_FIELD - 1);
    free_name_cache();
    EXPECT_EQ(get_name_cache(), nullptr);
}

TEST(NameCache, ThreeHundredBytesHoldTwoRecords) {
    harness::reset();
    FrontendFolder dir(false);
    std::vector<uint8_t> bytes;
    append(bytes, cache_record("a.st", 1));
    append(bytes, cache_record("b.st", 2));
    // Two records take 272 bytes, so 28 are left over, too few for a third.
    bytes.resize(300, 0);
    write_file(dir.file("stcache3.txt"), bytes);
    ASSERT_EQ(load_name_cache(), 1);
    int n = 0;
    for (const CacheRecord* r = get_name_cache(); r; r = r->next) ++n;
    EXPECT_EQ(n, 2);
    free_name_cache();
}

/*
 * Builds raw images, MSA archives and zip files in a temporary directory, loads them into the
 * emulated drives and checks the bytes, geometry and controller state that result. The
 * byte-building helpers make the input, and the fixture writes it to disk, runs zip and compares
 * the globals disk_image and drives with what is wanted. The paths tested run from an archive
 * entry, or failing that the file's own bytes, into the image buffer, where an MSA is then
 * unpacked in place. Because the bytes past the input stay in that buffer and count as zeros, much
 * of the testing is about sizes and cut-off data.
 */
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "core/disk_image.h"
#include "floppy_fixture.h"

namespace {

// High byte first: 4608 is 0x1200 and becomes 0x12, 0x00. Bits above the low 16 are dropped, so a
// larger value wraps without notice.
void append_be16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x));
}

// Ten bytes in all: the two marker bytes and four 16-bit words. The second word holds the number
// of sides less one, and the last track is inclusive, so 0 and 79 mean 80 tracks.
std::vector<uint8_t> msa_header(uint32_t spt, uint32_t sides_minus_one, uint32_t first, uint32_t last) {
    std::vector<uint8_t> v{0x0E, 0x0F};
    for (uint32_t x : {spt, sides_minus_one, first, last}) append_be16(v, x);
    return v;
}

// Every track record stored as it is.
std::vector<uint8_t> msa_stored(const std::vector<uint8_t>& raw, int spt, int sides, int tracks) {
    // The side count and last track are both stored one lower than the counts passed in.
    std::vector<uint8_t> v = msa_header(spt, sides - 1, 0, tracks - 1);
    const size_t track_length = size_t(spt) * 512;
    // raw must be a whole number of tracks long, or the last insert would read past its end. With
    // 9 sectors a track is 4608 bytes, so a 737280-byte image gives 160 records of 4610 bytes
    // each.
    for (size_t at = 0; at < raw.size(); at += track_length) {
        append_be16(v, static_cast<uint32_t>(track_length));
        v.insert(v.end(), raw.begin() + at, raw.begin() + at + track_length);
    }
    return v;
}

// The length is written as given and is not compared with data.size(), so the caller has to keep
// the two in step.
void add_record(std::vector<uint8_t>& v, uint32_t length, const std::vector<uint8_t>& data) {
    append_be16(v, length);
    v.insert(v.end(), data.begin(), data.end());
}

// Holds no state of its own. The static helpers read the global drive state, so they show whatever
// the latest insertion or direct write left there.
struct DiskImages : FloppyTest {
    // Runs zip in the temporary directory; the archive lands there too.
    void make_zip(const std::string& archive, const std::string& files, const std::string& options = "") {
        // The names in files are left unquoted so that the shell splits them into several
        // arguments; a path that needs quoting must bring its own quotes. Entries are stored in
        // the order named, which the first-entry tests rely on. A failed ASSERT here leaves just
        // this helper, and the test goes on.
        ASSERT_EQ(system("cd '" + dir.path + "' && zip -q " + options + " '" + archive + "' " + files), 0);
    }
    // Returns the full path. A name with folders in it needs those folders to exist already.
    std::string put(const std::string& name, const std::vector<uint8_t>& bytes) {
        write_file(dir.file(name), bytes);
        return dir.file(name);
    }
    // Returns a copy, so the result stays valid as a snapshot when the drive's buffer changes
    // later.
    static std::vector<uint8_t> image_bytes(int drive, size_t n) {
        return {disk_image[drive], disk_image[drive] + n};
    }
    // Checks up to the end of the whole buffer, not the end of the disk, so leftovers of a longer
    // earlier image are found too.
    static bool image_zero_from(int drive, size_t from) {
        return std::all_of(disk_image[drive] + from, disk_image[drive] + DISK_IMAGE_SIZE, [](uint8_t b) { return b == 0; });
    }
    static void expect_geometry(int drive, int sides, int tracks, int spt) {
        EXPECT_EQ(drives[drive].sides, sides);
        EXPECT_EQ(drives[drive].tracks, tracks);
        EXPECT_EQ(drives[drive].sectors_per_track, spt);
    }
};

}  // namespace

// The tracks are whole ones, rounded down: 755712 bytes are 1476 sectors, and 1476 / (2 * 9) gives
// 82.
TEST(DiskGeometry, FromImageSize) {
    struct Case {
        int size;
        int sides, tracks, spt;
    };
    // 512000 bytes are 1000 sectors. Ten per track would make 100 tracks, over the limit of 85, so
    // nine are used and 1000 / 9 gives 111. In the same way 1075200 bytes are 2100 sectors, and
    // 2100 / 18 gives 116 with some sectors left over. Sizes of 0 and 1000 bytes hold no full
    // track and yield 0 tracks.
    const Case cases[] = {
        {737280, 2, 80, 9},  {368640, 1, 80, 9},  {409600, 1, 80, 10}, {819200, 2, 80, 10},
        {901120, 2, 80, 11}, {983040, 2, 80, 12}, {755712, 2, 82, 9},  {512000, 1, 111, 9},  // 10 sectors only up to 85 tracks
        {0, 1, 0, 9},        {1000, 1, 0, 9},     {1075200, 2, 116, 9},  // no rule fits: nine sectors
    };
    // An all-zero boot sector offers no plausible layout, so these results come from the size
    // alone.
    std::vector<uint8_t> boot(512, 0);
    for (const Case& c : cases) {
        const DiskGeometry g = disk_geometry_for_size(c.size, boot.data());
        EXPECT_EQ(g.sides, c.sides) << c.size;
        EXPECT_EQ(g.tracks, c.tracks) << c.size;
        EXPECT_EQ(g.sectors_per_track, c.spt) << c.size;
    }
    // A size no rule fits takes a plausible boot sector's layout.
    boot[24] = 18, boot[26] = 2;
    // Bytes 24 and 26 are the low bytes of the sectors per track and the number of heads in a FAT
    // boot sector. 2100 sectors / (18 * 2) is 58 whole tracks.
    const DiskGeometry hd = disk_geometry_for_size(1075200, boot.data());
    EXPECT_EQ(hd.sides, 2);
    EXPECT_EQ(hd.sectors_per_track, 18);
    EXPECT_EQ(hd.tracks, 58);
    boot[24] = 200;  // implausible: ignored
    EXPECT_EQ(disk_geometry_for_size(1075200, boot.data()).sectors_per_track, 9);
}

TEST_F(DiskImages, InsertionSideEffects) {
    const std::vector<uint8_t> raw = pattern_image(409600);
    // Stale values go in first, so that each reset checked below is seen to come from the
    // insertion and not from the fixture's starting state.
    fdc_status = 0x80;
    fdc_track = 33;
    drives[0].track = 12;
    disk_position[0] = 99;
    drive_empty[0] = 1;
    insert_bytes(0, "single.st", raw);
    EXPECT_EQ(image_bytes(0, raw.size()), raw);
    // The rest of the buffer must be cleared, since the checksum below covers all of
    // DISK_IMAGE_SIZE and not just the 409600 bytes of the file.
    EXPECT_TRUE(image_zero_from(0, raw.size()));
    expect_geometry(0, 1, 80, 10);
    EXPECT_EQ(drives[0].track, 0);
    EXPECT_EQ(drives[0].bytes_per_sector, 512);
    EXPECT_EQ(drives[0].file_size, 409600);
    EXPECT_EQ(drives[0].file, nullptr);
    // 0x80 was set before, and the insertion adds the 0x40 bit to it without clearing the rest.
    EXPECT_EQ(fdc_status, 0xC0);  // write protect shown once
    EXPECT_EQ(fdc_track, 0);
    EXPECT_EQ(disk_changed[0], 1);
    EXPECT_EQ(drive_empty[0], 0);
    EXPECT_EQ(disk_position[0], 0);
    ASSERT_NE(disk_pristine[0], nullptr);  // the change files were attached
    // The pristine copy is what later changes are compared with, so it must hold the image as it
    // was inserted.
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), disk_pristine[0]));
    EXPECT_EQ(disk_name_checksum[0], image_checksum(disk_image[0], DISK_IMAGE_SIZE));

    fdc_command = 0x00;
    fdc_execute();
    EXPECT_EQ(fdc_status & FDC_WRITE_PROTECT, 0);  // the next command clears it
}

// Only a regular file is an image: a folder, a device or a pipe nobody writes
// to counts as missing, and none of them holds the insertion up.
TEST_F(DiskImages, NameThatDoesNotOpenLeavesAZeroImageAndTheOldGeometry) {
    // Opening a pipe for reading normally waits for a writer, so a mistake here would hang the
    // test instead of failing it.
    AlarmBound bound;
    make_fifo(dir.file("pipe.zip"));
    // Reading this device never reaches an end, and the link's ordinary .st name gives no hint of
    // that. The type of the target has to decide.
    std::filesystem::create_symlink("/dev/zero", dir.file("device.st"));
    // The fill is done once, before the loop, so the first name is the one that proves the buffer
    // is cleared; later passes start from zeros.
    std::memset(disk_image[1], 0x5A, DISK_IMAGE_SIZE);
    // A layout and head position that no default would produce, so that keeping them can be told
    // apart from resetting them.
    drives[1].sides = 1, drives[1].tracks = 40, drives[1].sectors_per_track = 10, drives[1].track = 7;
    fdc_status = 0x80;
    fdc_track = 9;
    for (const std::string& name : {dir.file("missing.st"), dir.path, dir.file("pipe.zip"), dir.file("device.st")}) {
        SCOPED_TRACE(name);
        long length = 0;
        // The two loaders report failure differently. The zip loader returns 0 for nothing taken,
        // while the raw loader returns -1, because 0 is a valid result for an empty file.
        EXPECT_EQ(disk_load_zip(name.c_str(), disk_image[1], DISK_IMAGE_SIZE), 0);
        EXPECT_EQ(disk_load_raw(name.c_str(), disk_image[1], DISK_IMAGE_SIZE, &length), -1);
        insert(1, name);
        EXPECT_TRUE(image_zero_from(1, 0));
        expect_geometry(1, 1, 40, 10);
        EXPECT_EQ(drives[1].track, 7);
        // The drive counts as empty and no disk change is signalled, though the image was cleared.
        // The controller registers also keep their values.
        EXPECT_EQ(drive_empty[1], 1);
        EXPECT_EQ(disk_changed[1], 0);
        EXPECT_EQ(fdc_status, 0x80);
        EXPECT_EQ(fdc_track, 9);
    }
}

TEST_F(DiskImages, RawFilesAreReadUpToTheImageSize) {
    const std::vector<uint8_t> big = pattern_image(1200000);
    insert_bytes(0, "big.st", big);
    EXPECT_TRUE(std::equal(disk_image[0], disk_image[0] + DISK_IMAGE_SIZE, big.begin()));
    // file_size keeps the full length of the file, although just the first 1075200 bytes fit.
    EXPECT_EQ(drives[0].file_size, 1200000);
    // The layout follows the bytes kept: 2100 sectors / 18 gives 116 tracks. The full length would
    // have given 130.
    expect_geometry(0, 2, 116, 9);

    std::vector<uint8_t> small(100);
    long length = 0;
    // The return value is the number of bytes read, limited by the capacity, while length receives
    // the size of the whole file.
    EXPECT_EQ(disk_load_raw(dir.file("big.st").c_str(), small.data(), small.size(), &length), 100);
    EXPECT_EQ(length, 1200000);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), big.begin()));
    EXPECT_EQ(disk_load_raw(dir.file("none").c_str(), small.data(), small.size(), &length), -1);

    // An empty file is still a disk: the drive is occupied with 0 tracks, unlike a name that
    // cannot be opened.
    insert_bytes(0, "empty.st", {});
    expect_geometry(0, 1, 0, 9);
    EXPECT_EQ(drive_empty[0], 0);
}

TEST_F(DiskImages, MsaWithStoredRecordsDecodesToTheRawImage) {
    const std::vector<uint8_t> raw = pattern_image(737280);
    // Two length bytes for each of 160 tracks and the 10-byte header make the file 330 bytes
    // longer than the image it decodes to, so source and result overlap in the buffer.
    insert_bytes(0, "stored.msa", msa_stored(raw, 9, 2, 80));
    EXPECT_EQ(image_bytes(0, raw.size()), raw);
    expect_geometry(0, 2, 80, 9);
}

// A run is the marker 0xE5, the value and a 16-bit count with the high byte first. Other bytes
// stand for themselves, and a track is finished once spt * 512 bytes have been produced.
TEST_F(DiskImages, MsaCompressedRecords) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<uint8_t> want;
    };
    auto with_header = [](uint32_t spt, uint32_t first, uint32_t last, std::vector<uint8_t> records) {
        std::vector<uint8_t> v = msa_header(spt, 0, first, last);
        v.insert(v.end(), records.begin(), records.end());
        return v;
    };
    // Builds the wanted bytes from pairs of value and count, independent of the decoder.
    auto repeat = [](std::initializer_list<std::pair<uint8_t, size_t>> runs) {
        std::vector<uint8_t> v;
        for (auto [value, n] : runs) v.insert(v.end(), n, value);
        return v;
    };
    // In the first case 0x12, 0x00 is a count of 4608, one track of 9 sectors. The literals case
    // adds up as 2 + 16 + 494 = 512. The marker byte itself has to be written as a run: 0xE5,
    // 0xE5, 0, 1 yields a single 0xE5, and 511 more bytes fill the track. Where the length says
    // 100 but 4 bytes fill the track, the next record is read right after those 4.
    const Case cases[] = {
        {"one run fills a track", with_header(9, 0, 0, {0, 4, 0xE5, 0x00, 0x12, 0x00}), repeat({{0, 4608}})},
        {"literals and runs", with_header(1, 0, 0, {0, 9, 'A', 'B', 0xE5, 0x7F, 0x00, 0x10, 0xE5, 0x00, 0x01, 0xEE}),
         repeat({{'A', 1}, {'B', 1}, {0x7F, 16}, {0, 494}})},
        {"an escaped marker byte", with_header(1, 0, 0, {0, 8, 0xE5, 0xE5, 0x00, 0x01, 0xE5, 0x01, 0x01, 0xFF}),
         repeat({{0xE5, 1}, {0x01, 511}})},
        {"a run past the track end is cut, the next record follows",
         with_header(1, 0, 1, {0, 4, 0xE5, 0x11, 0xFF, 0xFF, 0, 4, 0xE5, 0x22, 0x02, 0x00}),
         repeat({{0x11, 512}, {0x22, 512}})},
        {"a count of 0 produces nothing", with_header(1, 0, 0, {0, 8, 0xE5, 0x33, 0, 0, 0xE5, 0x44, 0x02, 0x00}),
         repeat({{0x44, 512}})},
        {"the next record starts after the consumed bytes",
         with_header(1, 0, 1, {0, 100, 0xE5, 0x55, 0x02, 0x00, 0, 4, 0xE5, 0x66, 0x02, 0x00}),
         repeat({{0x55, 512}, {0x66, 512}})},
        {"tracks decode from the buffer start whatever the first track",
         with_header(1, 5, 6, {0, 4, 0xE5, 0x77, 0x02, 0x00, 0, 4, 0xE5, 0x88, 0x02, 0x00}),
         repeat({{0x77, 512}, {0x88, 512}})},
    };
    std::vector<uint8_t> image(DISK_IMAGE_SIZE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is both input and output, so the previous result must go before the next file
        // is copied in; the bytes after the file have to be zero.
        std::fill(image.begin(), image.end(), 0);
        std::copy(c.file.begin(), c.file.end(), image.begin());
        ASSERT_EQ(msa_decode(image.data(), c.file.size(), image.size()), static_cast<int>(c.want.size()));
        EXPECT_TRUE(std::equal(c.want.begin(), c.want.end(), image.begin()));
    }
    // The largest layout that fits the buffer: 105 tracks, 2 sides, 10 sectors.
    std::vector<uint8_t> full = msa_header(10, 1, 0, 104);
    // A count of 0x1400 is 5120 bytes, one track of 10 sectors, and 210 * 5120 is exactly
    // DISK_IMAGE_SIZE. This pins the limit as inclusive.
    for (int r = 0; r < 210; ++r) add_record(full, 4, {0xE5, 0x5A, 0x14, 0x00});
    std::fill(image.begin(), image.end(), 0);
    std::copy(full.begin(), full.end(), image.begin());
    EXPECT_EQ(msa_decode(image.data(), full.size(), image.size()), DISK_IMAGE_SIZE);
    EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0x5A; }));
}

TEST_F(DiskImages, InvalidMsaIsLeftAsRaw) {
    std::vector<uint8_t> two_tracks = msa_header(9, 0, 0, 1);
    for (int t = 0; t < 2; ++t) add_record(two_tracks, 4, {0xE5, 0x00, 0x12, 0x00});
    // 201 tracks on 2 sides are 402 records of 4608 bytes, or 1852416 bytes decoded, though the
    // file itself is only 2422 bytes long.
    std::vector<uint8_t> oversized = msa_header(9, 1, 0, 200);
    for (int r = 0; r < 402; ++r) add_record(oversized, 4, {0xE5, 0x00, 0x12, 0x00});
    std::vector<uint8_t> stored_track = msa_header(9, 0, 0, 0);
    add_record(stored_track, 4608, std::vector<uint8_t>(4608, 0x42));

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        size_t capacity;
    };
    // In the last case the decoded 4608 bytes would fit, but the file needs 4620 bytes and the
    // buffer ends at 4618. A record that leaves the buffer is refused, while one that merely
    // passes the end of the file reads zeros. The two-track case fails on its 9216 decoded bytes
    // against a capacity of 4608.
    const Case cases[] = {
        {"first track above the last", msa_header(9, 1, 10, 9), DISK_IMAGE_SIZE},
        {"three sides", msa_header(9, 2, 0, 0), DISK_IMAGE_SIZE},
        {"no sectors per track", msa_header(0, 0, 0, 10), DISK_IMAGE_SIZE},
        {"huge geometry", msa_header(0xFFFF, 1, 0, 0xFFFF), DISK_IMAGE_SIZE},
        {"more tracks than the buffer holds", oversized, DISK_IMAGE_SIZE},
        {"decoded size above the given capacity", two_tracks, 4608},
        {"a record running past the end of the buffer", stored_track, 10 + 4608},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image(c.capacity, 0);
        // The copy stops at the buffer's end, but the full file size is still passed to
        // msa_decode, so here it can exceed the capacity.
        std::copy(c.file.begin(), c.file.begin() + std::min(c.file.size(), image.size()), image.begin());
        const std::vector<uint8_t> before = image;
        EXPECT_EQ(msa_decode(image.data(), c.file.size(), image.size()), 0);
        // The buffer must be unchanged after a refusal, because an insertion goes on to use the
        // same bytes as a raw image.
        EXPECT_EQ(image, before);
    }

    // Inserted, such a file is a raw image of its own bytes.
    const std::vector<uint8_t> file = msa_header(9, 2, 0, 0);
    insert_bytes(0, "three.msa", file);
    EXPECT_EQ(image_bytes(0, file.size()), file);
    EXPECT_TRUE(image_zero_from(0, file.size()));
}

// An archive cut short decodes as if the missing bytes were zeros, which is
// what the image buffer holds past the bytes read.
TEST_F(DiskImages, TruncatedMsaDecodesAsIfZeroFilled) {
    const std::vector<uint8_t> raw = pattern_image(737280, 8);
    std::vector<uint8_t> one_short = msa_stored(raw, 9, 2, 80);
    one_short.pop_back();
    insert_bytes(0, "short.msa", one_short);
    std::vector<uint8_t> want = raw;
    // The missing byte is the last one of the last stored track, so a single image byte differs
    // and the size stays the same.
    want.back() = 0;
    EXPECT_EQ(image_bytes(0, want.size()), want);
    expect_geometry(0, 2, 80, 9);

    auto truncated_after = [](std::vector<uint8_t> v, size_t keep) {
        v.resize(keep);
        return v;
    };
    std::vector<uint8_t> stored_track = msa_header(9, 0, 0, 0);
    add_record(stored_track, 4608, std::vector<uint8_t>(4608, 0x42));
    std::vector<uint8_t> two_runs = msa_header(9, 0, 0, 1);
    for (int t = 0; t < 2; ++t) add_record(two_runs, 4, {0xE5, 0x42, 0x12, 0x00});
    std::vector<uint8_t> stored_then_zeros(4608, 0);
    // The cut leaves 4000 of the 4608 stored bytes, and the other 608 read as zeros.
    std::fill_n(stored_then_zeros.begin(), 4000, 0x42);
    std::vector<uint8_t> run_then_zeros(2 * 4608, 0);
    std::fill_n(run_then_zeros.begin(), 4608, 0x42);

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<uint8_t> want;
    };
    // With no record at all, the length reads as 0 and zero literals fill the track. A length cut
    // after 0x12 still reads as 0x1200, because its missing low byte was 0 anyway. The last case
    // ends after the second run's marker and value: its count reads as 0 and yields nothing, then
    // zero literals fill that track.
    const Case cases[] = {
        {"no records", msa_header(9, 0, 0, 0), std::vector<uint8_t>(4608, 0)},
        {"a header cut short", truncated_after(msa_header(9, 0, 0, 0), 7), std::vector<uint8_t>(4608, 0)},
        {"a record length cut short", truncated_after(stored_track, 11), std::vector<uint8_t>(4608, 0)},
        {"a stored record cut short", truncated_after(stored_track, 12 + 4000), stored_then_zeros},
        {"a run cut short", truncated_after(two_runs, 12 + 6 + 2), run_then_zeros},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image(DISK_IMAGE_SIZE, 0);
        std::copy(c.file.begin(), c.file.end(), image.begin());
        ASSERT_EQ(msa_decode(image.data(), c.file.size(), image.size()), static_cast<int>(c.want.size()));
        EXPECT_TRUE(std::equal(c.want.begin(), c.want.end(), image.begin()));
    }
}

TEST_F(DiskImages, ZipTakesTheFirstDiskEntry) {
    const std::vector<uint8_t> disk = pattern_image(368640, 2);
    put("readme.txt", {'h', 'i', '\n'});
    put("GAME.ST", disk);
    // Twice the size of GAME.ST, so the returned length alone shows which entry was taken.
    put("other.st", pattern_image(737280, 4));
    make_zip("game.zip", "readme.txt GAME.ST other.st");

    std::vector<uint8_t> dest(DISK_IMAGE_SIZE);
    EXPECT_EQ(disk_load_zip(dir.file("game.zip").c_str(), dest.data(), dest.size()), 368640);
    EXPECT_TRUE(std::equal(disk.begin(), disk.end(), dest.begin()));

    insert(0, dir.file("game.zip"));
    EXPECT_EQ(image_bytes(0, disk.size()), disk);
    EXPECT_TRUE(image_zero_from(0, disk.size()));
    expect_geometry(0, 1, 80, 9);

    // An MSA entry is decoded like an MSA file.
    const std::vector<uint8_t> raw = pattern_image(737280, 6);
    // The mixed-case extension shows that case is ignored for MSA entries as well.
    put("disk.Msa", msa_stored(raw, 9, 2, 80));
    make_zip("msa.zip", "readme.txt disk.Msa");
    insert(1, dir.file("msa.zip"));
    EXPECT_EQ(image_bytes(1, raw.size()), raw);
    expect_geometry(1, 2, 80, 9);
}

TEST_F(DiskImages, ZipWithoutUsableEntryIsReadRaw) {
    put("disk.img", pattern_image(4096));
    // The .img extension is not among those accepted, so the loader finds nothing to take even
    // though the entry is a readable file.
    make_zip("img.zip", "disk.img");
    const std::vector<uint8_t> archive = read_file(dir.file("img.zip"));
    std::vector<uint8_t> dest(DISK_IMAGE_SIZE);
    EXPECT_EQ(disk_load_zip(dir.file("img.zip").c_str(), dest.data(), dest.size()), 0);

    insert(0, dir.file("img.zip"));
    EXPECT_EQ(image_bytes(0, archive.size()), archive);
    EXPECT_TRUE(image_zero_from(0, archive.size()));
    // The size recorded is that of the archive, since its own bytes became the disk.
    EXPECT_EQ(drives[0].file_size, static_cast<long>(archive.size()));
}

TEST_F(DiskImages, ZipEntryNamesShortAndLong) {
    const std::vector<uint8_t> wanted = pattern_image(1024, 7);
    // These names are shorter than the extension they are compared with, so the match must check
    // the length before looking at the last three characters. The name .st is nothing but the
    // extension and is accepted.
    put("t", {1});
    put("st", {2});
    put(".st", wanted);
    make_zip("short.zip", "t st .st");
    std::vector<uint8_t> dest(DISK_IMAGE_SIZE);
    EXPECT_EQ(disk_load_zip(dir.file("short.zip").c_str(), dest.data(), dest.size()), 1024);
    EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), dest.begin()));

    // A name longer than the 256-byte name buffer is passed over.
    std::string deep;
    // Three folders of 100 letters and a slash make 303 characters, and long.st brings the path to
    // 310. Each part by itself remains a legal file name.
    for (int level = 0; level < 3; ++level) deep += std::string(100, char('a' + level)) + "/";
    std::filesystem::create_directories(dir.file(deep));
    put(deep + "long.st", pattern_image(2048, 8));
    put("ok.st", wanted);
    make_zip("long.zip", "'" + deep + "long.st' ok.st");
    EXPECT_EQ(disk_load_zip(dir.file("long.zip").c_str(), dest.data(), dest.size()), 1024);
    EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), dest.begin()));

    make_zip("only_long.zip", "'" + deep + "long.st'");
    EXPECT_EQ(disk_load_zip(dir.file("only_long.zip").c_str(), dest.data(), dest.size()), 0);
}

TEST_F(DiskImages, ZipEntryLargerThanTheBufferIsRejected) {
    // One byte over the capacity. The exact size is accepted below, so the two cases together fix
    // the limit.
    put("huge.st", std::vector<uint8_t>(DISK_IMAGE_SIZE + 1, 0x11));
    put("later.st", pattern_image(1024));
    make_zip("huge.zip", "huge.st later.st");
    std::vector<uint8_t> dest(DISK_IMAGE_SIZE);
    EXPECT_EQ(disk_load_zip(dir.file("huge.zip").c_str(), dest.data(), dest.size()), 0);  // no later entry tried
    // The size is refused before anything is written, so the caller's buffer is still usable for
    // the raw read.
    EXPECT_TRUE(std::all_of(dest.begin(), dest.end(), [](uint8_t b) { return b == 0; }));

    put("full.st", std::vector<uint8_t>(DISK_IMAGE_SIZE, 0x22));
    make_zip("full.zip", "full.st");
    EXPECT_EQ(disk_load_zip(dir.file("full.zip").c_str(), dest.data(), dest.size()), DISK_IMAGE_SIZE);

    // The capacity given is the limit, whatever the entry.
    std::vector<uint8_t> small(1000, 0x33);
    EXPECT_EQ(disk_load_zip(dir.file("full.zip").c_str(), small.data(), small.size()), 0);
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](uint8_t b) { return b == 0x33; }));

    insert(0, dir.file("huge.zip"));  // read raw: the archive's own bytes
    const std::vector<uint8_t> archive = read_file(dir.file("huge.zip"));
    EXPECT_EQ(image_bytes(0, archive.size()), archive);
}

TEST_F(DiskImages, CorruptZipEntryIsNotTaken) {
    const std::vector<uint8_t> disk = pattern_image(8192, 3);
    put("disk.st", disk);
    for (const std::string options : {"-0", "-9"}) {  // stored, then deflated
        SCOPED_TRACE(options);
        const std::string archive = "corrupt" + options + ".zip";
        make_zip(archive, "disk.st", options);
        std::vector<uint8_t> bytes = read_file(dir.file(archive));
        // A local zip header is 30 bytes, followed by the name and the extra field, whose lengths
        // are little-endian at offsets 26 and 28. For disk.st the data starts at 37 plus the extra
        // field's length.
        const size_t data = 30 + (bytes[26] | bytes[27] << 8) + (bytes[28] | bytes[29] << 8);
        // Keeps the damaged range inside the file, whatever size the compressed data came to.
        ASSERT_LT(data + 40, bytes.size());
        // XOR with a nonzero value changes all 20 bytes. In the stored archive the decompressor
        // has nothing to object to, so the entry's checksum must catch it.
        for (size_t i = data + 20; i < data + 40; ++i) bytes[i] ^= 0x5A;
        write_file(dir.file(archive), bytes);

        std::vector<uint8_t> dest(DISK_IMAGE_SIZE, 0);
        EXPECT_EQ(disk_load_zip(dir.file(archive).c_str(), dest.data(), dest.size()), 0);
        // The failure shows up after unpacking has begun, yet no partial data may remain in the
        // destination.
        EXPECT_TRUE(std::all_of(dest.begin(), dest.end(), [](uint8_t b) { return b == 0; }));

        insert(0, dir.file(archive));
        EXPECT_EQ(image_bytes(0, bytes.size()), bytes);
        EXPECT_TRUE(image_zero_from(0, bytes.size()));
    }
}

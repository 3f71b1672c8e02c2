/*
 * Checks that sectors changed on an inserted disk are saved in a compressed change file and come
 * back at the next insertion, while the image file keeps its bytes. The usual path is to insert
 * the image, change sectors through the controller or directly in disk_image, save, then insert
 * again and compare. The change file is named after the checksum of the image as inserted, so its
 * path is meaningful only once drive A holds the disk. The helpers build and decode change files
 * on their own, which lets the tests check the format as well as the round trip.
 */
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/emulation.h"
#include "floppy_fixture.h"
#include "frontend/frontend.h"

namespace {

// 80 tracks, 2 sides, 9 sectors of 512 bytes: 1440 sectors. The drive's buffer has room for 2100,
// and the tests expect zeros after the image's end.
constexpr size_t DD_SIZE = 737280;

// One saved sector: a four-byte index in host byte order, then its 512 bytes, 516 in all.
struct Record {
    uint32_t sector;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> encode_records(const std::vector<Record>& records) {
    std::vector<uint8_t> v;
    for (const Record& r : records) {
        const auto* p = reinterpret_cast<const uint8_t*>(&r.sector);
        v.insert(v.end(), p, p + 4);
        v.insert(v.end(), r.bytes.begin(), r.bytes.end());
    }
    return v;
}

// Puts the four-byte stream length in front. The stream is taken as it is, so the damaged files
// can be built here too.
std::vector<uint8_t> change_file_bytes(const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> v(4 + stream.size());
    const auto length = static_cast<uint32_t>(stream.size());
    std::memcpy(v.data(), &length, 4);
    std::copy(stream.begin(), stream.end(), v.begin() + 4);
    return v;
}

std::vector<uint8_t> compressed(const std::vector<uint8_t>& data) {
    // compressBound gives the worst case; compress2 then overwrites length with the size really
    // used, and the resize drops the rest.
    uLongf length = compressBound(data.size());
    std::vector<uint8_t> out(length);
    EXPECT_EQ(compress2(out.data(), &length, data.data(), data.size(), 9), Z_OK);
    out.resize(length);
    return out;
}

std::vector<uint8_t> filled(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

struct DiskChanges : FloppyTest {
    // The image file's expected content. Its bytes run from 1 to 200, so a sector left zeroed
    // can't pass for a restored one.
    std::vector<uint8_t> disk = pattern_image(DD_SIZE);

    std::string image_path() const { return dir.file("disk.st"); }

    void insert_disk() { insert(0, image_path()); }

    void SetUp() override {
        FloppyTest::SetUp();
        // The image is only written here, not inserted, so each test chooses what happens before
        // the first insertion. It lies in the start-up directory and therefore shows up in
        // files_in_dir.
        write_file(image_path(), disk);
    }

    std::string change_path() const {
        char path[PATH_CAPACITY];
        EXPECT_TRUE(change_file_path(0, path));
        return path;
    }

    static std::string expected_name(uint32_t checksum) {
        char name[16];
        // Padded to eight upper-case digits: 0x1234 becomes 00001234.dsv, which with its NUL fits
        // the 16 bytes.
        std::snprintf(name, sizeof name, "%.8X.dsv", checksum);
        return name;
    }

    bool change_file_exists() const { return std::filesystem::exists(change_path()); }

    // The names in the start-up directory: any temporary left behind shows here.
    std::vector<std::string> files_in_dir() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified. Sorted, the change file comes before disk.st, since
        // digits and capitals precede small letters.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The records a change file holds, decompressed.
    std::vector<uint8_t> records_in_file() const {
        const std::vector<uint8_t> bytes = read_file(change_path());
        EXPECT_GE(bytes.size(), 4u);
        // EXPECT_GE only records the failure and goes on, so the short file has to be turned away
        // here before its length is read.
        if (bytes.size() < 4) return {};
        uint32_t length;
        std::memcpy(&length, bytes.data(), 4);
        EXPECT_EQ(bytes.size(), 4u + length);
        if (bytes.size() != 4u + length) return {};
        // Room for a record of every sector, the most a valid file can hold. uncompress takes the
        // capacity in out_length and returns the real size in it.
        std::vector<uint8_t> out(size_t{DISK_SECTORS} * SECTOR_RECORD_SIZE);
        uLongf out_length = out.size();
        EXPECT_EQ(uncompress(out.data(), &out_length, bytes.data() + 4, length), Z_OK);
        out.resize(out_length);
        return out;
    }

    // Writes RAM bytes to a sector of drive A with the controller.
    void write_sector(int head, int sector, uint8_t seed) {
        // RAM keeps the two bytes of each 16-bit word swapped, hence the ^ 1. The seed shifts the
        // pattern, so writes with different seeds leave different sectors.
        for (uint32_t a = 0x20000; a < 0x20200; ++a) ram_buffer[a ^ 1] = static_cast<uint8_t>(a * 5 + seed);
        // Head and track register are set to the same track by hand, which saves a seek. The
        // fixture has selected side 0, so the sector index is head * 18 + sector - 1.
        drives[0].track = head;
        fdc_track = static_cast<uint8_t>(head);
        fdc_sector = static_cast<uint8_t>(sector);
        dma_sector_count = 1;
        set_dma(0x20000);
        run(0xA0);
        ASSERT_EQ(fdc_status, 0x80);
    }

    // Returns a copy, which stays valid for comparison after the buffer is cleared or reloaded.
    static std::vector<uint8_t> sector_of(int drive, int index) {
        return {disk_image[drive] + index * 512, disk_image[drive] + index * 512 + 512};
    }
};

}  // namespace

TEST(ImageChecksum, Values) {
    std::vector<uint8_t> zero(DISK_IMAGE_SIZE, 0);
    // Each byte plus one is multiplied by its position counted from 1, so zero bytes count too.
    // For the 1,075,200 zeros the sum is 578,028,057,600, which modulo 2^32 is 0x95283400.
    EXPECT_EQ(image_checksum(zero.data(), zero.size()), 0x95283400u);
    EXPECT_EQ(image_checksum(zero.data(), 0), 0u);
    const uint8_t bytes[] = {0, 1, 0xFF};
    EXPECT_EQ(image_checksum(bytes, 3), 1u * 1 + 2u * 2 + 256u * 3);
}

TEST_F(DiskChanges, RoundTripBringsTheWrittenSectorsBack) {
    insert_disk();
    // Taken before any write and over the whole buffer, zeros after the image included; this is
    // the value the file name must keep.
    const uint32_t name_checksum = image_checksum(disk_image[0], DISK_IMAGE_SIZE);
    EXPECT_EQ(disk_name_checksum[0], name_checksum);
    EXPECT_FALSE(change_file_exists());

    // The higher sector is written first, so the ascending order found in the file can't simply be
    // the order of writing.
    write_sector(2, 3, 1);  // sector index 38
    write_sector(0, 1, 2);  // sector index 0
    EXPECT_EQ(disk_dirty[0], 1);
    const std::vector<uint8_t> s0 = sector_of(0, 0), s38 = sector_of(0, 38);

    // The file goes to the start-up directory whatever the current one.
    TempDir elsewhere;
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path);
    EXPECT_EQ(save_disk_changes(0), CHANGES_OK);
    std::filesystem::current_path(cwd);

    EXPECT_EQ(change_path(), dir.file(expected_name(name_checksum)));
    ASSERT_TRUE(change_file_exists());
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path));
    EXPECT_EQ(files_in_dir(), (std::vector<std::string>{expected_name(name_checksum), "disk.st"}));
    EXPECT_EQ(records_in_file(), encode_records({{0, s0}, {38, s38}}));  // ascending order
    EXPECT_EQ(disk_saved_checksum[0], image_checksum(disk_image[0], DISK_IMAGE_SIZE));

    // With the buffer cleared, whatever is found after the insertion must come from the image and
    // the change file.
    std::memset(disk_image[0], 0, DISK_IMAGE_SIZE);
    insert_disk();
    EXPECT_EQ(sector_of(0, 0), s0);
    EXPECT_EQ(sector_of(0, 38), s38);
    // The unwritten sectors, 1 to 37 and 39 to 1439, must be the image's own.
    EXPECT_TRUE(std::equal(disk_image[0] + 512, disk_image[0] + 38 * 512, disk.begin() + 512));
    EXPECT_TRUE(std::equal(disk_image[0] + 39 * 512, disk_image[0] + DD_SIZE, disk.begin() + 39 * 512));
    EXPECT_EQ(disk_name_checksum[0], name_checksum);  // still named by the image as inserted
    EXPECT_EQ(disk_saved_checksum[0], image_checksum(disk_image[0], DISK_IMAGE_SIZE));
    EXPECT_EQ(read_file(image_path()), disk);  // the image file itself is never written

    // Another disk has another name and ignores the file.
    insert_bytes(1, "other.st", pattern_image(DD_SIZE, 4));
    EXPECT_NE(disk_name_checksum[1], name_checksum);
    EXPECT_TRUE(std::equal(disk_image[1], disk_image[1] + DD_SIZE, pattern_image(DD_SIZE, 4).begin()));
}

TEST_F(DiskChanges, OnlyChangedDisksGetAFileAndUndoneChangesRemoveIt) {
    insert_disk();
    EXPECT_EQ(save_disk_changes(0), CHANGES_OK);
    EXPECT_FALSE(change_file_exists());

    // Index 5 is sector 6 of track 0, the one written next.
    const std::vector<uint8_t> before = sector_of(0, 5);
    write_sector(0, 6, 3);
    EXPECT_EQ(save_disk_changes(0), CHANGES_OK);
    EXPECT_EQ(records_in_file().size(), SECTOR_RECORD_SIZE);

    // Written back as it was, the disk equals its image again: no file, and
    // the next insertion has nothing to apply.
    std::memcpy(disk_image[0] + 5 * 512, before.data(), 512);
    EXPECT_EQ(save_disk_changes(0), CHANGES_OK);
    EXPECT_FALSE(change_file_exists());
    EXPECT_EQ(disk_saved_checksum[0], image_checksum(disk_image[0], DISK_IMAGE_SIZE));
    insert_disk();
    EXPECT_TRUE(std::equal(disk.begin(), disk.end(), disk_image[0]));
}

TEST_F(DiskChanges, SavingOffLoadsTheImageAsTheFileHoldsIt) {
    insert_disk();
    write_sector(0, 1, 4);
    ASSERT_EQ(save_disk_changes(0), CHANGES_OK);
    // Switched off only now, so that a change file exists for the insertion to ignore.
    save_disks_option = 0;
    insert_disk();
    EXPECT_TRUE(std::equal(disk.begin(), disk.end(), disk_image[0]));
    EXPECT_EQ(disk_saved_checksum[0], disk_name_checksum[0]);
    EXPECT_EQ(flush_disk_changes(0), CHANGES_OK);  // nothing is written while saving is off
    // The disk equals its image again, which with saving on would remove the file at a save. With
    // saving off the file must survive.
    EXPECT_TRUE(change_file_exists());
}

// Each case gives a change file, the sectors that must still be applied and whether the file
// remains after the insertion. Files whose stated length can't be read in full are expected to
// stay, as are those with usable records; a stream that is read whole but doesn't unpack into the
// record buffer is expected to be removed.
TEST_F(DiskChanges, DamagedChangeFiles) {
    const std::vector<uint8_t> good = filled(512, 0x61), other = filled(512, 0x62);
    std::vector<uint8_t> partial = encode_records({{3, good}, {4, other}});
    // Leaves record 3 whole and record 4 with its index and 296 of its 512 bytes; only the first
    // may be applied.
    partial.resize(SECTOR_RECORD_SIZE + 300);
    std::vector<uint8_t> length_only(4);
    const uint32_t huge = 0xFFFFFFFF;
    std::memcpy(length_only.data(), &huge, 4);
    // The file really holds all the bytes it claims, one more than the capacity, so only the limit
    // can refuse it.
    std::vector<uint8_t> over_limit = change_file_bytes(std::vector<uint8_t>(CHANGE_STREAM_CAPACITY + 1, 0x78));
    std::vector<uint8_t> short_stream = change_file_bytes(compressed(encode_records({{3, good}})));
    // The length in front still counts the five missing bytes, so the file is shorter than it
    // says.
    short_stream.resize(short_stream.size() - 5);

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<std::pair<int, uint8_t>> applied;  // sector, fill byte
        bool kept;
    };
    const Case cases[] = {
        {"not zlib data", change_file_bytes({'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'}), {}, false},
        {"empty stream", change_file_bytes({}), {}, false},
        {"stream cut short", short_stream, {}, true},
        {"length beyond the read buffer", length_only, {}, true},
        {"length just beyond the read buffer", over_limit, {}, true},
        {"shorter than its length", {4, 0}, {}, true},
        {"more records than an image holds",
         change_file_bytes(compressed(std::vector<uint8_t>((DISK_SECTORS + 1) * SECTOR_RECORD_SIZE, 0))), {}, false},
        {"sector numbers outside the image",
         change_file_bytes(compressed(encode_records({{2100, other}, {7, good}, {0xFFFFFFFF, other}}))),
         {{7, 0x61}},
         true},
        {"a partial record", change_file_bytes(compressed(partial)), {{3, 0x61}}, true},
    };
    // The first insertion sets the checksum that names the change file; without it the cases would
    // be written under a name the next insertion doesn't look for.
    insert_disk();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(change_path(), c.file);
        insert_disk();
        // The expected buffer is built in full, zeros after the image included, so a record
        // landing beyond the image's end is noticed as well.
        std::vector<uint8_t> want(DISK_IMAGE_SIZE, 0);
        std::copy(disk.begin(), disk.end(), want.begin());
        for (auto [sector, value] : c.applied) std::fill_n(want.begin() + sector * 512, 512, value);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), disk_image[0]));
        EXPECT_EQ(change_file_exists(), c.kept);
        // The saved checksum has to describe the disk with the records applied, not the bare
        // image.
        EXPECT_EQ(disk_saved_checksum[0], image_checksum(disk_image[0], DISK_IMAGE_SIZE));
    }
}

// Whatever the disk holds, every changed sector is saved: all 2100 sectors of
// the largest image, plain or incompressible.
TEST_F(DiskChanges, EveryChangedSectorIsSaved) {
    struct Case {
        const char* name;
        int sectors;
        bool noise;
    };
    const Case cases[] = {
        {"2083 plain sectors", 2083, false},
        {"every sector", DISK_SECTORS, false},
        {"every sector, incompressible", DISK_SECTORS, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's file so that the insertion starts from the plain image.
        // Removing a file that isn't there is no error.
        std::filesystem::remove(change_path());
        insert_disk();
        uint32_t noise = 12345;
        for (int s = 0; s < c.sectors; ++s)
            for (int i = 0; i < 512; ++i) {
                // A fixed seed repeats the same bytes on every run. The top byte is used because
                // the low bits of such a generator repeat after short periods.
                noise = noise * 1103515245u + 12345u;
                // No original sector is 0xC3 throughout: the image's bytes vary within a sector
                // and the rest is zero. Every sector touched therefore counts as changed.
                disk_image[0][s * 512 + i] = c.noise ? static_cast<uint8_t>(noise >> 24) : 0xC3;
            }
        const std::vector<uint8_t> changed(disk_image[0], disk_image[0] + DISK_IMAGE_SIZE);
        // The loop wrote to the buffer behind the controller's back and left disk_dirty alone, so
        // the save has to find the changes by comparing.
        EXPECT_EQ(save_disk_changes(0), CHANGES_OK);
        EXPECT_EQ(disk_saved_checksum[0], image_checksum(disk_image[0], DISK_IMAGE_SIZE));
        // Sectors after the image's own 1440 count too: all 2100 make 1,083,600 bytes of records.
        EXPECT_EQ(records_in_file().size(), size_t(c.sectors) * SECTOR_RECORD_SIZE);
        std::memset(disk_image[0], 0, DISK_IMAGE_SIZE);
        insert_disk();
        EXPECT_TRUE(std::equal(changed.begin(), changed.end(), disk_image[0]));
    }
}

TEST_F(DiskChanges, FailedSaveKeepsThePreviousFile) {
    insert_disk();
    write_sector(1, 1, 5);
    ASSERT_EQ(save_disk_changes(0), CHANGES_OK);
    const std::vector<uint8_t> previous = read_file(change_path());

    write_sector(1, 2, 6);
    // Capturing starts before the limit and is read after it, since the capture itself needs a
    // descriptor.
    testing::internal::CaptureStderr();
    {
        NoFreeDescriptors limit;  // the temporary file cannot be created
        EXPECT_EQ(save_disk_changes(0), CHANGES_WRITE_FAILED);
    }
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find(change_path()), std::string::npos) << report;
    // The report must name the file and give the system's reason, so errno has to survive until
    // the message is built.
    EXPECT_NE(report.find(std::strerror(EMFILE)), std::string::npos) << report;
    EXPECT_EQ(read_file(change_path()), previous);
    EXPECT_EQ(files_in_dir().size(), 2u) << "the image and the old change file, no temporary";

    // Nothing was recorded as saved, so the flush at a swap or exit tries again.
    disk_dirty[0] = 1;
    // Any nonzero count will do; it shows that a successful flush clears it.
    disk_idle_frames[0] = 7;
    EXPECT_EQ(flush_disk_changes(0), CHANGES_OK);
    EXPECT_EQ(disk_dirty[0], 0);
    EXPECT_EQ(disk_idle_frames[0], 0);
    // Sectors 18 and 19 are both in the file: a save holds all differences from the image as
    // inserted, not just those since the last save.
    EXPECT_EQ(records_in_file().size(), 2 * SECTOR_RECORD_SIZE);
}

// A link at the old temporary name, or a stale one at the change file's own
// name, pointing at the inserted image: saving never writes through it.
TEST_F(DiskChanges, LinksBesideTheChangeFileNeverReachTheImage) {
    for (bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        // Removes the file the first round left, so that the second round inserts an unchanged
        // disk.
        std::filesystem::remove(change_path());
        insert_disk();
        const std::string planted = change_path() + ".tmp";
        std::filesystem::remove(planted);
        const auto plant = [&](const std::string& at) {
            if (symbolic)
                std::filesystem::create_symlink(image_path(), at);
            else
                std::filesystem::create_hard_link(image_path(), at);
        };
        plant(planted);
        write_sector(0, 1, 3);
        const std::vector<uint8_t> s0 = sector_of(0, 0);
        ASSERT_EQ(save_disk_changes(0), CHANGES_OK);
        EXPECT_EQ(read_file(image_path()), disk);
        // Read through the link, this is the image itself; the planted name must neither be
        // written through nor replaced by a temporary.
        EXPECT_EQ(read_file(planted), disk);
        EXPECT_EQ(records_in_file(), encode_records({{0, s0}}));

        std::filesystem::remove(change_path());
        // Now the link takes the place of the change file. The disk isn't inserted again, so
        // sector 0 is still changed in memory and must be saved along with sector 1.
        plant(change_path());
        write_sector(0, 2, 4);
        ASSERT_EQ(save_disk_changes(0), CHANGES_OK);
        EXPECT_EQ(read_file(image_path()), disk);
        // symlink_status doesn't follow links, so a symbolic link left in place fails here. A hard
        // link is a regular file anyway; for that round the image's bytes and the records decide.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(change_path())));
        EXPECT_EQ(records_in_file(), encode_records({{0, s0}, {1, sector_of(0, 1)}}));
        EXPECT_EQ(files_in_dir(), (std::vector<std::string>{expected_name(disk_name_checksum[0]),
                                                            expected_name(disk_name_checksum[0]) + ".tmp", "disk.st"}));
    }
}

// A pipe at the change file's name is no change file: the insertion neither
// waits for a writer nor applies anything, and the next save replaces the pipe.
TEST_F(DiskChanges, PipeAtTheChangeFileNameIsNoChangeFile) {
    // Opening a pipe to read can block until a writer comes, so the bound is set up before the
    // first insertion and lasts to the end.
    AlarmBound bound;
    // Needed first, because the pipe's name comes from this disk's checksum.
    insert_disk();
    make_fifo(change_path());
    insert_disk();
    EXPECT_TRUE(std::equal(disk.begin(), disk.end(), disk_image[0]));
    EXPECT_EQ(disk_saved_checksum[0], disk_name_checksum[0]);
    EXPECT_TRUE(std::filesystem::is_fifo(change_path()));

    write_sector(0, 1, 7);
    ASSERT_EQ(save_disk_changes(0), CHANGES_OK);
    EXPECT_EQ(records_in_file(), encode_records({{0, sector_of(0, 0)}}));
}

TEST(SectorRecords, DiffStopsAtTheBufferEnd) {
    std::vector<uint8_t> pristine(4 * 512, 0), image = pristine;
    // Changes the first byte of sector 0, one inside sector 2 and the last byte of sector 3, so a
    // comparison that misses either end of a sector is caught.
    image[0] = 1, image[2 * 512 + 9] = 2, image[3 * 512 + 511] = 3;
    std::vector<uint8_t> records(2 * SECTOR_RECORD_SIZE);
    // Three sectors differ but the buffer holds two records. The result is still the full 1548
    // bytes, so a result above the capacity tells that records were left out.
    EXPECT_EQ(diff_sectors(image.data(), image.size(), records.data(), records.size(), pristine.data()),
              3 * SECTOR_RECORD_SIZE);
    uint32_t index;
    // The second record starts at byte 516 and must be sector 2, as the unchanged sector 1 gets no
    // record.
    std::memcpy(&index, &records[SECTOR_RECORD_SIZE], 4);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(records[SECTOR_RECORD_SIZE + 4 + 9], 2);
    // With nothing to compare against, or an image of no bytes, there are no differences.
    EXPECT_EQ(diff_sectors(image.data(), image.size(), records.data(), records.size(), nullptr), 0u);
    EXPECT_EQ(diff_sectors(image.data(), 0, records.data(), records.size(), pristine.data()), 0u);

    TempDir dir;
    write_file(dir.file("blocks"), std::vector<uint8_t>(2 * 512 + 100, 0));  // two whole blocks
    // Only sectors 0 and 1 have a whole block in the file. Sectors 2 and 3 differ from zeros as
    // well, but are not compared, which leaves one record.
    EXPECT_EQ(diff_against_file(image.data(), image.size(), records.data(), records.size(),
                                dir.file("blocks").c_str()),
              SECTOR_RECORD_SIZE);
    std::memcpy(&index, &records[0], 4);
    EXPECT_EQ(index, 0u);
}

// A disk that moves from drive B to drive A through the menu keeps the
// changes drive B made to it and had not yet written out.
TEST_F(DiskChanges, DiskMovedToTheOtherDriveKeepsItsPendingChanges) {
    insert(1, image_path());
    disk_image[1][512 * 5] ^= 0xFF;
    // Set by hand because the byte was flipped directly in the buffer; it marks the change as not
    // yet written out.
    disk_dirty[1] = 1;
    // Both drives now name the same image and so share one change file. Drive B's change has to be
    // written before drive A's insertion reads that file.
    std::snprintf(drives[0].name, sizeof drives[0].name, "%s", image_path().c_str());
    drive_a_changed = 1;
    sound_option = 0;  // no audio device to start again
    return_from_menu(MENU_RESUME, save_disks_option);
    drive_a_changed = 0;
    // The expected value is cast back because ^ promotes its operands to int.
    EXPECT_EQ(disk_image[0][512 * 5], static_cast<uint8_t>(disk[512 * 5] ^ 0xFF));
    EXPECT_EQ(read_file(image_path()), disk);
}

/*
 * Checks that a file is replaced as a whole or left as it was, and that opening a path refuses
 * anything but a regular file. The write tests work in a temporary directory and judge the result
 * by the target's bytes, by the names left beside it and, for some failures, by errno. The open
 * test puts one table of paths through is_regular_file and the three openers, which have to agree.
 * The last test carries both rules over to save states, with pipes standing at the names the state
 * functions use.
 */
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/fileio.h"
#include "core/paths.h"
#include "core/savestate.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The two contents differ in length (8 and 11 bytes), so a leftover tail of either shows up in a
// comparison. NEW also holds a zero byte and 0xFF, which catches a writer that stops at a
// terminator.
const Bytes OLD = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
const Bytes NEW = {'n', 'e', 'w', '!', 0, 1, 2, 3, 4, 5, 0xFF};

bool write_bytes(const std::string& path, const Bytes& bytes) {
    return write_file_atomically(path.c_str(), bytes.data(), bytes.size());
}

// Directory order is unspecified, so the names are sorted before they are compared with a fixed
// list. Dot files are listed too, so a leftover temporary shows whatever its name.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// lstat describes a symbolic link itself. With stat, a link left at the target would pass for the
// regular file it points at.
mode_t mode_of(const std::string& path) {
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0);
    return st.st_mode;
}

// The umask belongs to the whole process and can be read only by setting it. The constructor keeps
// the value that umask returns, and the destructor puts it back even when an ASSERT leaves the
// test early.
struct Umask {
    mode_t saved;
    explicit Umask(mode_t mask) : saved(umask(mask)) {}
    ~Umask() { umask(saved); }
};

}  // namespace

TEST(WriteFileAtomically, CreatesAndReplacesLeavingNoTemporary) {
    TempDir dir;
    const std::string target = dir.file("card");
    ASSERT_TRUE(write_bytes(target, OLD));
    EXPECT_EQ(read_file(target), OLD);
    ASSERT_TRUE(write_bytes(target, NEW));
    EXPECT_EQ(read_file(target), NEW);
    // A null pointer is accepted with size 0 and leaves an existing, empty file in place of the 11
    // bytes.
    ASSERT_TRUE(write_file_atomically(target.c_str(), nullptr, 0));
    EXPECT_TRUE(read_file(target).empty());
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"card"});
}

TEST(WriteFileAtomically, PermissionsFollowTheUmask) {
    TempDir dir;
    for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
        Umask scope(mask);
        // The name carries the mask in decimal (022 gives "file18"), so each round creates a new
        // file and cannot inherit the mode of an earlier one.
        const std::string target = dir.file("file" + std::to_string(mask));
        ASSERT_TRUE(write_bytes(target, NEW));
        // 07777 drops the file type bits. Mask 022 must give 0644, 077 gives 0600 and 0 gives
        // 0666.
        EXPECT_EQ(mode_of(target) & 07777, 0666 & ~mask) << "umask " << mask;
        // Setting the mask it should already have returns the current value without changing it.
        EXPECT_EQ(umask(mask), mask) << "the umask is left as it was";
    }
}

// Links left at the target or at a name a temporary might have had are never
// written through: the files they point at keep every byte.
TEST(WriteFileAtomically, LinksAtTheTargetOrItsTemporaryNamesAreNeverFollowed) {
    TempDir dir;
    const std::string image = dir.file("image.st");
    const Bytes image_bytes(737280, 0x5A);
    write_file(image, image_bytes);
    const std::string target = dir.file("12345678.dsv");
    for (const char* suffix : {".tmp", ".XXXXXX", ".000000"}) {
        // Each suffix gets a hard link at the plain name and a symbolic link with an "s" added,
        // for example "12345678.dsv.tmp" and "12345678.dsv.tmps".
        fs::create_symlink(image, target + suffix + std::string("s"));
        fs::create_hard_link(image, target + suffix);
    }

    ASSERT_TRUE(write_bytes(target, NEW));
    EXPECT_EQ(read_file(target), NEW);
    EXPECT_EQ(read_file(image), image_bytes);
    // The image's own name and the three hard links make 4; symbolic links do not count. Removing
    // or renaming over a planted hard link would lower the number.
    EXPECT_EQ(fs::hard_link_count(image), 4u);

    // A stale symbolic link or hard link at the target itself is replaced, not written through.
    for (bool symbolic : {true, false}) {
        // This removes the link and not the file behind it. The name has to be free, because
        // creating a link fails on an existing one.
        fs::remove(target);
        if (symbolic)
            fs::create_symlink(image, target);
        else
            fs::create_hard_link(image, target);
        ASSERT_TRUE(write_bytes(target, OLD));
        EXPECT_TRUE(S_ISREG(mode_of(target)));
        EXPECT_EQ(read_file(target), OLD);
        EXPECT_EQ(read_file(image), image_bytes);
    }
    // The hard link made in the second round raised the count to 5, and replacing it brought the
    // count back to 4.
    EXPECT_EQ(fs::hard_link_count(image), 4u);
    EXPECT_EQ(names_in(dir.path).size(), 8u) << "the image, the target and six planted links";
}

TEST(WriteFileAtomically, FailuresKeepTheOldFileAndRemoveTheTemporary) {
    TempDir dir;
    const std::string target = dir.file("slot");
    ASSERT_TRUE(write_bytes(target, OLD));
    {
        FileSizeLimit limit(4);  // the write stops part way through
        // Cleared first, so that a value left by an earlier call cannot satisfy the check below.
        errno = 0;
        EXPECT_FALSE(write_bytes(target, NEW));
        // The caller must see the error of the write itself, even though the temporary is removed
        // before the function returns.
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(read_file(target), OLD);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"slot"});

    // A folder at the target: the rename fails and the folder stays.
    const std::string folder = dir.file("folder");
    fs::create_directory(folder);
    write_file(folder + "/inside", OLD);
    EXPECT_FALSE(write_bytes(folder, NEW));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(read_file(folder + "/inside"), OLD);
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"folder", "slot"}));

    errno = 0;
    EXPECT_FALSE(write_bytes(dir.file("no-such-folder/file"), NEW));
    EXPECT_EQ(errno, ENOENT);

    // The name alone has PATH_CAPACITY characters, so the full path cannot fit. It has to be
    // refused and not cut short: a shortened name would leave a stray file in the listing below.
    const std::string long_name = dir.file(std::string(PATH_CAPACITY, 'x'));
    errno = 0;
    EXPECT_FALSE(write_bytes(long_name, NEW));
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"folder", "slot"}));
}

// Everything but a regular file counts as missing, and asking never blocks.
TEST(OpenRegular, OnlyRegularFilesOpenAndNothingBlocks) {
    // Must be in force before the first open, since a plain read-only open of a pipe without a
    // writer waits for one.
    AlarmBound bound;
    TempDir dir;
    write_file(dir.file("file"), NEW);
    make_fifo(dir.file("pipe"));
    fs::create_directory(dir.file("folder"));
    fs::create_symlink(dir.file("file"), dir.file("link-to-file"));
    fs::create_symlink(dir.file("pipe"), dir.file("link-to-pipe"));
    fs::create_symlink(dir.file("missing"), dir.file("dangling"));
    // The null device opens without trouble, so its refusal has to come from a check of the file
    // type.
    fs::create_symlink("/dev/null", dir.file("device"));

    struct Case {
        const char* name;
        bool opens;
        int error;  // errno when it does not
    };
    // Links are judged by what they lead to: each one expects the same result as its target, and a
    // dangling link the same as a missing file.
    for (const Case& c : {Case{"file", true, 0}, Case{"link-to-file", true, 0}, Case{"pipe", false, NOT_REGULAR_FILE},
                          Case{"link-to-pipe", false, NOT_REGULAR_FILE}, Case{"folder", false, EISDIR},
                          Case{"device", false, NOT_REGULAR_FILE}, Case{"dangling", false, ENOENT},
                          Case{"missing", false, ENOENT}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        EXPECT_EQ(is_regular_file(path.c_str()), c.opens);

        errno = 0;
        const int fd = open_regular_fd(path.c_str());
        EXPECT_EQ(fd >= 0, c.opens);
        if (!c.opens) {
            EXPECT_EQ(errno, c.error);
        }
        if (fd >= 0) {
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "blocking again once returned";
            uint8_t buffer[32];
            // The buffer is larger than the 11 bytes of NEW, so the count also shows where the
            // file ends.
            EXPECT_EQ(read(fd, buffer, sizeof buffer), static_cast<ssize_t>(NEW.size()));
            EXPECT_TRUE(std::equal(NEW.begin(), NEW.end(), buffer));
            close(fd);
        }

        FILE* f = open_regular_file(path.c_str());
        EXPECT_EQ(f != nullptr, c.opens);
        if (f) {
            // One spare byte lets fread run into the end of the file; it is dropped again before
            // the comparison.
            Bytes got(NEW.size() + 1);
            EXPECT_EQ(std::fread(got.data(), 1, got.size(), f), NEW.size());
            got.resize(NEW.size());
            EXPECT_EQ(got, NEW);
            std::fclose(f);
        }

        SDL_RWops* rw = open_regular_rw(path.c_str());
        EXPECT_EQ(rw != nullptr, c.opens);
        if (rw) {
            Bytes got(NEW.size());
            EXPECT_EQ(SDL_RWread(rw, got.data(), 1, static_cast<int>(got.size())), static_cast<int>(NEW.size()));
            EXPECT_EQ(got, NEW);
            SDL_RWclose(rw);
        }
    }
}

// Pipes at a slot's and the memory card's names: every operation answers at
// once, the readers with their failure result; a save replaces the pipe.
TEST(StateFiles, PipesAtTheSlotAndCardNamesNeverBlock) {
    AlarmBound bound;
    test_machine_reset();
    TempDir start;
    // Kept as a copy, because the startup directory is shared by the whole process and must be put
    // back once the temporary one is gone.
    const std::string old_start = startup_dir();
    set_startup_dir(start.path.c_str());
    empty_slot_dir();
    char slot[PATH_CAPACITY];
    ASSERT_TRUE(state_slot_path(2, slot));
    make_fifo(slot);
    EXPECT_EQ(load_state(2), -1);
    EXPECT_EQ(file_size_blocks(slot), 0u);

    // The card functions take no path, so the pipe has to stand at the name they look for in the
    // startup directory.
    const std::string card = start.file("quillmoor.sav");
    make_fifo(card);
    EXPECT_EQ(file_size_blocks(card.c_str()), 0u);
    EXPECT_EQ(load_state_from_card(2), -1);
    EXPECT_TRUE(fs::is_fifo(slot)) << "the slot is left alone";

    // Saving to the card writes the slot file as well, so both pipes must have become regular
    // files afterwards.
    EXPECT_EQ(save_state_to_card(2), 0);
    EXPECT_TRUE(is_regular_file(slot));
    EXPECT_TRUE(is_regular_file(card.c_str()));

    delete_state_files();
    set_startup_dir(old_start.c_str());
}

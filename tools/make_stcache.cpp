// Writes FOLDER/stcache3.txt, the cache the file manager reads to show game
// titles: one 136-byte record per regular file of the folder, holding the
// lower-cased file name (NUL-padded to 128 bytes), the CRC-32 of the file's
// bytes in host order and 4 unused zero bytes.
//
//   make_stcache FOLDER
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t NAME_FIELD = 128;
constexpr size_t RECORD_SIZE = 136;
constexpr const char* CACHE_NAME = "stcache3.txt";

// On a read error crc still receives the checksum of the bytes read so far, so it is meaningful
// only when the result is true.
bool file_crc(const std::string& path, uint32_t& crc) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uLong c = crc32(0L, Z_NULL, 0);
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) c = crc32(c, buffer, static_cast<uInt>(n));
    const bool ok = !std::ferror(f);
    std::fclose(f);
    crc = static_cast<uint32_t>(c);
    return ok;
}

std::string lower_case(const char* name) {
    std::string s = name;
    // The unsigned char cast matters because tolower is undefined for negative values, which bytes
    // from 0x80 up become where char is signed.
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_stcache FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        std::perror(folder.c_str());
        return 1;
    }
    std::vector<std::pair<std::string, std::string>> files;  // lower-cased name, path
    while (const dirent* entry = readdir(dir)) {
        const std::string path = folder + "/" + entry->d_name;
        struct stat st;
        // stat follows symbolic links, so a link to a regular file gets a record, while "." and
        // ".." are dropped here as directories.
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::string name = lower_case(entry->d_name);
        if (name == CACHE_NAME) continue;
        // The longest name kept is 127 bytes, which leaves at least one NUL in the field.
        if (name.size() >= NAME_FIELD) {
            std::fprintf(stderr, "make_stcache: %s: name too long, left out\n", entry->d_name);
            continue;
        }
        files.emplace_back(name, path);
    }
    closedir(dir);
    // readdir gives no particular order; sorting makes the output repeatable, with names that
    // differ only in case ordered by path.
    std::sort(files.begin(), files.end());

    std::vector<unsigned char> out;
    for (const auto& [name, path] : files) {
        uint32_t crc;
        // One unreadable file ends the run before anything is written, leaving the old cache as it
        // was.
        if (!file_crc(path, crc)) {
            std::fprintf(stderr, "make_stcache: cannot read %s\n", path.c_str());
            return 1;
        }
        unsigned char record[RECORD_SIZE] = {};
        std::memcpy(record, name.data(), name.size());
        std::memcpy(record + NAME_FIELD, &crc, sizeof crc);
        out.insert(out.end(), record, record + RECORD_SIZE);
    }

    // Written beside the old cache and renamed over it once complete.
    const std::string target = folder + "/" + CACHE_NAME;
    // Being in the same folder keeps the rename within one filesystem. mkstemp overwrites the X's
    // in place, so the string can't be const.
    std::string temporary = folder + "/.stcache3.XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        std::perror(temporary.c_str());
        return 1;
    }
    bool ok = true;
    // write may accept only part: if 200 of 272 bytes go out, the next pass sends 72 from offset
    // 200. With no records the loop is skipped and the cache is empty.
    for (size_t done = 0; ok && done < out.size();) {
        const ssize_t n = write(fd, out.data() + done, out.size() - done);
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // mkstemp creates the file with mode 0600, so others couldn't read it without this. The calls
    // stand left of && so that close runs even after a failure.
    ok = (fchmod(fd, 0644) == 0) && ok;
    ok = (close(fd) == 0) && ok;
    if (!ok || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::perror(target.c_str());
        unlink(temporary.c_str());
        return 1;
    }
    std::printf("%s: %zu records\n", target.c_str(), files.size());
    return 0;
}

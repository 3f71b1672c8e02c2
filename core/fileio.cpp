#include "core/fileio.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/paths.h"

// A pipe, device or folder is refused, with errno saying which it was.
static int not_regular(const struct stat& st) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : NOT_REGULAR_FILE;
    return -1;
}

const char* file_error_text(int error) {
    return error == NOT_REGULAR_FILE ? "not a regular file" : std::strerror(error);
}

int open_regular_fd(const char* path) {
    // Anything but a regular file is refused before it is opened (opening a
    // device can act on it); O_NONBLOCK keeps the open from waiting should the
    // name change to a pipe meanwhile, and fstat checks what was really opened.
    struct stat st;
    if (stat(path, &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) return not_regular(st);
    // O_NOCTTY: a terminal named here must not become the controlling one.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0) st.st_mode = 0;  // unknown: refused as well
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return not_regular(st);
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

FILE* open_regular_file(const char* path) {
    int fd = open_regular_fd(path);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return f;
}

SDL_RWops* open_regular_rw(const char* path) {
    FILE* f = open_regular_file(path);
    if (!f) return nullptr;
    SDL_RWops* rw = SDL_RWFromFP(f, 1);
    if (!rw) std::fclose(f);
    return rw;
}

bool is_regular_file(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

static bool write_all(int fd, const uint8_t* p, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Creates "<path>.XXXXXX" with a fresh name, exclusively and without following
// a link there. Mode 0666 lets the umask decide the permissions, as for any new
// file, without touching the process-wide umask.
static int create_temporary(const char* path, char* temp) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static uint32_t counter;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                          (static_cast<uint64_t>(getpid()) << 16);
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t x = seed + uint64_t{++counter} * 0x9E3779B97F4A7C15u;
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9u;
        x ^= x >> 29;
        char suffix[8] = ".";
        for (int i = 1; i <= 6; ++i, x /= 62) suffix[i] = letters[x % 62];
        int n = std::snprintf(temp, PATH_CAPACITY, "%s%s", path, suffix);
        if (n <= 0 || static_cast<size_t>(n) >= PATH_CAPACITY) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool write_file_atomically(const char* path, const void* data, size_t size) {
    char temp[PATH_CAPACITY];
    int fd = create_temporary(path, temp);  // O_EXCL: a name already there is never opened
    if (fd < 0) return false;
    bool ok = write_all(fd, static_cast<const uint8_t*>(data), size);
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temp, path) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temp);
        errno = saved;
    }
    return ok;
}

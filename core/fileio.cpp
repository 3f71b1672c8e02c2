#include "core/fileio.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/paths.h"

int open_regular_fd(const char* path) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {  // a pipe, device or folder counts as missing
        close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENOENT;
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

FILE* open_regular_file(const char* path) {
    int fd = open_regular_fd(path);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "rb");
    if (!f) close(fd);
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

bool write_file_atomically(const char* path, const void* data, size_t size) {
    char temp[PATH_CAPACITY];
    int n = std::snprintf(temp, sizeof temp, "%s.XXXXXX", path);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof temp) {
        errno = ENAMETOOLONG;
        return false;
    }
    int fd = mkostemp(temp, O_CLOEXEC);  // O_EXCL: a name already there is never opened
    if (fd < 0) return false;
    // mkstemp makes the file private; a saved file gets the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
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

// Opening the files the system reads and writes. Reads never block on a pipe
// or device and never take anything but a regular file; writes go to a fresh
// temporary beside the target and replace it only once complete.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct SDL_RWops;

// errno after refusing a name that is there but is neither a regular file nor
// a folder (a pipe, a device): a value outside the system's own.
constexpr int NOT_REGULAR_FILE = 0x7000;
// strerror(error), with words for NOT_REGULAR_FILE too.
const char* file_error_text(int error);

// A descriptor for reading path, or -1 (errno set) when it does not open or is
// not a regular file (EISDIR for a folder, NOT_REGULAR_FILE for anything else
// that is not one). The descriptor is blocking again once returned.
int open_regular_fd(const char* path);
// The same as a stdio stream in binary read mode, or null.
FILE* open_regular_file(const char* path);
// The same as an SDL read stream that closes the file when freed, or null.
SDL_RWops* open_regular_rw(const char* path);
// True when path names a regular file (following links), as a test before
// handing a name to a library that opens it itself.
bool is_regular_file(const char* path);

// Writes size bytes to a temporary "<path>.XXXXXX" created exclusively in
// path's folder, checks every write and the close, then renames it over path
// (a link at path is replaced, never written through). Never opens an existing
// file or link for writing. The file gets a new file's permissions (0666 less
// the umask). On failure the old file stays, the temporary is removed, errno
// says why, and the result is false.
bool write_file_atomically(const char* path, const void* data, size_t size);

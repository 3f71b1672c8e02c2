/*
 * Keeps one start-up directory and builds paths under it; the first lookup captures it if nothing
 * has before, and an explicit set replaces it.
 */
#include "core/paths.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

static char startup_directory[PATH_CAPACITY];
static bool captured;

void capture_startup_dir() {
    if (captured) return;
    // If the directory cannot be read or does not fit, paths stay relative.
    if (!getcwd(startup_directory, sizeof startup_directory)) std::strcpy(startup_directory, ".");
    captured = true;
}

void set_startup_dir(const char* dir) {
    std::snprintf(startup_directory, sizeof startup_directory, "%s", dir);
    captured = true;
}

const char* startup_dir() {
    capture_startup_dir();
    return startup_directory;
}

bool startup_path(const char* name, char* out) {
    int n = std::snprintf(out, PATH_CAPACITY, "%s/%s", startup_dir(), name);
    return n > 0 && static_cast<size_t>(n) < PATH_CAPACITY;
}

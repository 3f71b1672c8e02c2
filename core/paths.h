// Paths resolved against the directory the program started in, so that the
// file manager's changes of directory never break them.
#pragma once
#include <cstddef>

constexpr size_t PATH_CAPACITY = 4096;

// Captures the current directory; later calls keep the first capture.
void capture_startup_dir();
// Sets the start-up directory explicitly (tests).
void set_startup_dir(const char* dir);
const char* startup_dir();
// Writes startup_dir()/name into out (capacity PATH_CAPACITY); returns false if it does not fit.
bool startup_path(const char* name, char* out);

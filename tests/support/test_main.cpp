// Every test runs headless, however it is started. What the tests make in the
// temporary folder goes into one folder of this process, removed when the
// tests end: a death test's child exits without running its destructors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "support/test_support.h"

namespace {

bool death_test_child(int argc, char** argv) {
    static constexpr char FLAG[] = "--gtest_internal_run_death_test";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], FLAG, sizeof FLAG - 1) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The folder becomes $TMPDIR for the tests and every process they start; a
    // death test's child shares its parent's, which the parent removes.
    std::optional<TempDir> own_tmpdir;
    if (!death_test_child(argc, argv)) {
        own_tmpdir.emplace();
        setenv("TMPDIR", own_tmpdir->path.c_str(), 1);
    }
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    own_tmpdir.reset();
    return result;
}

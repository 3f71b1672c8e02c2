// Every test runs headless, however it is started. What the tests make in the
// temporary folder goes into one folder of this process, removed when the
// tests end: a death test's child exits without running its destructors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

bool death_test_child(int argc, char** argv) {
    static constexpr char FLAG[] = "--gtest_internal_run_death_test";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], FLAG, sizeof FLAG - 1) == 0) return true;
    return false;
}

// A fresh folder under $TMPDIR (or /tmp), made $TMPDIR for the tests and every
// process they start; "" when it cannot be made.
std::string make_own_tmpdir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/qmtest-XXXXXX";
    if (!mkdtemp(name.data())) return "";
    setenv("TMPDIR", name.c_str(), 1);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A death test's child shares its parent's folder, which the parent removes.
    const std::string own_tmpdir = death_test_child(argc, argv) ? "" : make_own_tmpdir();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (!own_tmpdir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(own_tmpdir, ec);
    }
    return result;
}

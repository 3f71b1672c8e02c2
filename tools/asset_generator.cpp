// Build-time generator of the program's assets: every picture, sound and list
// is made here from code, with integer arithmetic only, so that each build
// writes the same bytes.
//
//   asset_generator DATA_DIR GENERATED_DIR
//
// DATA_DIR receives the files the program loads at run time, GENERATED_DIR the
// headers that embed built-in data into the program. Each asset group is one
// tools/assets_<group>.cpp that registers itself.
#include <algorithm>
#include <cstring>

#include "asset_image.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: asset_generator DATA_DIR GENERATED_DIR\n");
        return 2;
    }
    const std::filesystem::path data_dir = argv[1];
    const std::filesystem::path generated_dir = argv[2];
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    std::filesystem::create_directories(generated_dir, ec);

    std::vector<assets::AssetGroup> groups = assets::asset_groups();
    std::sort(groups.begin(), groups.end(),
              [](const assets::AssetGroup& a, const assets::AssetGroup& b) { return std::strcmp(a.name, b.name) < 0; });
    bool ok = true;
    for (const assets::AssetGroup& group : groups) {
        if (!group.write(data_dir, generated_dir)) {
            std::fprintf(stderr, "asset_generator: group %s failed\n", group.name);
            ok = false;
        }
    }
    if (ok) ok = assets::write_bytes(data_dir / ".generated", {});
    return ok ? 0 : 1;
}

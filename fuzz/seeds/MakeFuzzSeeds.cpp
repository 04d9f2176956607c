// Writes the seed corpus of every fuzz target into <folder>/<target>/, one file
// per seed, from the fixture builder.
#include "support/BspBuilder.h"
#include "support/EntitySeeds.h"
#include "support/ImageBuilder.h"
#include "support/PakBuilder.h"
#include "support/TempFiles.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace brushlight::test;

namespace {

void writeSeeds(const std::string& root, const std::string& target, const std::vector<std::string>& seeds)
{
    std::string folder = root + "/" + target;
    std::filesystem::create_directories(folder);
    int n = 0;
    for (const std::string& seed : seeds)
        writeFile(folder + "/seed" + std::to_string(n++), seed);
    std::printf("%s: %d seeds\n", target.c_str(), n);
}

// Maps for face optimisation: a grid of coplanar quads to merge, and a face
// running out along a spike and back, whose edges stand as nested pairs.
std::vector<std::string> optimizerMaps()
{
    BspBuilder grid;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const float x = 32.f * i, y = 32.f * j;
            grid.polygon({{x, y, 0}, {x, y + 32, 0}, {x + 32, y + 32, 0}, {x + 32, y, 0}}, "e1u1/floor");
        }
    std::vector<brushlight::Vec3> loop{{64, 0, 0}, {0, 0, 0}};
    for (int i = 1; i <= 20; ++i)
        loop.push_back({0, 8.f * i, 0});
    for (int i = 19; i >= 1; --i)
        loop.push_back({0, 8.f * i, 0});
    BspBuilder spike;
    spike.polygon(loop, "e1u1/floor");
    return {grid.build(), spike.build()};
}

// The conversion fuzzer reads its options from a map's last two bytes: each
// map once as built and once with every pair of option bytes appended.
std::vector<std::string> convertSeeds()
{
    std::vector<std::string> maps = bspSeeds();
    for (std::string& map : optimizerMaps())
        maps.push_back(std::move(map));
    std::vector<std::string> seeds;
    for (const std::string& map : maps) {
        seeds.push_back(map);
        for (const char* options : {"\x00\x00", "\xff\xff", "\x35\x5a", "\xda\xa5", "\x13\xe7"})
            seeds.push_back(map + std::string(options, 2));
    }
    return seeds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds FOLDER\n");
        return 2;
    }
    std::string root = argv[1];
    writeSeeds(root, "fuzz_pak", pakSeeds());
    writeSeeds(root, "fuzz_bsp", bspSeeds());
    writeSeeds(root, "fuzz_convert", convertSeeds());
    writeSeeds(root, "fuzz_entities", entitySeeds());
    writeSeeds(root, "fuzz_pcx", imageSeeds(ImageKind::pcx));
    writeSeeds(root, "fuzz_wal", imageSeeds(ImageKind::wal));
    writeSeeds(root, "fuzz_tga", imageSeeds(ImageKind::tga));
    return 0;
}

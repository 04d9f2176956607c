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

// The conversion fuzzer reads its options from a map's last two bytes: each
// map once as built and once with every pair of option bytes appended.
std::vector<std::string> convertSeeds()
{
    std::vector<std::string> seeds;
    for (const std::string& map : bspSeeds()) {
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

// brushlight-make-sample PATH: writes the built-in sample archive (a small map
// with its textures, palette, sky and sounds) to PATH, for `make run` and for
// trying the converters without game data.

#include "support/SampleArchive.h"
#include "support/TempFiles.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: brushlight-make-sample PATH\nWrites the sample archive (%s) to PATH.\n",
                     brushlight::test::kSampleMapMember);
        return 2;
    }
    try {
        brushlight::test::writeFile(argv[1], brushlight::test::buildSampleArchive());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "brushlight-make-sample: %s\n", error.what());
        return 1;
    }
    return 0;
}

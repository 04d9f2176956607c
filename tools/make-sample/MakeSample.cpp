// brushlight-make-sample PATH: writes the built-in sample archive (a small map
// with its textures, palette, sky and sounds) to PATH, for `make run` and for
// trying the converters without game data.

#include "support/SampleArchive.h"
#include "support/TempFiles.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

void printUsage(std::FILE* out)
{
    std::fprintf(out,
                 "Usage: brushlight-make-sample PATH\n"
                 "Writes the sample archive (%s with its textures, palette, sky and sounds)\n"
                 "to PATH, a .pak file that brushlight and brushlight-cli convert.\n",
                 brushlight::test::kSampleMapMember);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage(stdout);
        return 0;
    }
    // A path starting with "-" is an option mistyped, not a file to create
    // ("./-x" names such a file).
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        if (argc == 2)
            std::fprintf(stderr, "brushlight-make-sample: '%s' is not a file name\n", argv[1]);
        printUsage(stderr);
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

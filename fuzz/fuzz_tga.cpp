// Fuzzes the TGA reader: header checks, uncompressed and run-length pixels.

#include "base/ErrorText.h"
#include "input/MemoryFile.h"
#include "input/TgaImage.h"

#include <cstdint>
#include <string>

using namespace brushlight;

// Keeps the reads of every pixel from being optimised away.
static volatile unsigned sink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MemoryFile file("env/unit1_up.tga", std::string(reinterpret_cast<const char*>(data), size));
    try {
        TgaImage image(file);
        if (image.pixels.size() != std::size_t(image.width()) * image.height() * 3)
            __builtin_trap();
        // Read every pixel, as the JPEG conversion does, bottom row first.
        unsigned sum = 0;
        for (std::uint8_t v : image.pixels)
            sum += v;
        sink = sum;
    } catch (const ErrorText&) {
    }
    return 0;
}

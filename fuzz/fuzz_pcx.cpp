// Fuzzes the PCX palette reader: header signature, seek from the end, palette.

#include "base/ErrorText.h"
#include "input/MemoryFile.h"
#include "input/PcxImage.h"

#include <cstdint>
#include <string>

using namespace brushlight;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MemoryFile file("pics/colormap.pcx", std::string(reinterpret_cast<const char*>(data), size));
    try {
        PcxImage image(file);
        if (!image.palette)
            __builtin_trap();
        // Touch every palette byte and move it out as the conversion does.
        unsigned sum = 0;
        for (std::uint8_t v : *image.palette)
            sum += v;
        std::unique_ptr<Palette> taken = std::move(image.palette);
        if (image.palette || sum > 768u * 255u)
            __builtin_trap();
    } catch (const ErrorText&) {
    }
    return 0;
}

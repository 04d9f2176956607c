// Fuzzes the WAL texture reader: the header alone (size lookup) and the header
// with the full-size pixels (texture conversion).

#include "base/ErrorText.h"
#include "input/MemoryFile.h"
#include "input/WalTexture.h"

#include <cstdint>
#include <string>

using namespace brushlight;

// Keeps the reads of every pixel from being optimised away.
static volatile unsigned sink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (bool withPixels : {false, true}) {
        MemoryFile file("textures/e1u1/fuzz.wal", bytes);
        try {
            WalTexture texture(file, withPixels);
            if (texture.name().size() > 32 || texture.animName().size() > 32)
                __builtin_trap();
            if (!withPixels) {
                if (!texture.pixels.empty())
                    __builtin_trap();
                continue;
            }
            if (texture.pixels.size() != std::uint64_t{texture.width()} * texture.height())
                __builtin_trap();
            unsigned sum = 0;
            for (std::uint8_t v : texture.pixels)
                sum += v;
            sink = sum;
        } catch (const ErrorText&) {
        }
    }
    return 0;
}

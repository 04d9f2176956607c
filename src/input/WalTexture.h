#pragma once
// WalTexture: a Quake II wall texture ("textures/<name>.wal"). The header gives
// the size, the offsets of the four mip levels and the surface values; the
// pixels (one palette index per pixel, rows top to bottom, the full-size level
// only) are read only when asked for, so a size lookup never touches them.

#include "base/GrowableArray.h"

#include <cstdint>
#include <string>

namespace brushlight {

class InputFile;

// The header as stored in the file (100 bytes, little-endian).
struct WalHeader {
    char name[32];            // texture name, NUL-padded (not always terminated)
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t offsets[4]; // file offsets of the mip levels, full size first
    char animName[32];        // next frame of an animated texture, NUL-padded
    std::int32_t flags;
    std::int32_t contents;
    std::int32_t value;
};
static_assert(sizeof(WalHeader) == 100, "a WAL header is 100 bytes");

class WalTexture {
public:
    // Reads the header and, with withPixels, the full-size pixels. Throws "Can't
    // open texture file '%s'" for a short header and "Illegal or corrupted
    // texture file '%s'" when the pixels are not all in the file.
    WalTexture(InputFile& file, bool withPixels);

    std::uint32_t width() const noexcept { return header.width; }
    std::uint32_t height() const noexcept { return header.height; }
    // The name fields up to their first NUL (at most 32 characters).
    std::string name() const;
    std::string animName() const;

    WalHeader header{};
    Table<std::uint8_t> pixels; // width * height bytes; empty without withPixels
};

} // namespace brushlight

#pragma once
// TgaImage: one face of a sky box ("env/<sky><face>.tga"), a 24-bit true-colour
// TGA, uncompressed (type 2) or run-length encoded (type 10), with no alpha bits
// and the bottom-left origin. Pixels stay as the file stores them: blue, green,
// red per pixel, rows in file order (bottom row first).
//
// The pixel data is taken to start right after the 18-byte header: the
// identification field and colour map are not skipped (sky images have none).
// Run-length data that ends before the image is full leaves the remaining
// pixels black; runs that go past the image are cut at its end.

#include "base/GrowableArray.h"

#include <cstdint>

namespace brushlight {

class InputFile;

inline constexpr std::int32_t kTgaHeaderSize = 18;

// The header fields as stored (little-endian), decoded.
struct TgaHeader {
    std::uint8_t idLength;
    std::uint8_t colorMapType;
    std::uint8_t imageType;        // 2: true colour, 10: run-length true colour
    std::uint16_t colorMapFirst;   // colour map: first entry index,
    std::uint16_t colorMapLength;  // number of entries
    std::uint8_t colorMapEntrySize; // and bits per entry
    std::uint16_t xOrigin;
    std::uint16_t yOrigin;
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t pixelDepth;
    std::uint8_t descriptor;
};

class TgaImage {
public:
    // Reads the header and the pixels. Throws "Can't open texture file '%s':
    // unknown version" for a short header or an image that is not 24-bit type 2
    // or 10 with descriptor 0, and "Illegal or corrupted texture file '%s'" when
    // the pixel data is short.
    explicit TgaImage(InputFile& file);

    std::int32_t width() const noexcept { return header.width; }
    std::int32_t height() const noexcept { return header.height; }

    TgaHeader header{};
    Table<std::uint8_t> pixels; // width * height * 3 bytes: blue, green, red
};

} // namespace brushlight

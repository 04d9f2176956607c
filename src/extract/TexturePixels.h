#pragma once
// A wall texture's pixels as RGB: the same pixels and the same gamma-corrected
// palette that the texture converter writes into its GIF, for writers that
// embed the textures in their own files (PNG in the glTF file).

#include "input/WalTexture.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace brushlight {

class ConversionJob;

// The wall texture "textures/<textureName>.wal" from the archives, with its
// pixels, read whole. Throws when it or the palette is missing, or the file
// is broken: every reader of a texture's pixels (the GIF, the RGB below)
// starts here.
WalTexture readArchiveTexture(ConversionJob& job, std::string_view textureName);

struct RgbImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgb; // width x height RGB, rows top first
};

// Reads "textures/<textureName>.wal" from the archives and looks its palette
// indexes up in job.palette. False, with a logged error ("converting
// texture"), when the texture or the palette is missing, the file is broken,
// or the image has no pixels or is larger than 65535 on a side.
bool textureRgb(ConversionJob& job, std::string_view textureName, RgbImage& out);

} // namespace brushlight

#pragma once
// PcxImage: the 256-colour palette of a PCX file (pics/colormap.pcx, the
// palette every wall texture is drawn with). Only the header's signature is
// checked and only the palette, the last 768 bytes of the file, is read; the
// pixel data is never needed.
//
// The palette is owned by the image until a caller moves it out
// (job.palette = std::move(pcx.palette)).

#include "base/Palette.h"

#include <array>
#include <cstdint>
#include <memory>

namespace brushlight {

class InputFile;

inline constexpr std::int32_t kPcxHeaderSize = 128;

class PcxImage {
public:
    // Reads the header and the palette. Throws "Illegal or corrupted PCX-file '%s'"
    // for a short header or a signature other than 10, 5, 1, 8, and "Corrupted
    // PCX-file '%s'" when the last 768 bytes cannot be read.
    explicit PcxImage(InputFile& file);

    std::array<std::uint8_t, kPcxHeaderSize> header{}; // as stored
    std::unique_ptr<Palette> palette; // red, green, blue per entry; none once moved out
};

} // namespace brushlight

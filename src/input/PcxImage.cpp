/*
 * Checks the four signature bytes of a PCX header, then jumps to the end of the file for the
 * palette, passing over the pixel data.
 */
#include "input/PcxImage.h"

#include "base/ErrorText.h"
#include "input/InputFile.h"

namespace brushlight {

namespace {

// Manufacturer, version, encoding (run-length) and bits per pixel of an 8-bit PCX.
constexpr std::uint8_t kPcxSignature[4] = {10, 5, 1, 8};

} // namespace

PcxImage::PcxImage(InputFile& file)
{
    const char* name = file.name().c_str();
    if (file.read(header.data(), kPcxHeaderSize) != kPcxHeaderSize || header[0] != kPcxSignature[0]
        || header[1] != kPcxSignature[1] || header[2] != kPcxSignature[2] || header[3] != kPcxSignature[3])
        throwError("Illegal or corrupted PCX-file '%s'", name);

    auto colours = std::make_unique<Palette>();
    // Signed, so that it can be negated for the seek from the end: in a 1000-byte file the palette
    // starts at 232.
    const auto paletteSize = static_cast<std::int32_t>(colours->size());
    if (file.seek(-paletteSize, 2) < 0 || file.read(colours->data(), paletteSize) != paletteSize)
        throwError("Corrupted PCX-file '%s'", name);
    palette = std::move(colours);
}

} // namespace brushlight

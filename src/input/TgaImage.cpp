#include "input/TgaImage.h"

#include "base/ErrorText.h"
#include "base/LittleEndian.h"
#include "input/InputFile.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace brushlight {

namespace {

constexpr std::uint8_t kTgaTrueColour = 2;
constexpr std::uint8_t kTgaRunLength = 10;
constexpr std::int64_t kPixelBytes = 3;
// The most pixels one packet gives, and the fewest bytes such a packet takes.
constexpr std::int64_t kMaxPacketPixels = 128;
constexpr std::int64_t kMinPacketBytes = 1 + kPixelBytes;

TgaHeader decodeHeader(const std::uint8_t* b)
{
    return {b[0], b[1], b[2], u16At(b + 3), u16At(b + 5), b[7], u16At(b + 8), u16At(b + 10), u16At(b + 12),
        u16At(b + 14), b[16], b[17]};
}

// Expands the run-length packets of in into out (whole pixels), stopping when
// either runs out. A packet header with its top bit set is followed by one
// pixel repeated (h & 0x7F) + 1 times, otherwise by h + 1 literal pixels.
void decodeRunLength(const std::uint8_t* in, std::int64_t inSize, std::uint8_t* out, std::int64_t outSize)
{
    std::int64_t inPos = 0;
    std::int64_t outPos = 0;
    while (inPos < inSize && outPos < outSize) {
        const std::uint8_t packet = in[inPos++];
        const std::int64_t count = (packet & 0x7F) + 1;
        if (packet & 0x80) {
            if (inSize - inPos < kPixelBytes)
                break;
            const std::uint8_t* pixel = in + inPos;
            inPos += kPixelBytes;
            for (std::int64_t i = 0; i < count && outPos < outSize; ++i, outPos += kPixelBytes)
                std::memcpy(out + outPos, pixel, kPixelBytes);
        } else {
            // Whole pixels only, as far as both buffers reach.
            std::int64_t bytes = std::min(count * kPixelBytes, inSize - inPos);
            bytes -= bytes % kPixelBytes;
            const std::int64_t copied = std::min(bytes, outSize - outPos);
            std::memcpy(out + outPos, in + inPos, static_cast<std::size_t>(copied));
            outPos += copied;
            inPos += count * kPixelBytes;
        }
    }
}

} // namespace

TgaImage::TgaImage(InputFile& file)
{
    const char* fileName = file.name().c_str();
    std::uint8_t raw[kTgaHeaderSize];
    // The type and depth are tested as 16-bit words, so the byte after each
    // (the colour map's first index, the descriptor) must be 0 as well.
    if (file.read(raw, kTgaHeaderSize) != kTgaHeaderSize
        || (u16At(raw + 2) != kTgaTrueColour && u16At(raw + 2) != kTgaRunLength) || u16At(raw + 16) != 24)
        throwError("Can't open texture file '%s': unknown version", fileName);
    header = decodeHeader(raw);

    // Sizes are checked against the data present before anything is allocated:
    // a small hostile file may claim 65535 x 65535 pixels.
    const std::int64_t imageBytes = std::int64_t{header.width} * header.height * kPixelBytes;
    const std::int64_t dataBytes = std::int64_t{file.size()} - kTgaHeaderSize;
    auto corrupted = [fileName] { throwError("Illegal or corrupted texture file '%s'", fileName); };

    if (header.imageType == kTgaTrueColour) {
        if (imageBytes > dataBytes)
            corrupted();
        const auto n = static_cast<std::int32_t>(imageBytes);
        pixels.resize(n);
        if (n > 0 && file.read(pixels.data(), n) != n)
            corrupted();
        return;
    }

    // Run-length: the whole rest of the file, decoded into the image. Data
    // that could not fill the image even at the best ratio is corrupted.
    if (dataBytes < 0 || imageBytes / kPixelBytes > dataBytes / kMinPacketBytes * kMaxPacketPixels)
        corrupted();
    // Packets of a few dozen megabytes can claim more than a table holds; the
    // pixel table is sized from imageBytes, so it must fit whole.
    if (imageBytes > INT32_MAX)
        throwOutOfMemory();
    Table<std::uint8_t> packets;
    const auto inSize = static_cast<std::int32_t>(dataBytes);
    packets.resize(inSize);
    if (inSize > 0 && file.read(packets.data(), inSize) != inSize)
        corrupted();
    pixels.resize(static_cast<std::int32_t>(imageBytes));
    decodeRunLength(packets.data(), inSize, pixels.data(), imageBytes);
}

} // namespace brushlight

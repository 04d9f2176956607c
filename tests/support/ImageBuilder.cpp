/*
 * Assembles image and sound files as byte strings, little-endian field by field, with the pixel or
 * sample data after the header. The data is encoded before any size or offset that depends on it
 * is written. patternBytes feeds the default pixels and the test palettes, so the same arguments
 * give the same file on every run. imageSeeds combines the builders into small files per format.
 */
#include "support/ImageBuilder.h"

#include "support/PakBuilder.h"

#include <algorithm>

namespace brushlight::test {

namespace {

std::string le16(std::uint16_t value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string u32(std::uint32_t value) { return le32(static_cast<std::int32_t>(value)); }

std::string textField(const std::string& text)
{
    // Cutting at 31 leaves at least one NUL in the 32-byte field, so the text is always
    // terminated.
    std::string field = text.substr(0, 31);
    field.resize(32, '\0');
    return field;
}

// One mip level: every step-th pixel of every step-th row.
std::string mipLevel(const std::string& pixels, std::uint32_t width, std::uint32_t height, std::uint32_t step)
{
    std::string level;
    // The bound drops incomplete steps, so a side shrinks to side / step rounded down: 8 x 24 at
    // step 8 gives 1 x 3 pixels, and a 1 x 1 image gives an empty level.
    for (std::uint32_t y = 0; y + step <= height; y += step)
        for (std::uint32_t x = 0; x + step <= width; x += step)
            level += pixels[std::size_t{y} * width + x];
    return level;
}

std::string pcxRow(const std::string& row)
{
    std::string out;
    for (std::size_t i = 0; i < row.size();) {
        std::size_t run = 1;
        while (i + run < row.size() && run < 63 && row[i + run] == row[i])
            ++run;
        // A byte with its two top bits set is a run count, which leaves six bits and a longest run
        // of 63. A single pixel with those bits set therefore needs a count of one before it: the
        // row C1 FF 00 00 becomes C1 C1, C1 FF, C2 00.
        if (run > 1 || (static_cast<unsigned char>(row[i]) & 0xC0) == 0xC0)
            out += static_cast<char>(0xC0 | run);
        out += row[i];
        i += run;
    }
    return out;
}

std::string wavFile(const std::string& data, std::uint32_t rate, std::uint16_t bits, std::uint16_t channels)
{
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    std::string fmt = le16(1) + le16(channels) + u32(rate) + u32(rate * blockAlign) + le16(blockAlign) + le16(bits);
    std::string body = "WAVEfmt " + u32(static_cast<std::uint32_t>(fmt.size())) + fmt + "data"
                       + u32(static_cast<std::uint32_t>(data.size())) + data;
    // RIFF chunks start at even positions. The pad byte counts in the RIFF size but not in the
    // data chunk's own size, which is already written.
    if (data.size() % 2)
        body += '\0';
    return "RIFF" + u32(static_cast<std::uint32_t>(body.size())) + body;
}

} // namespace

std::string patternBytes(std::size_t count, std::uint32_t seed)
{
    std::string bytes(count, '\0');
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after short periods, so the byte is taken
        // from bits 16 to 23.
        b = static_cast<char>(state >> 16);
    }
    return bytes;
}

Palette testPalette(std::uint32_t seed)
{
    Palette palette{};
    const std::string bytes = patternBytes(palette.size(), seed);
    std::copy(bytes.begin(), bytes.end(), palette.begin());
    std::fill_n(palette.begin(), 3, 0);
    std::fill_n(palette.end() - 3, 3, 255);
    return palette;
}

std::string buildWal(const std::string& name, std::uint32_t width, std::uint32_t height, const std::string& pixels,
    const WalSurface& surface)
{
    std::string levels[4];
    for (std::uint32_t mip = 0; mip < 4; ++mip)
        levels[mip] = mip == 0 ? pixels : mipLevel(pixels, width, height, 1u << mip);
    std::string header = textField(name) + u32(width) + u32(height);
    // The levels follow the 100-byte header without gaps. For 16 x 16 they hold 256, 64, 16 and 4
    // bytes, so the offsets are 100, 356, 420 and 436; an empty level shares its offset with
    // whatever follows.
    std::uint32_t offset = 100;
    for (const auto& level : levels) {
        header += u32(offset);
        offset += static_cast<std::uint32_t>(level.size());
    }
    header += textField(surface.animName) + le32(surface.flags) + le32(surface.contents) + le32(surface.value);
    return header + levels[0] + levels[1] + levels[2] + levels[3];
}

std::string buildWal(const std::string& name, std::uint32_t width, std::uint32_t height, std::uint32_t seed)
{
    return buildWal(name, width, height, patternBytes(std::size_t{width} * height, seed));
}

std::string buildPcx(std::uint16_t width, std::uint16_t height, const Palette& palette, const std::string& pixels)
{
    // PCX rows have an even number of bytes: a width of 3 is stored as 4 with a zero added, while
    // 16 stays 16.
    const std::uint16_t bytesPerLine = static_cast<std::uint16_t>((width + 1) & ~1);
    // The header stores the last column and row, not the size, hence the - 1; width and height
    // must be at least 1 or these fields wrap to 65535.
    std::string header = std::string("\x0A\x05\x01\x08", 4) + le16(0) + le16(0)
                         + le16(static_cast<std::uint16_t>(width - 1)) + le16(static_cast<std::uint16_t>(height - 1))
                         + le16(72) + le16(72) + std::string(48, '\0') + '\0' + '\x01' + le16(bytesPerLine)
                         + le16(1) + le16(width) + le16(height);
    header.resize(128, '\0');
    std::string data;
    for (std::size_t y = 0; y < height; ++y) {
        std::string row = pixels.substr(y * width, width);
        row.resize(bytesPerLine, '\0');
        data += pcxRow(row);
    }
    return header + data + '\x0C' + std::string(palette.begin(), palette.end());
}

std::string buildPcx(const Palette& palette) { return buildPcx(16, 16, palette, patternBytes(256, 7)); }

std::string tgaHeader(std::uint8_t imageType, std::uint16_t width, std::uint16_t height, std::uint8_t depth,
    std::uint8_t descriptor)
{
    // The NULs are given with explicit lengths, since a plain literal would end at the first one.
    return std::string("\0\0", 2) + static_cast<char>(imageType) + std::string(9, '\0') + le16(width) + le16(height)
           + static_cast<char>(depth) + static_cast<char>(descriptor);
}

std::string tgaRunLength(const std::string& bgrPixels)
{
    const std::size_t count = bgrPixels.size() / 3;
    auto pixel = [&](std::size_t i) { return bgrPixels.substr(i * 3, 3); };
    std::string out;
    for (std::size_t i = 0; i < count;) {
        std::size_t run = 1;
        while (i + run < count && run < 128 && pixel(i + run) == pixel(i))
            ++run;
        if (run > 1) {
            // The high bit marks a run packet and the low seven hold the count less one, so 128
            // pixels give 0xFF. Runs are sought over the whole pixel string, without regard to row
            // ends.
            out += static_cast<char>(0x80 | (run - 1));
            out += pixel(i);
            i += run;
            continue;
        }
        // Literal pixels up to the next pair of equal ones.
        std::size_t raw = 1;
        // The pair itself is left for the next run packet: pixels A B B C give 00 A, 81 B, 00 C.
        while (i + raw < count && raw < 128 && !(i + raw + 1 < count && pixel(i + raw) == pixel(i + raw + 1)))
            ++raw;
        out += static_cast<char>(raw - 1);
        out += bgrPixels.substr(i * 3, raw * 3);
        i += raw;
    }
    return out;
}

std::string buildTga(std::uint16_t width, std::uint16_t height, const std::string& bgrPixels, bool runLength,
    std::uint8_t descriptor)
{
    return tgaHeader(runLength ? 10 : 2, width, height, 24, descriptor)
           + (runLength ? tgaRunLength(bgrPixels) : bgrPixels);
}

std::string buildWav(const std::vector<std::int16_t>& samples, std::uint32_t sampleRate, std::uint16_t channels)
{
    std::string data;
    // The cast keeps the two's complement bits: -1000 becomes 0xFC18, written as 18 FC.
    for (std::int16_t s : samples)
        data += le16(static_cast<std::uint16_t>(s));
    return wavFile(data, sampleRate, 16, channels);
}

std::vector<std::string> imageSeeds(ImageKind kind)
{
    switch (kind) {
    case ImageKind::pcx: {
        const Palette palette = testPalette(3);
        std::string bare = buildPcx(1, 1, palette, "x").substr(0, 128) + std::string(palette.begin(), palette.end());
        // The 3 x 2 image has pixels that need the count prefix and an odd width that needs
        // padding.
        return {buildPcx(palette), buildPcx(3, 2, testPalette(5), std::string("\xC1\xFF\0\x01\x01\x01", 6)), bare};
    }
    case ImageKind::wal:
        return {buildWal("e1u1/floor1_3", 16, 16), buildWal("x", 1, 1, 9),
            buildWal("e1u1/+0slime", 8, 24, patternBytes(8 * 24, 4), {"e1u1/+1slime", 0x30, 32, 7})};
    case ImageKind::tga: {
        std::string flat;
        for (int i = 0; i < 40; ++i)
            flat += i < 20 ? std::string("\x10\x20\x30") : std::string("\0\0\xFF", 3);
        // The last image is one run of 300 equal pixels, which the packet limit splits into 128,
        // 128 and 44.
        return {buildTga(4, 3, patternBytes(36, 2)), buildTga(8, 5, flat, true),
            buildTga(5, 7, patternBytes(105, 6), true), buildTga(1, 300, std::string(900, '\x7F'), true)};
    }
    }
    return {};
}

} // namespace brushlight::test

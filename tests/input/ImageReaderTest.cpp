/*
 * Feeds the PCX, WAL and TGA readers with files built in memory and compares headers, palettes and
 * pixels byte for byte with what went in. Damaged files must end in an ErrorText with an exact
 * message, and sizes that overflow 32 bits must be refused before they lead to a wrong allocation.
 * The run-length cases spell out single packets, including those that run past the image or break
 * off early. One further test reads real TGA files from a shared folder and is skipped if there
 * are none.
 */
#include "input/MemoryFile.h"
#include "input/PcxImage.h"
#include "input/TgaImage.h"
#include "input/WalTexture.h"
#include "base/ErrorText.h"
#include "support/ImageBuilder.h"
#include "support/PakBuilder.h"
#include "support/SharedFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

namespace brushlight {
namespace {

using namespace test;

// The length is passed explicitly, since pixel data may contain zero bytes that would otherwise
// end the string.
std::string bytesOf(const Table<std::uint8_t>& table)
{
    return std::string(reinterpret_cast<const char*>(table.data()), table.size());
}

std::string paletteBytes(const Palette& palette) { return std::string(palette.begin(), palette.end()); }

// Patches a little-endian 32-bit value into bytes at offset.
std::string withU32(std::string bytes, std::size_t at, std::uint32_t value)
{
    // Four bytes replace four, so the file keeps its length and the offsets behind the field stay
    // right.
    bytes.replace(at, 4, le32(static_cast<std::int32_t>(value)));
    return bytes;
}

TgaImage readTga(const std::string& bytes)
{
    // The file ends with this function while the image is returned, so the pixels must belong to
    // the image.
    MemoryFile file("env/unit1_up.tga", bytes);
    return TgaImage(file);
}

// The BGR pixels of a TGA type 10 made of a header and the given packets.
std::string decodePackets(std::uint16_t width, std::uint16_t height, const std::string& packets)
{
    return bytesOf(readTga(tgaHeader(10, width, height) + packets).pixels);
}

std::vector<std::string> realSkyFaces()
{
    const std::filesystem::path dir = test::sharedFolder(BRUSHLIGHT_SHARED_DIR) / "assets/env";
    std::vector<std::string> paths;
    // With an error code the iterator doesn't throw for a missing folder but starts at its end.
    // The loop then runs zero times and the caller gets an empty list.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        if (entry.path().extension() == ".tga")
            paths.push_back(entry.path().string());
    // Directory order is unspecified; sorting makes the tests visit the files in the same order
    // each time.
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

TEST(PcxImage, ReadsHeaderAndPaletteFromTheEnd)
{
    const Palette palette = testPalette(11);
    const std::string pcx = buildPcx(20, 9, palette, patternBytes(180, 3));
    MemoryFile file("pics/colormap.pcx", pcx);
    PcxImage image(file);
    ASSERT_TRUE(image.palette);
    EXPECT_EQ(paletteBytes(*image.palette), paletteBytes(palette));
    // The first 128 bytes are the header, kept unchanged. The palette is taken from the end of the
    // file, so the 180 pixels between the two don't matter.
    EXPECT_EQ(std::string(image.header.begin(), image.header.end()), pcx.substr(0, 128));

    // Header and palette alone make a valid file too.
    MemoryFile bare("pics/colormap.pcx", pcx.substr(0, 128) + paletteBytes(palette));
    EXPECT_EQ(paletteBytes(*PcxImage(bare).palette), paletteBytes(palette));
}

TEST(WalTexture, ReadsHeaderAndFullSizePixels)
{
    const std::string pixels = patternBytes(24 * 8, 5);
    // The values in braces come back below as animName, flags, contents and value.
    const std::string wal = buildWal("e1u1/+0slime", 24, 8, pixels, {"e1u1/+1slime", 0x30, 32, 7});
    MemoryFile file("textures/e1u1/+0slime.wal", wal);
    WalTexture texture(file, true);
    EXPECT_EQ(texture.width(), 24u);
    EXPECT_EQ(texture.height(), 8u);
    EXPECT_EQ(texture.name(), "e1u1/+0slime");
    EXPECT_EQ(texture.animName(), "e1u1/+1slime");
    EXPECT_EQ(texture.header.flags, 0x30);
    EXPECT_EQ(texture.header.contents, 32);
    EXPECT_EQ(texture.header.value, 7);
    // Exactly 24 x 8 = 192 bytes: the full-size picture and nothing that may follow it in the
    // file.
    EXPECT_EQ(bytesOf(texture.pixels), pixels);
}

TEST(WalTexture, SizeAloneNeverTouchesThePixels)
{
    // Cut after the header, and with a 32-character name that has no NUL.
    std::string header = buildWal("x", 64, 32).substr(0, 100);
    // Fills the whole name field, so name() has to stop at 32 characters by itself instead of
    // searching for a terminator.
    header.replace(0, 32, std::string(32, 'n'));
    MemoryFile file("textures/x.wal", header);
    // With false the reader stops after the header. With true this file would be an error, because
    // its 100 bytes hold no pixels.
    WalTexture texture(file, false);
    EXPECT_EQ(texture.width(), 64u);
    EXPECT_EQ(texture.height(), 32u);
    EXPECT_EQ(texture.name(), std::string(32, 'n'));
    EXPECT_TRUE(texture.pixels.empty());
}

TEST(TgaImage, ReadsUncompressedPixelsInFileOrder)
{
    const std::string bgr = patternBytes(5 * 3 * 3, 8);
    const TgaImage image = readTga(buildTga(5, 3, bgr));
    EXPECT_EQ(image.width(), 5);
    EXPECT_EQ(image.height(), 3);
    EXPECT_EQ(image.header.imageType, 2);
    EXPECT_EQ(image.header.pixelDepth, 24);
    EXPECT_EQ(bytesOf(image.pixels), bgr);
}

TEST(TgaImage, RunLengthImageEqualsItsUncompressedTwin)
{
    // Long runs (more than one packet), short runs and literal stretches.
    std::string bgr;
    // The first 200 pixels are equal, more than the 128 one packet can hold, so the run has to be
    // split. After them every seventh pixel is 00 00 FF and the rest vary. That pixel needs its
    // explicit length, as the literal would otherwise end at its first zero byte.
    for (int i = 0; i < 300; ++i)
        bgr += i < 200 ? std::string("\x10\x20\x30") : i % 7 == 0 ? std::string("\0\0\xFF", 3) : patternBytes(3, i);
    const std::string packed = buildTga(20, 15, bgr, true);
    // Without this check a builder that stored everything uncompressed would make the comparisons
    // below meaningless.
    ASSERT_LT(packed.size(), buildTga(20, 15, bgr).size());
    EXPECT_EQ(bytesOf(readTga(packed).pixels), bytesOf(readTga(buildTga(20, 15, bgr)).pixels));
    EXPECT_EQ(bytesOf(readTga(packed).pixels), bgr);
}

TEST(TgaImage, RunLengthPackets)
{
    const std::string a("\x01\x02\x03"), b("\x04\x05\x06");
    auto times = [](const std::string& pixel, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += pixel;
        return out;
    };
    struct Case {
        const char* what;
        std::uint16_t width, height;
        std::string packets, pixels;
    };
    // The top bit of a packet's first byte marks a run, and the low seven bits plus one are the
    // pixel count: 0x80 is a run of 1, 0xFF a run of 128, and 0x02 announces three literal pixels.
    // In the row with 0x02 one whole pixel and two loose bytes follow; the pixel is kept, the
    // loose bytes are dropped and the other two pixels stay black. Packets after a full image are
    // ignored.
    const Case cases[] = {
        {"0x80 gives one pixel", 2, 1, "\x80" + a + "\x80" + b, a + b},
        {"0xFF gives 128", 129, 1, "\xFF" + a + "\x80" + b, times(a, 128) + b},
        {"raw 0x00 gives one pixel in 4 bytes", 2, 1, std::string(1, '\0') + a + "\x80" + b, a + b},
        {"raw packet of two", 2, 1, "\x01" + a + b, a + b},
        {"a run is cut at the image end", 3, 1, "\xFF" + a + "\x80" + b, times(a, 3)},
        {"a raw packet is cut at the image end", 1, 1, "\x01" + a + b, a},
        {"data ending early leaves black", 3, 1, "\x80" + a, a + times(std::string(3, '\0'), 2)},
        {"a raw packet short of data keeps whole pixels", 3, 1, "\x02" + a + "\x04\x05",
            a + times(std::string(3, '\0'), 2)},
        {"a run header without its pixel", 2, 1, "\x80" + a + "\x85\x01", a + std::string(3, '\0')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodePackets(c.width, c.height, c.packets), c.pixels) << c.what;
}

TEST(ImageReaders, ZeroSizedImagesReadEmpty)
{
    MemoryFile wal("textures/empty.wal", buildWal("empty", 0, 16));
    EXPECT_TRUE(WalTexture(wal, true).pixels.empty());
    EXPECT_TRUE(readTga(buildTga(0, 7, "")).pixels.empty());
    // No packets at all are fine here because the image needs none. For a 1 x 1 image the same
    // lack of data is an error, as the table of malformed files shows.
    EXPECT_TRUE(readTga(buildTga(7, 0, "", true)).pixels.empty());
}

TEST(TgaImage, RunLengthImageBeyondATableIsOutOfMemory)
{
    // 65535 x 21846 pixels are 2^32 + 65534 bytes: a size that wraps to a small
    // 32-bit count. 45 MB of packets could fill it, so only the size stops it;
    // the file claims the packets without holding them.
    struct ClaimedSize : InputFile {
        std::string header = tgaHeader(10, 65535, 21846);
        std::int32_t at = 0;
        ClaimedSize() : InputFile("env/huge_up.tga") {}
        std::int32_t read(void* buffer, std::int32_t count) override
        {
            // Hands out the 18 header bytes and then 0, as at the end of a file, however much is
            // asked for.
            const auto n = std::min<std::int32_t>(count, static_cast<std::int32_t>(header.size()) - at);
            std::memcpy(buffer, header.data() + at, static_cast<std::size_t>(n));
            at += n;
            return n;
        }
        std::int32_t seek(std::int32_t, int) override { return -1; }
        // The image has 1,431,677,610 pixels. In runs of 128 with 4 bytes each that takes about
        // 44.7 million bytes, so a claim of 46 million gets past the check for too little data and
        // leaves the size of the pixel table as the reason to stop.
        std::int32_t size() override { return 18 + 46 * 1000 * 1000; }
    } file;
    try {
        TgaImage image(file);
        FAIL() << "read " << image.pixels.count() << " bytes";
    } catch (const ErrorText& e) {
        EXPECT_STREQ(e.what(), "Out of memory");
    }
}

TEST(TgaImage, RealSkyFacesRead)
{
    const auto faces = realSkyFaces();
    if (faces.empty())
        GTEST_SKIP() << "no shared assets";
    for (const auto& path : faces) {
        SCOPED_TRACE(path);
        DiskFile file(path);
        TgaImage image(file);
        std::string bytes(static_cast<std::size_t>(file.size()), '\0');
        // The image reader has moved the position, so go back to the start before reading the raw
        // bytes.
        file.seek(0, 0);
        ASSERT_EQ(file.read(bytes.data(), file.size()), file.size());
        // The cast comes first so that the whole product is computed in size_t and not in int.
        const std::size_t pixelBytes = std::size_t(image.width()) * image.height() * 3;
        ASSERT_GT(pixelBytes, 0u);
        // Compares with the raw bytes right behind the 18-byte header, so this holds for
        // uncompressed files with nothing between header and pixels. A run-length file in that
        // folder would fail here.
        EXPECT_EQ(bytesOf(image.pixels), bytes.substr(18, pixelBytes));
    }
}

TEST(ImageReaders, MalformedFilesGiveTheReadersMessage)
{
    enum Reader { pcx, walSize, walPixels, tga };
    const std::string goodPcx = buildPcx(testPalette());
    const std::string goodWal = buildWal("w", 8, 8);
    const std::string goodTga = buildTga(4, 4, patternBytes(48, 1));
    // Works on its own copy, so each row starts from the intact file and differs from it in one
    // byte.
    auto patched = [](std::string bytes, std::size_t at, char value) {
        bytes[at] = value;
        return bytes;
    };
    struct Case {
        const char* what;
        Reader reader;
        std::string bytes;
        const char* message;
    };
    // The WAL fields patched here are the width at 32, the height at 36 and the pixel offset at
    // 40. A size of 0x10000 x 0x10000 is 2^32, which becomes 0 in 32 bits and would pass for an
    // empty image. The literal "\xFF" "abc" is split because a, b and c are hex digits and would
    // be read as part of the escape.
    const Case cases[] = {
        {"pcx short header", pcx, goodPcx.substr(0, 127), "Illegal or corrupted PCX-file 'f'"},
        {"pcx manufacturer", pcx, patched(goodPcx, 0, 11), "Illegal or corrupted PCX-file 'f'"},
        {"pcx version", pcx, patched(goodPcx, 1, 3), "Illegal or corrupted PCX-file 'f'"},
        {"pcx encoding", pcx, patched(goodPcx, 2, 0), "Illegal or corrupted PCX-file 'f'"},
        {"pcx 4 bits", pcx, patched(goodPcx, 3, 4), "Illegal or corrupted PCX-file 'f'"},
        {"pcx shorter than a palette", pcx, goodPcx.substr(0, 767), "Corrupted PCX-file 'f'"},
        {"wal short header", walSize, goodWal.substr(0, 99), "Can't open texture file 'f'"},
        {"wal short header with pixels", walPixels, goodWal.substr(0, 99), "Can't open texture file 'f'"},
        {"wal pixels cut", walPixels, goodWal.substr(0, 100 + 63), "Illegal or corrupted texture file 'f'"},
        {"wal offset past the end", walPixels, withU32(goodWal, 40, 200), "Illegal or corrupted texture file 'f'"},
        {"wal offset beyond 2 GB", walPixels, withU32(goodWal, 40, 0xFFFFFFF0u),
            "Illegal or corrupted texture file 'f'"},
        {"wal width times height wraps", walPixels, withU32(withU32(goodWal, 32, 0x10000), 36, 0x10000),
            "Illegal or corrupted texture file 'f'"},
        {"wal huge size", walPixels, withU32(withU32(goodWal, 32, 0xFFFFFFFFu), 36, 0xFFFFFFFFu),
            "Illegal or corrupted texture file 'f'"},
        {"tga short header", tga, goodTga.substr(0, 17), "Can't open texture file 'f': unknown version"},
        {"tga colour-mapped", tga, patched(goodTga, 2, 1), "Can't open texture file 'f': unknown version"},
        {"tga grey", tga, patched(goodTga, 2, 3), "Can't open texture file 'f': unknown version"},
        {"tga colour map index", tga, patched(goodTga, 3, 1), "Can't open texture file 'f': unknown version"},
        {"tga 32 bits", tga, patched(goodTga, 16, 32), "Can't open texture file 'f': unknown version"},
        {"tga top-left origin", tga, patched(goodTga, 17, 0x20), "Can't open texture file 'f': unknown version"},
        {"tga alpha bits", tga, patched(goodTga, 17, 8), "Can't open texture file 'f': unknown version"},
        {"tga pixels cut", tga, goodTga.substr(0, goodTga.size() - 1), "Illegal or corrupted texture file 'f'"},
        {"tga size past the data", tga, tgaHeader(2, 65535, 65535) + "abc", "Illegal or corrupted texture file 'f'"},
        {"tga run-length data too small for the image", tga, tgaHeader(10, 65535, 65535) + "\xFF" "abc",
            "Illegal or corrupted texture file 'f'"},
        {"tga run-length without data", tga, tgaHeader(10, 1, 1), "Illegal or corrupted texture file 'f'"},
    };
    for (const auto& c : cases) {
        // A fresh file for each row, so reading starts at position 0. Its name f is the one quoted
        // in the expected messages.
        MemoryFile file("f", c.bytes);
        // Stays in place if no reader throws, and equals none of the expected messages, so a file
        // that is wrongly accepted shows up as a failure.
        std::string message = "(read)";
        try {
            switch (c.reader) {
            // The braces are needed: PcxImage(file); with parentheses would declare a new variable
            // called file instead of reading the existing one. The WAL lines have a second
            // argument and can't be taken that way.
            case pcx: PcxImage{file}; break;
            case walSize: WalTexture(file, false); break;
            case walPixels: WalTexture(file, true); break;
            case tga: TgaImage{file}; break;
            }
        } catch (const ErrorText& e) {
            message = e.text();
        }
        EXPECT_EQ(message, c.message) << c.what;
    }
}

} // namespace brushlight

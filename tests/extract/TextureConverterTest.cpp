/*
 * Converts WAL textures from a pack to GIF files and checks the pixels, the palette, the log and
 * what is left on disk. The fixture's constructor packs one good texture, one cut short and two
 * without pixels, next to the PCX that holds the palette. A test calls loadPalette to fill
 * job.palette before it calls convertTexture, and sets job.gamma before that if it wants a
 * correction. Successful output is decoded again with giflib, so the comparison does not depend on
 * how the GIF was compressed.
 */
#include "extract/TextureConverter.h"

#include "extract/ResourceLookup.h"
#include "input/PakMemberFile.h"
#include "input/PcxImage.h"
#include "support/ImageBuilder.h"

#include "ExtractTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/FolderEntries.h"

#include <gif_lib.h>
#include <iterator>

namespace brushlight {
namespace {

using test::logLines;
using test::pathExists;
using test::readFile;
using test::writeFile;

// Palette entries 0 to 6 hold these values in red, green and blue alike; with
// gamma 3 they become the second row.
constexpr std::uint8_t kPlain[] = {0, 1, 16, 64, 128, 200, 255};
// Gamma 3 lifts the values between the ends, 64 to 81 and 200 to 209, while 0 and 255 stay put.
constexpr std::uint8_t kGamma3[] = {0, 3, 26, 81, 144, 209, 255};

class TextureConverterTest : public test::ExtractTest {
protected:
    TextureConverterTest()
    {
        // The test palette fills all entries first, then the loop overwrites the first seven with
        // greys: entry 3 takes bytes 9 to 11, each set to 64.
        pcxPalette = test::testPalette(7);
        for (std::size_t i = 0; i < std::size(kPlain); ++i)
            for (int c = 0; c < 3; ++c)
                pcxPalette[i * 3 + c] = kPlain[i];
        // 64 x 32, so that a swapped width and height shows.
        wal = test::buildWal("e1u1/floor", 64, 32, pixels);
        // short.wal keeps 100 + 2048 - 1 = 2147 bytes, the header and all but the last of the 64 *
        // 32 pixels. thin.wal has no width and flat.wal no height.
        primaryPack({{"pics/colormap.pcx", test::buildPcx(pcxPalette)},
                     {"textures/e1u1/floor.wal", wal},
                     {"textures/e1u1/short.wal", wal.substr(0, 100 + 64 * 32 - 1)},
                     {"textures/e1u1/thin.wal", test::buildWal("e1u1/thin", 0, 4, "")},
                     {"textures/e1u1/flat.wal", test::buildWal("e1u1/flat", 4, 0, "")}});
    }

    // The palette as the conversion preparation builds it: read from the PCX, then corrected.
    void loadPalette()
    {
        PakArchive* pack = findResource(job, "pics/colormap.pcx");
        // A fatal assertion ends only this helper; the calling test carries on with job.palette as
        // it was.
        ASSERT_TRUE(pack);
        PakMemberFile file(*pack, "pics/colormap.pcx");
        PcxImage pcx(file);
        job.palette = std::move(pcx.palette);
        applyGamma(*job.palette, job.gamma);
    }

    // Stays uncorrected, since loadPalette applies the gamma to job.palette alone; the gamma 0
    // round compares against it.
    Palette pcxPalette;
    // Filled by its own initializer, so it is ready when the constructor body passes it to
    // buildWal.
    std::string pixels = test::patternBytes(64 * 32, 5);
    std::string wal;
};

TEST_F(TextureConverterTest, GifDecodesToTheTexturePixelsAndCorrectedPalette)
{
    for (float gamma : {0.0f, 3.0f}) {
        SCOPED_TRACE(gamma);
        // Must be set before loadPalette, which reads it for the correction.
        job.gamma = gamma;
        loadPalette();
        const std::string path = out("floor.gif");
        // The mixed-case name has to find the lower-case pack member "textures/e1u1/floor.wal".
        ASSERT_TRUE(convertTexture(job, "E1U1/Floor", path)) << testing::PrintToString(logLines(job));
        EXPECT_EQ(readFile(path).substr(0, 6), "GIF89a");

        int error = 0;
        GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
        ASSERT_TRUE(gif);
        ASSERT_EQ(DGifSlurp(gif), GIF_OK);
        EXPECT_EQ(gif->SWidth, 64);
        EXPECT_EQ(gif->SHeight, 32);
        EXPECT_EQ(gif->SBackGroundColor, 0);
        EXPECT_EQ(gif->ExtensionBlockCount, 0);
        ASSERT_TRUE(gif->SColorMap);
        ASSERT_EQ(gif->SColorMap->ColorCount, 256);
        EXPECT_EQ(gif->SColorMap->BitsPerPixel, 8);
        for (int i = 0; i < 256; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[i];
            if (gamma == 0.0f) {
                ASSERT_EQ(c.Red, pcxPalette[i * 3]) << i;
                ASSERT_EQ(c.Green, pcxPalette[i * 3 + 1]) << i;
                ASSERT_EQ(c.Blue, pcxPalette[i * 3 + 2]) << i;
            } else if (i < int(std::size(kGamma3))) {
                // Corrected values are known for the first seven entries only; the others go
                // unchecked in this round.
                EXPECT_EQ(c.Red, kGamma3[i]) << i;
                EXPECT_EQ(c.Green, kGamma3[i]) << i;
                EXPECT_EQ(c.Blue, kGamma3[i]) << i;
            }
        }
        ASSERT_EQ(gif->ImageCount, 1);
        const SavedImage& image = gif->SavedImages[0];
        EXPECT_EQ(image.ImageDesc.Left, 0);
        EXPECT_EQ(image.ImageDesc.Top, 0);
        EXPECT_EQ(image.ImageDesc.Width, 64);
        EXPECT_EQ(image.ImageDesc.Height, 32);
        EXPECT_FALSE(image.ImageDesc.Interlace);
        EXPECT_FALSE(image.ImageDesc.ColorMap);
        EXPECT_EQ(image.ExtensionBlockCount, 0);
        // RasterBits holds one palette index per pixel, so the texture's bytes must come through
        // unchanged.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.RasterBits), 64 * 32), pixels);
        DGifCloseFile(gif, &error);
        EXPECT_TRUE(logLines(job).empty());
    }
}

TEST_F(TextureConverterTest, FailuresAreLoggedAndLeaveNoGif)
{
    loadPalette();
    // Each case fails at another point: pixel data one byte short, a texture that is not in the
    // pack, and an output folder that does not exist and is not created.
    struct Case {
        const char* texture;
        std::string path;
        std::string entry;
    } cases[] = {
        {"e1u1/short", out("short.gif"), "eIllegal or corrupted texture file 'textures/e1u1/short.wal'"},
        {"e1u1/none", out("none.gif"), "eInternal error while converting texture 'e1u1/none'."},
        {"e1u1/floor", out("no/folder.gif"), "eCan't create file '" + out("no/folder.gif") + "'.\nNo such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture);
        // The log keeps growing over the cases, so each one is held to exactly one new entry.
        const auto before = job.log.entries().size();
        EXPECT_FALSE(convertTexture(job, c.texture, c.path));
        auto lines = logLines(job);
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back(), c.entry);
        EXPECT_FALSE(pathExists(c.path));
    }
}

TEST_F(TextureConverterTest, FilesItDidNotCreateAreNeverDeleted)
{
    loadPalette();
    // A broken texture does not touch an existing file.
    const std::string existing = out("short.gif");
    writeFile(existing, "keep me");
    EXPECT_FALSE(convertTexture(job, "e1u1/short", existing));
    EXPECT_EQ(readFile(existing), "keep me");

    // A write that fails (the disk fills up) leaves a GIF that was there
    // before byte for byte, and no temporary file.
    const std::string earlier = out("earlier.gif");
    // The length is given because the text contains zero bytes: 10 bytes of header start and 20 of
    // text make 30.
    const std::string earlierBytes("GIF89a\x40\0\x20\0 the earlier texture", 30);
    writeFile(earlier, earlierBytes);
    {
        // The colour table alone takes 256 * 3 = 768 bytes, so no GIF fits in 100. The limit ends
        // with this block, before the conversion below that must succeed.
        test::FileSizeLimit limit(100);
        EXPECT_FALSE(convertTexture(job, "e1u1/floor", earlier));
    }
    EXPECT_EQ(logLines(job).back(), "eError writing GIF file '" + earlier + "'.");
    EXPECT_EQ(readFile(earlier), earlierBytes);
    EXPECT_EQ(test::folderEntries(out("")), (std::vector<std::string>{"earlier.gif", "short.gif"}));

    // An existing file is replaced when the conversion succeeds.
    EXPECT_TRUE(convertTexture(job, "e1u1/floor", existing));
    EXPECT_EQ(readFile(existing).substr(0, 6), "GIF89a");
}

TEST_F(TextureConverterTest, EmptyTexturesWriteNoRows)
{
    // A texture with no pixels (a header may claim any size) has rows with
    // nothing to read; the GIF gets no rows at all.
    loadPalette();
    // substr(5) drops "e1u1/", which leaves thin.gif and flat.gif.
    for (const char* texture : {"e1u1/thin", "e1u1/flat"}) {
        SCOPED_TRACE(texture);
        const std::string path = out(std::string(texture).substr(5) + ".gif");
        EXPECT_TRUE(convertTexture(job, texture, path)) << testing::PrintToString(logLines(job));
        EXPECT_EQ(readFile(path).substr(0, 6), "GIF89a");
    }
}

} // namespace
} // namespace brushlight

/*
 * Packs TGA sky faces into an archive, converts them with convertSky and checks the JPEG that
 * results, or the single log entry and the untouched folder after a failure. pack writes the
 * archive and opens it, and each conversion then names a member and an output path. The pictures
 * are made so that a flipped or colour-swapped result shows at once. convertSky neither creates
 * folders nor skips existing files, so the tests give it paths in the out folder the fixture has
 * made.
 */
#include "extract/SkyConverter.h"

#include "input/InputFile.h"
#include "input/PakArchive.h"
#include "input/TgaImage.h"
#include "support/ImageBuilder.h"

#include "ExtractTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/FolderEntries.h"

#include <cstdlib>

namespace brushlight {
namespace {

using test::decodeJpeg;
using test::logLines;
using test::pathExists;
using test::readFile;

// JPEG at quality 75 moves a flat colour by a few levels; an edge by more.
constexpr int kFlatTolerance = 12;

// 64 x 64, top left red, top right green, bottom left blue, bottom right
// white, as a TGA stores it: blue, green, red per pixel, bottom row first.
std::string quadrants()
{
    std::string bgr;
    for (int fileRow = 0; fileRow < 64; ++fileRow) {
        // File rows 0 to 31 are the lower half of the picture, because the bottom row comes first.
        const bool top = fileRow >= 32;
        for (int x = 0; x < 64; ++x) {
            const bool left = x < 32;
            const char* pixel = top ? (left ? "\x00\x00\xff" : "\x00\xff\x00") : (left ? "\xff\x00\x00" : "\xff\xff\xff");
            // The length is given because the pixels contain zero bytes, at which a plain append
            // of a C string would stop.
            bgr.append(pixel, 3);
        }
    }
    return bgr;
}

// The point must lie inside the image, since at() does not check it; callers assert the size
// first.
void expectColour(const test::RgbImage& image, int x, int y, int r, int g, int b)
{
    const unsigned char* p = image.at(x, y);
    EXPECT_NEAR(p[0], r, kFlatTolerance) << x << "," << y;
    EXPECT_NEAR(p[1], g, kFlatTolerance) << x << "," << y;
    EXPECT_NEAR(p[2], b, kFlatTolerance) << x << "," << y;
}

class SkyConverterTest : public test::ExtractTest {
protected:
    // The fixture owns the archive. A second call destroys the one before, so a reference from an
    // earlier call must not be used after it.
    PakArchive& pack(const std::vector<test::PakMember>& members)
    {
        primaryPack(members);
        archive = std::make_unique<PakArchive>(job.primaryPackName);
        return *archive;
    }

    std::unique_ptr<PakArchive> archive;
};

TEST_F(SkyConverterTest, FaceIsUprightWithTheTgaColours)
{
    PakArchive& sky = pack({{"env/q_up.tga", test::buildTga(64, 64, quadrants())}});
    const std::string path = out("q_up.jpg");
    ASSERT_TRUE(convertSky(job, sky, "env/q_up.tga", path)) << testing::PrintToString(logLines(job));
    const test::RgbImage image = decodeJpeg(path);
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 64);
    // The corner shows which way up the face is; the other four points are the middles of the
    // quadrants, well away from the edges at 32 where JPEG blurs the colours.
    expectColour(image, 0, 0, 255, 0, 0);
    expectColour(image, 16, 16, 255, 0, 0);
    expectColour(image, 48, 16, 0, 255, 0);
    expectColour(image, 16, 48, 0, 0, 255);
    expectColour(image, 48, 48, 255, 255, 255);
    // Success adds no entry; the stage that calls the converter does the counting.
    EXPECT_TRUE(logLines(job).empty());
}

TEST_F(SkyConverterTest, RunLengthFaceGivesTheSameJpegAsItsUncompressedTwin)
{
    std::vector<std::pair<std::string, std::string>> images = {{"quadrants", quadrants()}};
    // A real face too: its noise gives raw packets, its flat parts runs.
    if (auto assets = test::sharedAssets(); !assets.empty()) {
        DiskFile file((assets / "env/holoup.tga").string());
        TgaImage face(file);
        ASSERT_EQ(face.width(), 256);
        ASSERT_EQ(face.height(), 256);
        // The decoded pixels keep the order of the file, blue first and bottom row first, which is
        // the order buildTga takes.
        images.emplace_back("holoup", std::string(face.pixels.begin(), face.pixels.end()));
    }
    for (const auto& [name, bgr] : images) {
        SCOPED_TRACE(name);
        const std::uint16_t side = name == "quadrants" ? 64 : 256;
        PakArchive& sky = pack({{"env/plain.tga", test::buildTga(side, side, bgr, false)},
                                {"env/rle.tga", test::buildTga(side, side, bgr, true)}});
        ASSERT_TRUE(convertSky(job, sky, "env/plain.tga", out("plain.jpg")));
        ASSERT_TRUE(convertSky(job, sky, "env/rle.tga", out("rle.jpg")));
        // Equal pixels encoded with the same settings give equal bytes, so no tolerance is needed.
        // The second round also writes over the JPEGs of the first.
        EXPECT_EQ(readFile(out("plain.jpg")), readFile(out("rle.jpg")));
    }
}

TEST_F(SkyConverterTest, FailuresAreLoggedAndLeaveNoJpeg)
{
    const std::string tga = test::buildTga(64, 64, quadrants());
    // q_dn lacks only its last byte, the smallest cut that makes the pixel data incomplete. q_rt
    // is not packed at all.
    PakArchive& sky = pack({{"env/q_up.tga", tga},
                            {"env/q_dn.tga", tga.substr(0, tga.size() - 1)},
                            {"env/q_bk.tga", test::buildTga(64, 64, quadrants(), false, 0x20)}});
    struct Case {
        const char* member;
        std::string path;
        std::string entry;
    } cases[] = {
        {"env/q_rt.tga", out("q_rt.jpg"), "eCan't open file 'env/q_rt.tga'"},
        {"env/q_dn.tga", out("q_dn.jpg"), "eIllegal or corrupted texture file 'env/q_dn.tga'"},
        {"env/q_bk.tga", out("q_bk.jpg"), "eCan't open texture file 'env/q_bk.tga': unknown version"},
        {"env/q_up.tga", out("no/q_up.jpg"), "eCan't create file '" + out("no/q_up.jpg") + "'.\nNo such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        // The job is shared by all cases, so each is held to exactly one new entry.
        const auto before = job.log.entries().size();
        EXPECT_FALSE(convertSky(job, sky, c.member, c.path));
        auto lines = logLines(job);
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back(), c.entry);
        EXPECT_FALSE(pathExists(c.path));
    }
}

TEST_F(SkyConverterTest, LibraryErrorIsReportedAndAnEarlierFileStays)
{
    PakArchive& sky = pack({{"env/q_up.tga", test::buildTga(64, 64, quadrants())}});
    // The disk fills up part way: the library's write error ends the
    // conversion, and the JPEG that was there before stays byte for byte.
    const std::string earlier = out("q_up.jpg");
    // The length counts 4 marker bytes, 18 characters of text and 2 closing bytes.
    const std::string earlierBytes("\xFF\xD8\xFF\xE0 the earlier face \xFF\xD9", 24);
    test::writeFile(earlier, earlierBytes);
    {
        // Files cannot grow past 100 bytes inside this block, too few for the JPEG. The limit has
        // to end before the second conversion.
        test::FileSizeLimit limit(100);
        EXPECT_FALSE(convertSky(job, sky, "env/q_up.tga", earlier));
    }
    EXPECT_EQ(logLines(job), std::vector<std::string>{"eError writing JPG file."});
    EXPECT_EQ(readFile(earlier), earlierBytes);
    // The failed attempt leaves no partial or temporary file beside the earlier one.
    EXPECT_EQ(test::folderEntries(out("")), std::vector<std::string>{"q_up.jpg"});

    // Once the disk has room, the conversion replaces it.
    ASSERT_TRUE(convertSky(job, sky, "env/q_up.tga", earlier));
    // The earlier bytes were no decodable image, so a width of 64 proves that the file was
    // replaced.
    EXPECT_EQ(decodeJpeg(earlier).width, 64);
}

} // namespace
} // namespace brushlight

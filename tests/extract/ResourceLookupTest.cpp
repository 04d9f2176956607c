/*
 * Checks how a resource name leads to an archive, how the texture table gets its sizes, and how
 * gamma changes a palette. findResource tries job.inputPack and then the primary pack, which it
 * opens on first need and keeps in the job, so the state of the job after each call is part of
 * what is tested. resolveTextures fills the slots of the textures it is asked for, and textureSize
 * later answers by name from those slots. The slots follow the map's own name table, so the map
 * must be loaded and the table reset before anything is resolved.
 */
#include "extract/ResourceLookup.h"

#include "input/MemoryFile.h"
#include "input/PakArchive.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "support/BspBuilder.h"
#include "support/ImageBuilder.h"
#include "support/PakBuilder.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempFiles.h"

#include "ExtractTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>

namespace brushlight {
namespace {

using test::buildPak;
using test::lastEntry;
using test::logLines;
using test::writeFile;

// The member's first byte, to tell which archive a lookup selected.
char memberByte(PakArchive& archive)
{
    // Stays 0 when nothing can be read. It relies on findResource having left the archive at the
    // start of the member it found.
    char byte = 0;
    return archive.readMember(&byte, 1) == 1 ? byte : 0;
}

TEST(ApplyGammaTest, DefaultGammaBrightensAsDocumented)
{
    const std::uint8_t in[] = {0, 1, 16, 64, 128, 200, 255};
    // Both ends stay fixed and the middle is lifted most: 64 becomes 81 and 128 becomes 144, but
    // 200 only 209.
    const std::uint8_t out[] = {0, 3, 26, 81, 144, 209, 255};
    Palette palette{};
    for (std::size_t i = 0; i < std::size(in); ++i)
        palette[i * 100] = in[i]; // spread over the red, green and blue bytes alike
    applyGamma(palette, 3.0f);
    for (std::size_t i = 0; i < std::size(in); ++i)
        EXPECT_EQ(palette[i * 100], out[i]) << int(in[i]);
}

TEST(ApplyGammaTest, ZeroGammaKeepsEveryValue)
{
    Palette palette;
    // The cast wraps after 255, so every byte value occurs in the palette.
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<std::uint8_t>(i);
    Palette before = palette;
    applyGamma(palette, 0.0f);
    EXPECT_EQ(palette, before);
}

class ResourceLookupTest : public ::testing::Test {
protected:
    // Returns the path, so that a test can name the file as input or as primary pack.
    std::string pak(const std::string& name, const std::vector<test::PakMember>& members)
    {
        std::string path = dir.file(name);
        writeFile(path, buildPak(members));
        return path;
    }

    // Declared before job and so destroyed after it: the archives the job owns are gone before the
    // folder is.
    test::TempDir dir;
    ConversionJob job;
};

TEST_F(ResourceLookupTest, InputArchiveComesFirstThenPrimaryPack)
{
    // Both archives hold colormap.pcx with different bytes, so the byte read back tells which one
    // won.
    job.inputFileName = pak("maps.pak", {{"pics/colormap.pcx", "I"}, {"maps/a.bsp", "M"}});
    job.inputPack = std::make_unique<PakArchive>(job.inputFileName);
    job.primaryPackName = pak("pak0.pak", {{"pics/colormap.pcx", "P"}, {"sound/a.wav", "S"}});

    // The upper case request must still match the lower case member.
    PakArchive* found = findResource(job, "PICS/COLORMAP.PCX");
    ASSERT_EQ(found, job.inputPack.get());
    EXPECT_EQ(memberByte(*found), 'I');
    EXPECT_FALSE(job.primaryPack); // not needed yet

    found = findResource(job, "sound/a.wav");
    // Checked first, because with no primary pack the next comparison would be satisfied by two
    // null pointers and memberByte would follow one.
    ASSERT_TRUE(job.primaryPack);
    ASSERT_EQ(found, job.primaryPack.get());
    EXPECT_EQ(memberByte(*found), 'S');

    // A miss in both archives is silent; a warning is left to callers such as resolveTextures.
    EXPECT_EQ(findResource(job, "sound/missing.wav"), nullptr);
    EXPECT_EQ(job.log.length(), 0);
}

TEST_F(ResourceLookupTest, PrimaryPackThatIsTheInputIsNotOpenedAgain)
{
    job.inputFileName = pak("pak0.pak", {{"textures/a.wal", "x"}});
    job.inputPack = std::make_unique<PakArchive>(job.inputFileName);
    job.primaryPackName = job.inputFileName;
    // The folders in the path are changed too, so on a file system that heeds case an attempt to
    // open it would fail and log an error. The empty log below shows that none was made.
    for (char& c : job.primaryPackName) // same file, other letter case
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    EXPECT_EQ(findResource(job, "textures/a.wal"), job.inputPack.get());
    EXPECT_EQ(findResource(job, "textures/b.wal"), nullptr);
    EXPECT_FALSE(job.primaryPack);
    EXPECT_EQ(job.log.length(), 0);
}

// One job meets a missing file, an invalid one and then a good one under the same name, which
// shows that a failure is not remembered.
TEST_F(ResourceLookupTest, FailedPrimaryPackIsLoggedAndTriedAgain)
{
    job.primaryPackName = dir.file("missing.pak");
    EXPECT_EQ(findResource(job, "pics/colormap.pcx"), nullptr);
    EXPECT_EQ(lastEntry(job), "eCan't open file '" + job.primaryPackName + "'\nNo such file or directory");

    writeFile(job.primaryPackName, "not a pack at all");
    EXPECT_EQ(findResource(job, "pics/colormap.pcx"), nullptr);
    EXPECT_EQ(lastEntry(job), "eInvalid pack file '" + job.primaryPackName + "'");
    EXPECT_EQ(job.log.errorCount(), 2);

    writeFile(job.primaryPackName, buildPak({{"pics/colormap.pcx", "P"}}));
    EXPECT_NE(findResource(job, "pics/colormap.pcx"), nullptr);
    // Still two errors: one for each failed attempt and none for the lookup that worked.
    EXPECT_EQ(job.log.errorCount(), 2);

    ConversionJob noPack; // no primary pack named: nothing to open, nothing logged
    EXPECT_EQ(findResource(noPack, "pics/colormap.pcx"), nullptr);
    EXPECT_EQ(noPack.log.length(), 0);
}

TEST_F(ResourceLookupTest, TextureTableResolvesTheUsedTexturesOnce)
{
    test::BspBuilder bsp;
    // Four of the six faces are renamed below, which leaves e1u1/floor on the other two and gives
    // five names.
    auto room = bsp.room({0, 0, 0}, {256, 256, 128}, "e1u1/floor");
    bsp.face(room, test::kMinZ).texture = "e1u1/gone";
    bsp.face(room, test::kMaxZ).texture = "e1u1/broken";
    bsp.face(room, test::kMaxX).texture = "e1u1/unused";
    bsp.face(room, test::kMinX).texture = "e1u1/lost";
    MemoryFile mapFile("maps/t.bsp", bsp.build());
    job.map = std::make_unique<MapModel>(mapFile, kBspMaskGeometry);
    ASSERT_EQ(job.map->textureCount(), 5);
    job.textures.reset(job.map->textureNames);

    std::string wal = test::buildWal("e1u1/floor", 64, 32);
    // e1u1/broken is present but cut to 40 bytes, so it tests an unreadable header and not a
    // missing member. e1u1/unused is complete, so only the lack of a request can leave it without
    // a size.
    job.primaryPackName = pak("pak0.pak", {{"textures/e1u1/floor.wal", wal},
                                           {"textures/e1u1/broken.wal", wal.substr(0, 40)},
                                           {"textures/e1u1/unused.wal", wal}});
    const auto index = [&](const char* name) { return job.map->findTexture(name); };
    // In the writers' order, with repeats and an index outside the table.
    resolveTextures(job.resources(), job.options(), job.log,
                    {index("e1u1/lost"), index("e1u1/floor"), index("e1u1/gone"), index("e1u1/floor"),
                     index("e1u1/lost"), -1, 99, index("e1u1/broken"), index("e1u1/gone")});

    // Height sits in the upper 16 bits and width in the lower: 32 * 65536 + 64 = 2097216.
    const std::uint32_t size = (32u << 16) | 64u;
    EXPECT_EQ(textureSize(job.resources(), "E1U1/FLOOR"), size);
    EXPECT_EQ(textureWidth(size), 64u);
    EXPECT_EQ(textureHeight(size), 32u);
    EXPECT_EQ(job.textures[index("e1u1/floor")].name, "e1u1/floor");
    // Each missing texture warned about once, in the order they were asked for;
    // an unreadable header gives no entry.
    EXPECT_EQ(logLines(job), (std::vector<std::string>{"wCan't find texture 'textures/e1u1/lost.wal' in the pack.",
                                                       "wCan't find texture 'textures/e1u1/gone.wal' in the pack."}));
    // By name the caller cannot tell a missing texture from an unreadable one or from a name the
    // map does not have.
    EXPECT_EQ(textureSize(job.resources(), "e1u1/gone"), kTextureMissing);
    EXPECT_EQ(textureSize(job.resources(), "e1u1/broken"), kTextureMissing);
    EXPECT_EQ(textureSize(job.resources(), "not/in/map"), kTextureMissing);
    // Not asked for: not looked up, and no size for the writers.
    EXPECT_EQ(job.textures.slot(index("e1u1/unused")), kTextureSizeUnknown);
    // textureSize turns the unknown slot checked above into a missing one; only slot tells the two
    // apart.
    EXPECT_EQ(textureSize(job.resources(), "e1u1/unused"), kTextureMissing);
    EXPECT_EQ(job.textures.slot(index("e1u1/broken")), kTextureMissing);
    // An index past the table reads as missing, in line with the -1 and 99 that resolveTextures
    // passed over.
    EXPECT_EQ(job.textures.slot(99), kTextureMissing);
    // A single zero dimension is enough to make a size unusable, even though the slot itself is
    // not the missing value.
    EXPECT_TRUE(usableTextureSize(size));
    EXPECT_FALSE(usableTextureSize(textureSlot(0, 32)));
    EXPECT_FALSE(usableTextureSize(kTextureMissing));
}

} // namespace
} // namespace brushlight

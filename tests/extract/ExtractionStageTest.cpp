/*
 * Runs extractTexturesAndBackground on a job whose map and PACK file are set up by the test, then
 * compares the log, the progress figures and the GIF and JPEG files with what is expected. loadMap
 * must come before lookUpUsedTextures, because the texture table and the indices to resolve are
 * taken from the map. The archive must also be written before that lookup, which reads the texture
 * sizes from it. The lookup then sets logBefore, so that stageLog shows just the entries of the
 * stage itself. Tests of the sky alone turn doTextures off and leave the lookup out.
 */
#include "extract/ExtractionStage.h"

#include "extract/ResourceLookup.h"
#include "input/InputFile.h"
#include "input/MemoryFile.h"
#include "input/TgaImage.h"
#include "model/MapModel.h"
#include "support/BspBuilder.h"
#include "support/ImageBuilder.h"

#include "ExtractTestSupport.h"

namespace brushlight {
namespace {

using test::logLines;
using test::pathExists;
using test::readFile;
using test::writeFile;

// The order matters to unsafeSkyLog, which expects one error per face in this sequence.
constexpr const char* kFaces[] = {"rt", "lf", "bk", "ft", "up", "dn"};
// A texture counts width times height plus 500 steps, so two of 64 x 64 give 2 * 4596 = 9192, and
// 408408 with the sky. The sky's share is a constant that does not follow the 16 x 16 size of the
// faces packed here.
constexpr std::int32_t kTwoTexturesAndSky = 2 * (64 * 64 + 500) + 399216;

class ExtractionStageTest : public test::ExtractTest {
protected:
    // A map with the worldspawn text given; its geometry uses e1u1/floor and
    // e1u1/wall (both in the archive, 64 x 64) and e1u1/gone (in no archive),
    // and its texture table also holds e1u1/unused, which no face asks for.
    void loadMap(const std::string& worldspawn)
    {
        test::BspBuilder bsp;
        // The text lands inside the braces of the entity, so it must be whole key and value pairs;
        // an empty string leaves a worldspawn with only its classname.
        bsp.entities("{\"classname\" \"worldspawn\"" + worldspawn + "}");
        auto room = bsp.room({0, 0, 0}, {256, 256, 128}, "e1u1/floor");
        bsp.face(room, test::kMaxZ).texture = "e1u1/wall";
        bsp.face(room, test::kMinZ).texture = "e1u1/gone";
        bsp.face(room, test::kMaxX).texture = "e1u1/unused";
        MemoryFile file("maps/t.bsp", bsp.build());
        job.map = std::make_unique<MapModel>(file, kBspMaskFull);
        // The table is built from the names of the map just loaded, so an index from findTexture
        // is also the slot of that texture.
        job.textures.reset(job.map->textureNames);
        job.palette = std::make_unique<Palette>(test::testPalette());
        job.doTextures = 1;
        job.doBackground = 1;
    }

    // The archive: the two textures and, unless empty, the sky faces of skyName.
    void pack(const std::string& skyName, std::uint8_t bkDescriptor = 0)
    {
        std::vector<test::PakMember> members = {{"textures/e1u1/floor.wal", test::buildWal("e1u1/floor", 64, 64)},
                                                {"textures/e1u1/wall.wal", test::buildWal("e1u1/wall", 64, 64, 2)}};
        // The descriptor reaches the bk face alone: with 0x20 that face is refused as an unknown
        // version while the other five still convert.
        for (const char* face : kFaces)
            if (!skyName.empty())
                members.emplace_back("env/" + skyName + face + ".tga",
                    test::buildTga(16, 16, test::patternBytes(16 * 16 * 3, 3), false,
                        std::string(face) == "bk" ? bkDescriptor : 0));
        primaryPack(members);
    }

    // What the texture stage leaves behind: the sizes of the textures the world uses.
    void lookUpUsedTextures()
    {
        // Asking for e1u1/gone gets its warning logged here, before the stage; e1u1/unused is left
        // out, so its slot stays unresolved.
        std::vector<std::int32_t> used;
        for (const char* name : {"e1u1/floor", "e1u1/wall", "e1u1/gone"})
            used.push_back(job.map->findTexture(name));
        resolveTextures(job.resources(), job.options(), job.log, used);
        logBefore = job.log.entries().size(); // the warning for e1u1/gone
    }

    std::vector<std::string> stageLog() const
    {
        // The log only grows after logBefore is set, so the start of this range cannot pass its
        // end.
        auto lines = logLines(job);
        return {lines.begin() + static_cast<std::ptrdiff_t>(logBefore), lines.end()};
    }

    // At 0, before any lookup, stageLog returns the whole log.
    std::size_t logBefore = 0;
};

TEST_F(ExtractionStageTest, UsedTexturesAndSkyFacesWithOneProgressBar)
{
    loadMap(R"("sky" "unit1_")");
    pack("unit1_", 0x20);
    lookUpUsedTextures();

    extractTexturesAndBackground(job);
    EXPECT_EQ(stageLog(), (std::vector<std::string>{
                              "iCreated directory '" + out("e1u1") + "'.",
                              "iExtracted and saved 2 texture files.",
                              "iCreated directory '" + out("env") + "'.",
                              "eCan't open texture file 'env/unit1_bk.tga': unknown version",
                              "iExtracted and saved 5 background files.",
                          }));
    // e1u1/gone has no size and adds nothing to the total, while the refused bk face still uses up
    // its steps, so the bar ends full.
    const ProgressSnapshot progress = job.progress();
    EXPECT_STREQ(progress.stageText, "Extracting textures / background...");
    EXPECT_EQ(progress.stepTotal, kTwoTexturesAndSky);
    EXPECT_EQ(progress.stepsDone, kTwoTexturesAndSky);

    EXPECT_EQ(readFile(out("e1u1/floor.gif")).substr(0, 6), "GIF89a");
    EXPECT_EQ(readFile(out("e1u1/wall.gif")).substr(0, 6), "GIF89a");
    EXPECT_FALSE(pathExists(out("e1u1/unused.gif")));
    EXPECT_FALSE(pathExists(out("e1u1/gone.gif")));
    for (const char* face : kFaces) {
        SCOPED_TRACE(face);
        const std::string path = out(std::string("env/unit1_") + face + ".jpg");
        if (std::string(face) == "bk") {
            EXPECT_FALSE(pathExists(path));
        } else {
            // decodeJpeg gives width 0 for a missing or unreadable file, so this one check covers
            // existence and content.
            EXPECT_EQ(test::decodeJpeg(path).width, 16);
        }
    }
}

TEST_F(ExtractionStageTest, RealSkyGivesSixUprightJpegsWithItsColours)
{
    const auto assets = test::sharedAssets();
    if (assets.empty())
        GTEST_SKIP() << "no shared assets";
    std::vector<test::PakMember> members;
    for (const char* face : kFaces)
        members.emplace_back(std::string("env/holo") + face + ".tga",
            readFile((assets / (std::string("env/holo") + face + ".tga")).string()));
    primaryPack(members);
    loadMap(R"("sky" "holo")");
    // The archive holds no textures and no sizes were looked up, so the sky is the only work left.
    job.doTextures = 0;

    extractTexturesAndBackground(job);
    EXPECT_EQ(logLines(job).back(), "iExtracted and saved 6 background files.");
    EXPECT_EQ(job.log.errorCount(), 0);
    for (const char* face : kFaces) {
        SCOPED_TRACE(face);
        DiskFile file((assets / (std::string("env/holo") + face + ".tga")).string());
        const TgaImage tga(file);
        const test::RgbImage jpeg = test::decodeJpeg(out(std::string("env/holo") + face + ".jpg"));
        ASSERT_EQ(jpeg.width, tga.width());
        ASSERT_EQ(jpeg.height, tga.height());
        // Means over 8 x 8 blocks, which JPEG keeps close; the TGA's rows are bottom row first.
        for (int by = 0; by + 8 <= jpeg.height; by += 40)
            for (int bx = 0; bx + 8 <= jpeg.width; bx += 40) {
                // Blocks start every 40 pixels, a multiple of 8, so they fall on JPEG's own 8 x 8
                // grid. A side of 256 gives the starts 0, 40 and so on up to 240, thus 7 x 7
                // blocks.
                int sumJpeg[3] = {}, sumTga[3] = {};
                for (int y = by; y < by + 8; ++y)
                    for (int x = bx; x < bx + 8; ++x) {
                        // Row y of the upright JPEG is row height - 1 - y of the file: with a
                        // height of 256, y = 0 reads row 255.
                        const std::uint8_t* bgr = &tga.pixels[((tga.height() - 1 - y) * tga.width() + x) * 3];
                        for (int c = 0; c < 3; ++c) {
                            sumJpeg[c] += jpeg.at(x, y)[c];
                            // Blue is stored first, so 2 - c pairs the channels: red, c = 0, is
                            // byte 2.
                            sumTga[c] += bgr[2 - c];
                        }
                    }
                // A block has 64 pixels, which turns the sums into means; 8 levels of difference
                // are allowed for the loss in JPEG.
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(sumJpeg[c] / 64.0, sumTga[c] / 64.0, 8.0) << bx << "," << by << " channel " << c;
            }
    }
}

// The fixture sets loadedGamma equal to job.gamma; making the two differ is what forces the
// textures to be written again.
TEST_F(ExtractionStageTest, ChangedGammaRewritesTexturesButNotTheSky)
{
    loadMap(R"("sky" "unit1_")");
    pack("unit1_");
    lookUpUsedTextures();
    job.loadedGamma = 1.0f; // the files on disk were made with another gamma
    // Folders made beforehand keep "Created directory" entries out of the expected log.
    std::filesystem::create_directories(out("e1u1"));
    std::filesystem::create_directories(out("env"));
    writeFile(out("e1u1/floor.gif"), "old");
    writeFile(out("env/unit1_rt.jpg"), "old");

    extractTexturesAndBackground(job);
    EXPECT_EQ(stageLog(), (std::vector<std::string>{
                              "iOverwriting all textures, because of gamma correction value has been changed.",
                              "iExtracted and saved 2 texture files.",
                              "wFile '" + out("env/unit1_rt.jpg") + "' already exist. Skipped.",
                              "iExtracted and saved 5 background files.",
                          }));
    EXPECT_EQ(readFile(out("e1u1/floor.gif")).substr(0, 6), "GIF89a");
    EXPECT_EQ(readFile(out("env/unit1_rt.jpg")), "old");
    // The forced rewrite leaves doOverwrite off, so files that exist are still skipped wherever
    // gamma plays no part.
    EXPECT_EQ(job.doOverwrite, 0);
}

// A worldspawn that names no sky, or an empty one, gives the faces of the
// default sky "unit1_".
TEST_F(ExtractionStageTest, WorldspawnWithoutSkyGivesTheDefaultSkyFaces)
{
    for (const char* worldspawn : {"", R"("sky" "")"}) {
        SCOPED_TRACE(worldspawn);
        // Without this the second round would find the JPEGs of the first, skip them with warnings
        // and create no folder.
        std::filesystem::remove_all(out("env"));
        pack("unit1_");
        loadMap(worldspawn);
        job.doTextures = 0;
        // The job and its log last over both rounds and no texture lookup sets the mark, so it is
        // set by hand.
        logBefore = job.log.entries().size();

        extractTexturesAndBackground(job);
        EXPECT_EQ(stageLog(), (std::vector<std::string>{"iCreated directory '" + out("env") + "'.",
                                                           "iExtracted and saved 6 background files."}));
        // Only the sky counts here, and the second round starts a fresh total instead of adding to
        // the first.
        EXPECT_EQ(job.progress().stepTotal, 399216);
        for (const char* face : kFaces)
            EXPECT_EQ(test::decodeJpeg(out(std::string("env/unit1_") + face + ".jpg")).width, 16) << face;
    }
}

// One run of the stage that must write no file. background comes last and has a default, so a case
// can leave it out.
struct QuietCase {
    const char* name;
    std::string worldspawn;
    bool textures;
    std::vector<test::PakMember> members;
    std::vector<std::string> log; // empty: no stage either
    bool background = true;
};

// Cases print by name (a byte dump would put addresses into the test names).
void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class ExtractionStageQuietTest : public ExtractionStageTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(ExtractionStageQuietTest, MissingSkyUnsafeSkyOrNothingToDo)
{
    // lookUpUsedTextures is not called, so with textures switched on the table still has no sizes
    // and there is nothing to convert.
    const QuietCase& c = GetParam();
    primaryPack(c.members);
    loadMap(c.worldspawn);
    job.doTextures = c.textures;
    job.doBackground = c.background;

    extractTexturesAndBackground(job);
    EXPECT_EQ(logLines(job), c.log);
    // EXPECT_STREQ matches nullptr only with nullptr, so a case with an empty log also shows that
    // no stage text was set.
    EXPECT_STREQ(job.progress().stageText, c.log.empty() ? nullptr : "Extracting textures / background...");
    // Followed literally from the out folder, env/../../xrt.jpg climbs to the temporary folder
    // itself.
    EXPECT_FALSE(pathExists(dir.file("xrt.jpg")));
    EXPECT_FALSE(pathExists(out("env")));
}

// Refused names are reported face by face, unlike a sky found in no archive, which gets one error
// for all six.
std::vector<std::string> unsafeSkyLog()
{
    std::vector<std::string> log;
    for (const char* face : kFaces)
        log.push_back(std::string("eIllegal resource name 'env/../../x") + face + "'.");
    log.push_back("iExtracted and saved 0 background files.");
    return log;
}

// In the last case one member, the up face, is enough for the sky to count as present, so the
// names are then checked and all six refused. GoogleTest builds test names from the name field, so
// it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, ExtractionStageQuietTest,
    ::testing::Values(
        QuietCase{"SkyInNoArchive", R"("sky" "unit1_")", false, {},
            {"eCan't find sky textures in the pack.", "iExtracted and saved 0 background files."}},
        // A worldspawn without a sky shows the default one, here in no archive.
        QuietCase{"DefaultSkyInNoArchive", "", false, {},
            {"eCan't find sky textures in the pack.", "iExtracted and saved 0 background files."}},
        QuietCase{"NoBackgroundNoTextureSizes", "", true, {}, {}, false},
        QuietCase{"SkyNameLeavingTheFolder", R"("sky" "../../x")", false,
            {{"env/../../xup.tga", test::buildTga(2, 2, std::string(12, '\x40'))}}, unsafeSkyLog()}),
    [](const ::testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace brushlight

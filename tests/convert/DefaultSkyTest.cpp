// A map whose worldspawn names no sky shows the game's default sky "unit1_":
// with the background on, the world's Background names its faces and the six
// faces are extracted beside the world, when the archives hold them; without
// them the background is left out, as for a map with no world to show it over.

#include "convert/ConversionPreparation.h"
#include "convert/StandardStages.h"
#include "extract/ExtractTestSupport.h"
#include "input/PakArchive.h"
#include "job/ConversionJob.h"
#include "job/Pipeline.h"
#include "support/BspBuilder.h"
#include "support/ExternalTools.h"
#include "support/ImageBuilder.h"
#include "support/PakBuilder.h"
#include "support/SampleArchive.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempFiles.h"
#include "support/WorldText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace brushlight {
namespace {

constexpr const char* kFaces[] = {"rt", "lf", "bk", "ft", "up", "dn"};

const std::string kDefaultBackground = "Background {\nfrontUrl \"env/unit1_rt.jpg\"\nbackUrl \"env/unit1_lf.jpg\"\n"
                                       "leftUrl \"env/unit1_bk.jpg\"\nrightUrl \"env/unit1_ft.jpg\"\n"
                                       "topUrl \"env/unit1_up.jpg\"\nbottomUrl \"env/unit1_dn.jpg\"\n}\n";

// The archive: maps/nosky.bsp with the worldspawn keys given and, when
// withSky, the six 16 x 16 faces of unit1_.
std::string archive(const std::string& worldspawn, bool withSky)
{
    test::BspBuilder bsp;
    bsp.entities("{\"classname\" \"worldspawn\" \"message\" \"No sky\" " + worldspawn
                 + "}\n{\"classname\" \"info_player_start\" \"origin\" \"0 0 32\"}");
    bsp.room({-256, -256, 0}, {256, 256, 192}, "e1u1/floor1_3");
    std::vector<test::PakMember> members = {{"maps/nosky.bsp", bsp.build()}};
    if (withSky)
        for (const char* face : kFaces)
            members.emplace_back(std::string("env/unit1_") + face + ".tga",
                                 test::buildTga(16, 16, test::patternBytes(16 * 16 * 3, 5)));
    return test::buildPak(members);
}

struct SkyRun {
    std::vector<std::string> log; // type letter and text
    std::string world;            // without layout
    bool background = false;      // doBackground after the preparation
};

// Converts the map with the background on (no textures, no sounds), the
// archive serving as input and as primary PACK file, into out/nosky.wrl.
SkyRun convert(test::TempDir& dir, const std::string& worldspawn, bool withSky)
{
    ConversionJob job;
    test::writeFile(dir.file("nosky.pak"), archive(worldspawn, withSky));
    test::setUpPackJob(job, dir.file("nosky.pak"), dir.file("out/nosky.wrl"));
    job.doBackground = 1;
    job.doTextures = job.doSounds = job.doCompress = 0;
    test::ScriptedUserInterface ui;
    SkyRun run;
    EXPECT_TRUE(prepareConversion(job, ui, "maps/nosky.bsp"));
    run.background = job.doBackground != 0;
    runPipeline(job, standardStages(), ui);
    EXPECT_TRUE(job.succeeded);
    EXPECT_TRUE(ui.shown.empty());
    run.log = test::logLines(job);
    run.world = test::withoutLayout(test::readFile(job.outputFileName));
    return run;
}

TEST(DefaultSkyTest, WorldspawnWithoutSkyShowsAndExtractsUnit1)
{
    // No "sky" key, and an empty one.
    for (const char* worldspawn : {"", R"("sky" "")"}) {
        SCOPED_TRACE(worldspawn);
        test::TempDir dir;
        const SkyRun run = convert(dir, worldspawn, true);
        EXPECT_TRUE(run.background);
        ASSERT_FALSE(run.log.empty());
        EXPECT_EQ(run.log.front(), "iThe map names no sky: using the default sky 'unit1_'.");
        EXPECT_EQ(run.log.back(), "iExtracted and saved 6 background files.");
        for (const std::string& line : run.log)
            EXPECT_TRUE(line[0] == 'i') << line;
        EXPECT_NE(run.world.find(kDefaultBackground), std::string::npos) << run.world;
        for (const char* face : kFaces) {
            const test::RgbImage jpeg = test::decodeJpeg(dir.file(std::string("out/env/unit1_") + face + ".jpg"));
            EXPECT_EQ(jpeg.width, 16) << face;
            EXPECT_EQ(jpeg.height, 16) << face;
        }
        if (test::haveTool("tovrmlx3d")) {
            EXPECT_EQ(test::vrmlParserErrors(dir.file("out/nosky.wrl")), "");
        }
    }
}

TEST(DefaultSkyTest, NamedSkyOrDefaultSkyMissingFromTheArchives)
{
    {
        // The map's own sky wins; nothing is said about the default.
        test::TempDir dir;
        const SkyRun run = convert(dir, R"("sky" "unit1_")", true);
        EXPECT_TRUE(run.background);
        for (const std::string& line : run.log)
            EXPECT_EQ(line.find("names no sky"), std::string::npos) << line;
        EXPECT_NE(run.world.find(kDefaultBackground), std::string::npos) << run.world;
    }
    {
        // Without the default sky's faces the background is left out, with a
        // warning, rather than naming files that cannot be extracted.
        test::TempDir dir;
        const SkyRun run = convert(dir, "", false);
        EXPECT_FALSE(run.background);
        ASSERT_FALSE(run.log.empty());
        EXPECT_EQ(run.log.front(), "wCan't find any background in the map");
        EXPECT_EQ(run.world.find("Background {"), std::string::npos) << run.world;
        EXPECT_FALSE(test::pathExists(dir.file("out/env")));
    }
}

} // namespace
} // namespace brushlight

// Web pages of worlds and the X_ITE files they load.

#include "convert/BrowserFiles.h"
#include "convert/StandardStages.h"
#include "convert/WorldPage.h"
#include "base/ErrorText.h"
#include "base/Version.h"
#include "input/MemoryFile.h"
#include "job/ConversionJob.h"
#include "job/MessageLog.h"
#include "model/MapModel.h"
#include "support/BspBuilder.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace brushlight;

namespace {

TEST(WorldPage, PageNameFollowsTheWorld)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/out/base1.wrl", "/out/base1.html"},
        {"/out/Base1.WRL", "/out/Base1.html"},
        {"/out/base1.wrl.gz", "/out/base1.html"},
        {"/out/base1", "/out/base1.html"},
        {"/out/my map.v2.wrl", "/out/my map.v2.html"},
    };
    for (const auto& [world, page] : cases)
        EXPECT_EQ(worldPagePath(world), page) << world;
}

// Map text and file names reach the page as text, never as markup or script.
TEST(WorldPage, TitleAndWorldNameAreEscaped)
{
    const std::string page = worldPageText("Tom & \"Jerry\" <script>", "a b#'<.wrl");
    EXPECT_NE(page.find("<title>Tom &amp; &quot;Jerry&quot; &lt;script&gt;</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("<h1>Tom &amp; &quot;Jerry&quot; &lt;script&gt;</h1>"), std::string::npos);
    EXPECT_NE(page.find("data-world=\"a%20b%23&#39;%3C.wrl\""), std::string::npos) << page;
    // X_ITE comes from the folder beside the page, nothing from elsewhere.
    EXPECT_NE(page.find("<script src=\"x_ite/x_ite.min.js\"></script>"), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos);
    EXPECT_NE(page.find("<select id=\"viewpoints\">"), std::string::npos);
    EXPECT_NE(page.find(std::string("<meta name=\"generator\" content=\"Brushlight ") + kVersion + "\">"),
              std::string::npos);
    // Without a glTF file there is no switch to one.
    EXPECT_EQ(page.find("data-glb"), std::string::npos);
    EXPECT_EQ(page.find("id=\"view-switch\""), std::string::npos);

    // With one, the canvas names it (escaped as the world is) and the bar has the switch.
    const std::string both = worldPageText("Map", "map.wrl", "a b\"<.glb");
    EXPECT_NE(both.find("data-world=\"map.wrl\" data-glb=\"a%20b%22%3C.glb\""), std::string::npos) << both;
    EXPECT_NE(both.find("<button id=\"view-switch\" type=\"button\" disabled>Show the glTF file (faster)</button>"),
              std::string::npos);
}

// A world shown without a page of its own (brushlight-cli --view) gets one
// titled with its map's title as the world holds it, whether it was written
// plain or compressed; an untitled world, or a file that is no world, is
// titled with its file name.
TEST(WorldPage, APageMadeForAWorldFileIsTitledWithTheMap)
{
    test::TempDir dir;
    const auto convert = [&dir](const char* name, bool compress, const std::string& worldspawn) {
        test::BspBuilder b;
        b.entities("{\"classname\" \"worldspawn\"" + worldspawn + "}");
        b.room({0, 0, 0}, {128, 128, 128}, "e1u1/floor");
        MemoryFile file("maps/room.bsp", b.build());
        ConversionJob job;
        job.doTextures = job.doBackground = 0;
        job.doCompress = compress;
        job.outputFileName = dir.file(name);
        job.map = std::make_unique<MapModel>(file, kBspMaskGeometry);
        job.textures.reset(job.map->textureNames);
        writeWorldWithEntities(job);
        return job.outputFileName;
    };
    // Markup, an apostrophe and a backslash (escaped in the world), and letters with
    // the high bit set (the game's coloured letters).
    const std::string title = " \"message\" \"Tom & Jerry's \\ <b>\xC2\xE1se\"";
    const std::string shown = "<title>Tom &amp; Jerry&#39;s \\ &lt;b&gt;Base</title>";
    for (const bool compress : {false, true}) {
        const std::string world = convert(compress ? "packed.wrl" : "plain.wrl", compress, title);
        EXPECT_EQ(worldFileTitle(world), "Tom & Jerry's \\ <b>Base") << world;
        const std::string page = worldFilePageText(world, "plain.wrl");
        EXPECT_NE(page.find(shown), std::string::npos) << page;
        EXPECT_NE(page.find("data-world=\"plain.wrl\""), std::string::npos);
    }
    const std::string untitled = convert("untitled.wrl", true, "");
    EXPECT_EQ(worldFileTitle(untitled), "");
    EXPECT_NE(worldFilePageText(untitled, "untitled.wrl").find("<title>untitled.wrl</title>"), std::string::npos);
    test::writeFile(dir.file("other.wrl"), "WorldInfo { title \"cut");
    EXPECT_EQ(worldFileTitle(dir.file("other.wrl")), "");
    EXPECT_EQ(worldFileTitle(dir.file("missing.wrl")), "");
}

TEST(WorldPage, IndexListsMapsByTitle)
{
    const std::string index = indexPageText({{"zeta", "maps/z.bsp", "z.html"},
                                             {"Alpha & Co", "maps/a.bsp", "a b.html"},
                                             {"beta", "maps/b.bsp", "b.html"}});
    const std::size_t alpha = index.find("<li><a href=\"a%20b.html\">Alpha &amp; Co</a> <span>maps/a.bsp</span></li>");
    const std::size_t beta = index.find("<a href=\"b.html\">beta</a>");
    const std::size_t zeta = index.find("<a href=\"z.html\">zeta</a>");
    ASSERT_NE(alpha, std::string::npos) << index;
    ASSERT_NE(beta, std::string::npos);
    ASSERT_NE(zeta, std::string::npos);
    EXPECT_LT(alpha, beta);
    EXPECT_LT(beta, zeta);
}

TEST(BrowserFiles, CopiedOnceAndRenewedWhenTheyChange)
{
    test::TempDir dir;
    const std::string source = dir.file("x_ite");
    std::filesystem::create_directories(source + "/assets/components");
    test::writeFile(source + "/x_ite.min.js", "script");
    test::writeFile(source + "/assets/components/A.min.js", "component");
    const std::string out = dir.file("out");

    MessageLog log;
    copyBrowserFiles(source, out, log);
    EXPECT_EQ(test::readFile(out + "/x_ite/x_ite.min.js"), "script");
    EXPECT_EQ(test::readFile(out + "/x_ite/assets/components/A.min.js"), "component");
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].text, "Copied 2 X_ITE files to '" + out + "/x_ite'.");

    // Again: nothing to do, nothing logged.
    copyBrowserFiles(source, out, log);
    EXPECT_EQ(log.entries().size(), 1u);

    // A newer X_ITE replaces what differs.
    test::writeFile(source + "/x_ite.min.js", "script 2");
    copyBrowserFiles(source, out, log);
    EXPECT_EQ(test::readFile(out + "/x_ite/x_ite.min.js"), "script 2");
    EXPECT_EQ(log.entries().back().text, "Copied 1 X_ITE files to '" + out + "/x_ite'.");

    EXPECT_THROW(copyBrowserFiles(dir.file("missing"), out, log), ErrorText);
}

TEST(BrowserFiles, FoundWhereTheEnvironmentSays)
{
    test::TempDir dir;
    ::setenv("BRUSHLIGHT_X_ITE_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(findBrowserFiles(), "");
    test::writeFile(dir.file("x_ite.min.js"), "script");
    EXPECT_EQ(findBrowserFiles(), dir.path());
    ::unsetenv("BRUSHLIGHT_X_ITE_DIR");
}

} // namespace

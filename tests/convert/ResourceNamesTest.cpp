// Resource names that a url cannot carry as they are: a texture, a sky and a
// sound whose names hold "#" or "?" are written under file names without
// them, and the world names each file by the url that opens it, in our own
// reading and in a strict viewer (view3dscene).

#include "convert/ConversionPreparation.h"
#include "convert/StandardStages.h"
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

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace brushlight {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSkyFaces[] = {"rt", "lf", "bk", "ft", "up", "dn"};

// The map's entities: a sky and a looping speaker, both named with "#".
constexpr const char* kEntities = R"({
"classname" "worldspawn"
"sky" "#night"
}
{
"classname" "target_speaker"
"origin" "0 0 64"
"noise" "world/#hum"
"spawnflags" "1"
}
{
"classname" "info_player_start"
"origin" "0 0 32"
}
)";

// One room: a "#" floor, "?" walls and a ceiling whose name needs only
// percent-encoding ("%" and a blank), which its file keeps as it is.
std::string roomMap()
{
    test::BspBuilder bsp;
    bsp.entities(kEntities);
    auto room = bsp.room({-256, -256, 0}, {256, 256, 192}, "tomf/rock?2");
    bsp.face(room, test::kMinZ).texture = "tomf/#teleport";
    bsp.face(room, test::kMaxZ).texture = "tomf/plain 100%";
    return bsp.build();
}

const std::string kHum = test::buildWav({0, 1000, -1000, 0, 500});

// The archive: the map, its palette, textures, sky faces and sound, each
// member under the name the map gives it.
std::string roomArchive()
{
    std::vector<test::PakMember> members = {
        {"maps/tomf.bsp", roomMap()},
        {"pics/colormap.pcx", test::buildPcx(test::testPalette())},
        {"textures/tomf/#teleport.wal", test::buildWal("tomf/#teleport", 64, 64, 1)},
        {"textures/tomf/rock?2.wal", test::buildWal("tomf/rock?2", 64, 64, 2)},
        {"textures/tomf/plain 100%.wal", test::buildWal("tomf/plain 100%", 64, 64, 3)},
        {"sound/world/#hum.wav", kHum},
    };
    for (const char* face : kSkyFaces)
        members.emplace_back(std::string("env/#night") + face + ".tga",
                             test::buildTga(16, 16, test::patternBytes(16 * 16 * 3, 7)));
    return test::buildPak(members);
}

// A url of the world read back as a file name: %XX decoded, nothing else.
std::string decodeUrl(const std::string& url)
{
    std::string name;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size()) {
            name.push_back(static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            name.push_back(url[i]);
        }
    }
    return name;
}

// Every url string of the world: ImageTexture, AudioClip and Background urls.
std::vector<std::string> worldUrls(const std::string& text)
{
    static const std::regex pattern(R"re((?:url|Url) "([^"]*)")re");
    std::vector<std::string> urls;
    for (std::sregex_iterator m(text.begin(), text.end(), pattern), end; m != end; ++m)
        urls.push_back((*m)[1]);
    return urls;
}

class ResourceNamesTest : public ::testing::Test {
protected:
    // Converts maps/tomf.bsp of the archive, which serves as primary PACK
    // file too, into out/tomf.wrl (plain text) with textures, sky and sounds.
    void convert()
    {
        test::writeFile(dir.file("tomf.pak"), roomArchive());
        test::setUpPackJob(job, dir.file("tomf.pak"), dir.file("out/tomf.wrl"));
        job.doTextures = job.doBackground = job.doSounds = job.doStaticSnds = 1;
        job.doCompress = 0;
        ASSERT_TRUE(prepareConversion(job, ui, "maps/tomf.bsp"));
        runPipeline(job, standardStages(), ui);
        std::string log;
        for (const LogEntry& entry : job.log.entries())
            log += std::string(1, entry.type) + entry.text + "\n";
        ASSERT_TRUE(job.succeeded) << log;
        EXPECT_EQ(job.log.errorCount(), 0) << log;
        EXPECT_EQ(job.log.warningCount(), 0) << log;
        world = test::readFile(job.outputFileName);
    }

    std::string out(const std::string& name) const { return dir.file("out/" + name); }

    test::TempDir dir;
    ConversionJob job;
    test::ScriptedUserInterface ui;
    std::string world;
};

TEST_F(ResourceNamesTest, UrlsAndExtractedFilesAgreeWithoutHashOrQuestionMark)
{
    convert();

    // The world names each resource by its mapped file name.
    for (const char* url : {"tomf/~23teleport.gif", "tomf/rock~3F2.gif", "tomf/plain%20100%25.gif",
                            "env/~23nightrt.jpg", "env/~23nightup.jpg", "world/~23hum.wav"}) {
        EXPECT_NE(world.find(std::string("rl \"") + url + "\"\r\n"), std::string::npos) << url << "\n" << world;
    }

    // Every url opens a file beside the world, and every file written is named
    // by a url: nothing on either side goes unmatched.
    std::set<std::string> named;
    for (const std::string& url : worldUrls(world)) {
        EXPECT_EQ(url.find_first_of("#?"), std::string::npos) << url;
        named.insert(decodeUrl(url));
    }
    std::set<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(out("")))
        if (entry.is_regular_file() && entry.path() != job.outputFileName)
            written.insert(fs::relative(entry.path(), out("")).generic_string());
    EXPECT_EQ(named, written);
    EXPECT_EQ(written.size(), 3u + 6u + 1u);

    EXPECT_EQ(test::readFile(out("tomf/~23teleport.gif")).substr(0, 6), "GIF89a");
    EXPECT_EQ(test::readFile(out("tomf/rock~3F2.gif")).substr(0, 6), "GIF89a");
    EXPECT_EQ(test::readFile(out("tomf/plain 100%.gif")).substr(0, 6), "GIF89a");
    EXPECT_EQ(test::readFile(out("world/~23hum.wav")), kHum);

    // The VRML reader loads the sounds (and complains of any it cannot open).
    if (test::haveTool("tovrmlx3d")) {
        EXPECT_EQ(test::vrmlParserErrors(job.outputFileName), "");
    }
}

// view3dscene reads a "#" in a texture's url as the start of a fragment even
// when it is percent-encoded: the world is rendered there, and its log must
// hold no texture that could not be loaded. (Its sound is off with the null
// audio driver; the sounds are loaded by tovrmlx3d in the test above.)
TEST_F(ResourceNamesTest, EveryResourceLoadsInView3dscene)
{
    if (!test::haveTool("xvfb-run") || !test::haveTool("view3dscene"))
        GTEST_SKIP() << "xvfb-run or view3dscene is not installed";
    convert();

    // The viewer writes its log into its configuration folder: a fresh one.
    const std::string home = dir.file("home");
    fs::create_directory(home);
    const std::string png = dir.file("shot.png");
    const test::ToolRun run = test::runTool({"env", "HOME=" + home, "XDG_CONFIG_HOME=" + home, "xvfb-run", "-a",
                                             "view3dscene", job.outputFileName, "--screenshot", "0", png});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(test::pathExists(png));

    std::string log;
    if (fs::is_directory(home + "/view3dscene"))
        for (const auto& entry : fs::directory_iterator(home + "/view3dscene"))
            if (entry.path().extension() == ".log")
                log += test::readFile(entry.path().string());
    ASSERT_NE(log.find("Loaded \""), std::string::npos) << "no world was loaded:\n" << log << run.out << run.err;
    static const std::regex failure("cannot load|cannot be loaded|error loading", std::regex::icase);
    std::istringstream lines(log + run.out + run.err);
    for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(std::regex_search(line, failure)) << line;
}

} // namespace
} // namespace brushlight

// brushlight-cli --all as a program: an archive or a folder converted into one
// folder by several workers, the table at the end, exit statuses.

#include "support/BspBuilder.h"
#include "support/ExternalTools.h"
#include "support/PakBuilder.h"
#include "support/SampleArchive.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace brushlight {
namespace {

const std::string kCli = std::string(BRUSHLIGHT_BINARY_DIR) + "/brushlight-cli";

class BatchCommandTest : public ::testing::Test {
protected:
    test::TempDir dir;

    test::ToolRun cli(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{kCli};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::runTool(argv, dir.path());
    }

    // The table row of a map: its cells split at runs of two or more spaces.
    static std::vector<std::string> tableRow(const std::string& out, const std::string& map)
    {
        std::istringstream lines(out.substr(out.rfind("\nMap ") + 1));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind(map + " ", 0) != 0)
                continue;
            std::vector<std::string> cells;
            const std::regex gap(" {2,}");
            for (std::sregex_token_iterator it(line.begin(), line.end(), gap, -1), end; it != end; ++it)
                cells.push_back(*it);
            return cells;
        }
        return {};
    }
};

TEST_F(BatchCommandTest, ConvertsEveryMapOfAnArchiveAndAFailingOneSetsStatusOne)
{
    std::vector<test::PakMember> members = test::sampleArchiveMembers();
    members.emplace_back("maps/copy.bsp", test::buildSampleMap());
    members.emplace_back("maps/broken.bsp", "not a map");
    test::writeFile(dir.file("game.pak"), test::buildPak(members));

    const test::ToolRun run = cli({"--all", "-j", "3", "-o", "out", "game.pak"});
    EXPECT_EQ(run.status, 1) << run.err;
    for (const char* world : {"out/sample.wrl", "out/copy.wrl"})
        EXPECT_TRUE(test::gzipAccepts(dir.file(world))) << world;
    EXPECT_FALSE(test::pathExists(dir.file("out/broken.wrl")));
    EXPECT_TRUE(test::pathExists(dir.file("out/sample/wall.gif")));

    // Map, title, result, faces, bytes, errors, warnings.
    const std::vector<std::string> sample = tableRow(run.out, "maps/sample.bsp");
    ASSERT_EQ(sample.size(), 7u) << run.out;
    EXPECT_EQ(sample[1], test::kSampleMapTitle);
    EXPECT_EQ(sample[2], "ok");
    EXPECT_EQ(std::stoll(sample[4]), static_cast<long long>(std::filesystem::file_size(dir.file("out/sample.wrl"))));
    EXPECT_EQ(sample[5], "0");
    const std::vector<std::string> broken = tableRow(run.out, "maps/broken.bsp");
    ASSERT_EQ(broken.size(), 7u) << run.out;
    EXPECT_EQ(broken[2], "failed");
    EXPECT_EQ(broken[5], "1");
    EXPECT_NE(run.out.find("== maps/broken.bsp\nError:   "), std::string::npos) << run.out;

    // Run again without an answer to "overwrite?": no world is replaced.
    const test::ToolRun again = cli({"--all", "-o", "out", "game.pak"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(tableRow(again.out, "maps/copy.bsp").at(2), "failed") << again.out;
}

// Every map converted, but a log with errors: status 3, as for one map.
TEST_F(BatchCommandTest, MapsFinishedWithErrorsSetStatusThree)
{
    // A room without visibility data: an error entry, and the world is written.
    test::BspBuilder room;
    room.entities(R"({"classname" "worldspawn"})");
    room.room({0, 0, 0}, {128, 128, 128}, "e1u1/floor1_3");
    std::vector<test::PakMember> members = test::sampleArchiveMembers();
    members.emplace_back("maps/room.bsp", room.build());
    test::writeFile(dir.file("game.pak"), test::buildPak(members));
    const test::ToolRun run = cli({"--all", "-y", "--visibility", "--no-background", "-o", "out", "game.pak"});
    EXPECT_EQ(run.status, 3) << run.err << run.out;
    EXPECT_NE(run.out.find("== maps/room.bsp\nError:   Can't optimize visibility"), std::string::npos) << run.out;
    EXPECT_TRUE(test::gzipAccepts(dir.file("out/room.wrl")));
    EXPECT_TRUE(test::gzipAccepts(dir.file("out/sample.wrl")));
}

TEST_F(BatchCommandTest, UsageErrorsExitWithStatusTwo)
{
    test::writeFile(dir.file("game.pak"), test::buildSampleArchive());
    test::writeFile(dir.file("file.txt"), "x");
    const std::vector<std::vector<std::string>> cases = {
        {"--all", "--map", "sample", "game.pak"},
        {"--all", "--list", "game.pak"},
        {"--all", "-j", "0", "game.pak"},
        {"--all", "-j", "2x", "game.pak"},
        {"--all", "-j", "-1", "game.pak"},
        {"--all", "--jobs=99999", "game.pak"},
        {"-j", "2", "game.pak"},
        {"--all", "-o", "file.txt", "game.pak"},
        {"--all", "file.txt"},
    };
    for (const auto& args : cases) {
        const test::ToolRun run = cli(args);
        EXPECT_EQ(run.status, 2) << args[1] << " " << args[2] << ": " << run.err;
    }
    EXPECT_EQ(cli({"--all", "-j2", "-y", "-o", "out", "game.pak"}).status, 0);
}

// The table's columns line up on a terminal: they are measured in characters
// (code points), not in bytes, whatever the titles and names hold, and a
// title's line break (the game's "\n") shows as a space.
TEST_F(BatchCommandTest, TableColumnsLineUpWithNonAsciiTitlesAndNames)
{
    const auto titled = [](const std::string& title) {
        test::BspBuilder b;
        b.entities("{\"classname\" \"worldspawn\" \"message\" \"" + title + "\"}");
        b.room({0, 0, 0}, {128, 128, 128}, "e1u1/floor");
        return b.build();
    };
    // Bytes 5 and 28 are the game's dots: "\u00B7", two bytes each in UTF-8.
    test::writeFile(dir.file("game.pak"), test::buildPak({
                                              {"maps/dots.bsp", titled("\x05 Deathmatch \x1C")},
                                              {"maps/break.bsp", titled("Outer\\nBase")},
                                              {"maps/caf\xC3\xA9\xE2\x80\xA2.bsp", titled("Plain")},
                                              {"maps/long.bsp", titled("A much longer plain title")},
                                          }));
    const test::ToolRun run = cli({"--all", "-y", "--no-textures", "--no-background", "-o", "out", "game.pak"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    // Each cell of a line with its first and last column, counted in code points.
    struct Cell {
        std::string text;
        std::size_t first, last;
    };
    const auto cellsOf = [](const std::string& line) {
        std::vector<Cell> cells;
        std::size_t column = 0, spaces = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const bool begins = (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
            if (line[i] == ' ') {
                ++spaces;
            } else {
                if (cells.empty() || spaces >= 2)
                    cells.push_back({"", column, column});
                else if (spaces == 1)
                    cells.back().text += ' ';
                spaces = 0;
                cells.back().text += line[i];
                if (begins)
                    cells.back().last = column;
            }
            column += begins;
        }
        return cells;
    };
    std::istringstream lines(run.out.substr(run.out.rfind("\nMap ") + 1));
    std::string line;
    std::vector<std::vector<Cell>> table;
    while (std::getline(lines, line) && !line.empty())
        table.push_back(cellsOf(line));
    ASSERT_EQ(table.size(), 5u) << run.out;
    const std::vector<Cell>& header = table.front();
    ASSERT_EQ(header.size(), 7u);
    std::vector<std::string> titles;
    for (const std::vector<Cell>& row : table) {
        ASSERT_EQ(row.size(), 7u) << run.out;
        // Map, title and result are aligned on the left, the numbers on the
        // right, the warnings last.
        for (const int c : {0, 1, 2, 6})
            EXPECT_EQ(row[std::size_t(c)].first, header[std::size_t(c)].first) << row[0].text << " column " << c << "\n" << run.out;
        for (const int c : {3, 4, 5})
            EXPECT_EQ(row[std::size_t(c)].last, header[std::size_t(c)].last) << row[0].text << " column " << c << "\n" << run.out;
        titles.push_back(row[1].text);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Title", "Outer Base", "Plain", "\xC2\xB7 Deathmatch \xC2\xB7",
                                                "A much longer plain title"}));
}

// -j is checked by its value: a whole number from 1 to 1024, refused before
// anything is converted.
TEST_F(BatchCommandTest, WorkerCountIsAWholeNumberFromOneTo1024)
{
    test::writeFile(dir.file("game.pak"), test::buildSampleArchive());
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"1", true},     {"1024", true}, {"01024", true},       {"0", false},    {"1025", false},
        {"01025", false}, {"8x", false},  {"-1", false},         {"", false},     {"+8", false},
        {" 8", false},   {"0x10", false}, {"99999999999", false}, {"4294967297", false},
    };
    int folder = 0;
    for (const auto& [text, accepted] : cases) {
        SCOPED_TRACE(std::string("-j '") + text + "'");
        const std::string out = "out" + std::to_string(folder++);
        const test::ToolRun run = cli({"--all", "-y", "--quiet", "-j", text, "-o", out, "game.pak"});
        if (accepted) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(test::gzipAccepts(dir.file(out + "/sample.wrl")));
            continue;
        }
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("-j takes a whole number of workers from 1 to 1024, not '" + std::string(text) + "'"),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(test::pathExists(dir.file(out)));
    }
}

// A Ctrl-C that comes once every map is done stops nothing: the run ends with
// its own status, not 130. The moment is known without timing: the maps' logs
// go to standard output only after the last map has ended, and their text is
// larger than the pipe holds, so the converter waits on the pipe, all worlds
// written, until the test reads it.
TEST_F(BatchCommandTest, InterruptAfterTheLastMapKeepsTheRunsStatus)
{
    constexpr int kCopies = 48;
    std::vector<test::PakMember> members = test::sampleArchiveMembers();
    const std::string map = test::buildSampleMap();
    for (int i = 0; i < kCopies; ++i)
        members.emplace_back("maps/copy" + std::to_string(i) + ".bsp", map);
    test::writeFile(dir.file("game.pak"), test::buildPak(members));

    int outPipe[2];
    ASSERT_EQ(::pipe2(outPipe, O_CLOEXEC), 0);
    // The smallest pipe the system makes (one page), so a few maps fill it.
    ::fcntl(outPipe[1], F_SETPIPE_SZ, 4096);
    const int capacity = ::fcntl(outPipe[1], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    const std::string errFile = dir.file("err.txt");
    const std::string out = dir.file("out");
    const std::string pak = dir.file("game.pak");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char* argv[] = {kCli.c_str(), "--all", "-j", "4", "-y", "--quiet", "-o", out.c_str(), pak.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, kCli.c_str(), &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);

    // The first text on standard output: every map has ended.
    pollfd ready{outPipe[0], POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, -1), 1);
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, WNOHANG), 0) << "the converter ended without filling the pipe";
    ::kill(pid, SIGINT);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(outPipe[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(outPipe[0]);
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    // What came through (a write the signal interrupted may be missing) is
    // still far more than the pipe and the converter's buffer hold: the
    // converter could not have ended before the signal.
    EXPECT_GT(text.size(), static_cast<std::size_t>(3 * capacity));
    ASSERT_TRUE(WIFEXITED(raw)) << test::readFile(errFile);
    EXPECT_EQ(WEXITSTATUS(raw), 0) << test::readFile(errFile) << text;
    EXPECT_TRUE(test::gzipAccepts(out + "/sample.wrl"));
    for (int i = 0; i < kCopies; ++i)
        EXPECT_TRUE(test::gzipAccepts(out + "/copy" + std::to_string(i) + ".wrl")) << i;
}

TEST_F(BatchCommandTest, HtmlWritesAPagePerWorldAndAnIndex)
{
    if (!test::pathExists(std::string(BRUSHLIGHT_BINARY_DIR) + "/share/brushlight/x_ite/x_ite.min.js"))
        GTEST_SKIP() << "the X_ITE files were not assembled (no x_ite npm package)";
    std::vector<test::PakMember> members = test::sampleArchiveMembers();
    members.emplace_back("maps/copy.bsp", test::buildSampleMap());
    test::writeFile(dir.file("game.pak"), test::buildPak(members));

    const test::ToolRun run = cli({"--all", "--html", "-y", "-o", "out", "game.pak"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const std::string index = test::readFile(dir.file("out/index.html"));
    EXPECT_NE(index.find("<a href=\"copy.html\">Brushlight Sample</a> <span>maps/copy.bsp</span>"), std::string::npos)
        << index;
    EXPECT_NE(index.find("<a href=\"sample.html\">Brushlight Sample</a>"), std::string::npos);
    for (const char* page : {"out/sample.html", "out/copy.html"})
        EXPECT_NE(test::readFile(dir.file(page)).find("<title>Brushlight Sample</title>"), std::string::npos) << page;
    EXPECT_TRUE(test::pathExists(dir.file("out/x_ite/x_ite.min.js")));
    EXPECT_TRUE(test::pathExists(dir.file("out/x_ite/LICENSE.md")));

    // One world on its own gets its page too.
    const test::ToolRun one = cli({"--html", "-y", "--map", "copy", "-o", "one/", "game.pak"});
    ASSERT_EQ(one.status, 0) << one.err << one.out;
    EXPECT_NE(one.out.find("Info:    Web page 'one/copy.html' written."), std::string::npos)
        << one.out;
    EXPECT_TRUE(test::pathExists(dir.file("one/x_ite/x_ite.min.js")));
}

// --all --glb writes one binary glTF file beside each world, each of its own
// map (the door's node only in the door map's file), and the glTF validator
// (when the browser tests' packages are there) accepts every one.
TEST_F(BatchCommandTest, GlbWritesOneFilePerMap)
{
    test::BspBuilder b;
    b.entities("{\"classname\" \"worldspawn\" \"message\" \"Door room\"}\n"
               "{\"classname\" \"func_door\" \"targetname\" \"gate\" \"model\" \"*1\" \"angle\" \"90\"}\n");
    b.room({-128, -128, -64}, {128, 128, 64}, "e1u1/wall");
    b.submodel({b.brush({0, 0, 0}, {64, 8, 32}, "e1u1/door1")});
    std::vector<test::PakMember> members = test::sampleArchiveMembers();
    members.emplace_back("maps/door.bsp", b.build());
    members.emplace_back("maps/copy.bsp", test::buildSampleMap());
    test::writeFile(dir.file("game.pak"), test::buildPak(members));

    const test::ToolRun run = cli({"--all", "--glb", "-j", "2", "-y", "-o", "out", "game.pak"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::vector<std::string> files;
    for (const char* name : {"sample", "door", "copy"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(std::string("out/") + name + ".glb");
        ASSERT_TRUE(test::pathExists(path));
        EXPECT_TRUE(test::gzipAccepts(dir.file(std::string("out/") + name + ".wrl")));
        const std::string glb = test::readFile(path);
        ASSERT_GT(glb.size(), 20u);
        EXPECT_EQ(glb.substr(0, 4), "glTF");
        const auto u32 = [&](std::size_t at) {
            return std::uint32_t(std::uint8_t(glb[at])) | std::uint32_t(std::uint8_t(glb[at + 1])) << 8
                | std::uint32_t(std::uint8_t(glb[at + 2])) << 16 | std::uint32_t(std::uint8_t(glb[at + 3])) << 24;
        };
        EXPECT_EQ(u32(4), 2u);
        EXPECT_EQ(u32(8), glb.size());
        const std::string json = glb.substr(20, u32(12));
        const bool door = std::string(name) == "door";
        EXPECT_EQ(json.find("\"name\":\"func_door gate\"") != std::string::npos, door);
        EXPECT_EQ(json.find("\"message\":\"Door room\"") != std::string::npos, door);
        files.push_back(path);
    }
    const std::string validator = std::string(BRUSHLIGHT_SOURCE_DIR) + "/tests/browser/validate-gltf.mjs";
    if (test::haveTool("node") && test::pathExists(std::string(BRUSHLIGHT_SOURCE_DIR) + "/tests/browser/node_modules/gltf-validator")) {
        std::vector<std::string> argv{"node", validator};
        argv.insert(argv.end(), files.begin(), files.end());
        const test::ToolRun check = test::runTool(argv);
        EXPECT_EQ(check.status, 0) << check.out << check.err;
    }
}

// Ctrl-C during --all stops every worker: the run ends with 130, and the
// folder holds only whole worlds (of maps that were done before), nothing staged.
TEST_F(BatchCommandTest, InterruptStopsEveryWorkerAndLeavesOnlyWholeWorlds)
{
    test::BspBuilder b;
    b.entities(R"({"classname" "worldspawn" "message" "Large"})");
    for (int i = 0; i < 16000; ++i) {
        const float x = static_cast<float>(i % 128) * 80, y = static_cast<float>(i / 128) * 80;
        b.room({x, y, 0}, {x + 64, y + 64, 64}, "e1u1/wall" + std::to_string(i % 40));
    }
    const std::string map = b.build();
    test::writeFile(dir.file("large.pak"),
                    test::buildPak({{"maps/a.bsp", map}, {"maps/b.bsp", map}, {"maps/c.bsp", map}, {"maps/d.bsp", map}}));

    int errPipe[2];
    ASSERT_EQ(::pipe(errPipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    const std::string out = dir.file("out");
    const std::string pak = dir.file("large.pak");
    const char* argv[] = {kCli.c_str(), "--all", "-j", "2", "-y", "--no-optimize-faces", "--no-background",
                          "-o", out.c_str(), pak.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, kCli.c_str(), &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errPipe[1]);
    // The palette question is answered before a map is loaded: the workers
    // are running from then on.
    std::string err;
    char buffer[512];
    ssize_t n;
    while (err.find("(--yes)\n") == std::string::npos && (n = ::read(errPipe[0], buffer, sizeof buffer)) > 0)
        err.append(buffer, static_cast<std::size_t>(n));
    ::kill(pid, SIGINT);
    while ((n = ::read(errPipe[0], buffer, sizeof buffer)) > 0)
        err.append(buffer, static_cast<std::size_t>(n));
    ::close(errPipe[0]);
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    ASSERT_TRUE(WIFEXITED(raw)) << err;
    EXPECT_EQ(WEXITSTATUS(raw), 130) << err;
    int worlds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        ASSERT_TRUE(name.ends_with(".wrl")) << name;
        EXPECT_TRUE(test::gzipAccepts(entry.path().string())) << name;
        ++worlds;
    }
    EXPECT_LT(worlds, 4);
}

// The batch syncs its files once and only then puts them in place: killed
// at any moment (from its start to past its end), every world in the folder
// is the one that was there or the whole new one, byte for byte.
TEST_F(BatchCommandTest, KilledAtAnyMomentLeavesEachWorldOldOrWhole)
{
    constexpr int kCopies = 12;
    std::vector<test::PakMember> members = test::sampleArchiveMembers();
    const std::string map = test::buildSampleMap();
    for (int i = 0; i < kCopies; ++i)
        members.emplace_back("maps/copy" + std::to_string(i) + ".bsp", map);
    const std::string pak = dir.file("game.pak");
    test::writeFile(pak, test::buildPak(members));
    auto worldName = [](int i) { return "/copy" + std::to_string(i) + ".wrl"; };

    // The whole worlds, and how long a run takes.
    const std::string whole = dir.file("whole");
    const auto start = std::chrono::steady_clock::now();
    const test::ToolRun full = cli({"--all", "-j", "4", "-y", "--quiet", "-o", whole, pak});
    const auto duration = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(full.status, 0) << full.err;
    const std::string newWorld = test::readFile(whole + worldName(0));
    for (int i = 1; i < kCopies; ++i)
        ASSERT_EQ(test::readFile(whole + worldName(i)), newWorld) << i;

    constexpr int kMoments = 16;
    int oldSeen = 0, newSeen = 0;
    for (int moment = 0; moment < kMoments; ++moment) {
        SCOPED_TRACE("killed at " + std::to_string(moment) + " / " + std::to_string(kMoments - 2) + " of a run");
        const std::string out = dir.file("out" + std::to_string(moment));
        std::filesystem::create_directory(out);
        for (int i = 0; i < kCopies; ++i)
            test::writeFile(out + worldName(i), "the old world " + std::to_string(i) + "\n");
        const pid_t pid = test::startQuietly({kCli, "--all", "-j", "4", "-y", "--quiet", "-o", out, pak});
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(duration * moment / (kMoments - 2));
        ::kill(pid, SIGKILL);
        int raw = 0;
        ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
        for (int i = 0; i < kCopies; ++i) {
            const std::string world = test::readFile(out + worldName(i));
            if (world == newWorld) {
                ++newSeen;
            } else {
                EXPECT_EQ(world, "the old world " + std::to_string(i) + "\n") << "copy " << i << ": "
                                                                              << world.size() << " bytes";
                ++oldSeen;
            }
        }
    }
    // The moments reach from before any world to after the last.
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
}

// The real maps, as a folder and as one archive with the sample's resources:
// every map converts, and the table's faces are those its log reports.
TEST_F(BatchCommandTest, RealMapsConvertAsAFolderAndAsAnArchive)
{
    const auto maps = test::realMapPaths(BRUSHLIGHT_SHARED_DIR);
    if (maps.empty())
        GTEST_SKIP() << "no real maps";
    std::vector<test::PakMember> members = test::sampleArchiveMembers();
    for (const std::string& map : maps)
        members.emplace_back("maps/" + std::filesystem::path(map).filename().string(), test::readFile(map));
    test::writeFile(dir.file("real.pak"), test::buildPak(members));

    const std::string folder = std::filesystem::path(maps.front()).parent_path().string();
    for (const std::vector<std::string>& input : {std::vector<std::string>{"-o", "folder", folder},
                                                  std::vector<std::string>{"-o", "archive", "real.pak"}}) {
        // Without the background: the sample has none of the maps' skies, and
        // their error entries would make the status 3.
        std::vector<std::string> args{"--all", "-y", "--no-textures", "--no-background"};
        args.insert(args.end(), input.begin(), input.end());
        const test::ToolRun run = cli(args);
        ASSERT_EQ(run.status, 0) << run.err << run.out;
        for (const std::string& map : maps) {
            const std::string file = std::filesystem::path(map).filename().string();
            const std::string name = input[2] == folder ? file : "maps/" + file;
            const std::vector<std::string> row = tableRow(run.out, name);
            ASSERT_EQ(row.size(), 7u) << name << "\n" << run.out;
            EXPECT_EQ(row[2], "ok");
            const std::size_t log = run.out.find("== " + name + "\n");
            ASSERT_NE(log, std::string::npos);
            EXPECT_NE(run.out.find("There are " + row[3] + " faces", log), std::string::npos) << row[3];
            const std::string world = dir.file(input[1] + "/" + std::filesystem::path(map).stem().string() + ".wrl");
            EXPECT_TRUE(test::gzipAccepts(world)) << world;
        }
    }
}

} // namespace
} // namespace brushlight

// brushlight-cli run as a program: listing, statistics, conversions, usage
// errors, exit statuses and Ctrl-C.

#include "support/BspBuilder.h"
#include "support/ExternalTools.h"
#include "support/FileSizeLimit.h"
#include "support/PakBuilder.h"
#include "support/SampleArchive.h"
#include "support/TempFiles.h"
#include "support/WorldText.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace brushlight {
namespace {

const std::string kCli = std::string(BRUSHLIGHT_BINARY_DIR) + "/brushlight-cli";

// The converter's exit status (-1 when it did not exit normally) and what it printed.
using CliResult = test::ToolRun;

class CommandLineTest : public ::testing::Test {
protected:
    test::TempDir dir;

    // Runs the converter in dir with standard input from /dev/null (no terminal).
    CliResult cli(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{kCli};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::runTool(argv, dir.path());
    }

    std::string samplePak()
    {
        const std::string path = dir.file("sample.pak");
        if (!test::pathExists(path))
            test::writeFile(path, test::buildSampleArchive());
        return path;
    }

    static std::string mapTitled(const char* title)
    {
        test::BspBuilder b;
        b.entities(title ? std::string(R"({"classname" "worldspawn" "message" ")") + title + "\"}"
                         : std::string(R"({"classname" "worldspawn"})"));
        b.room({0, 0, 0}, {128, 128, 128}, "e1u1/floor1_3");
        return b.build();
    }

    // Three maps in directory order a, b, c: titled "Zeta", untitled, "Alpha".
    std::string threeMapPak()
    {
        const std::string path = dir.file("three.pak");
        test::writeFile(path, test::buildPak({{"maps/a.bsp", mapTitled("Zeta")},
                                              {"maps/b.bsp", mapTitled(nullptr)},
                                              {"maps/c.bsp", mapTitled("Alpha")},
                                              {"maps/notes.txt", "not a map"}}));
        return path;
    }

    static void expectValidVrml(const std::string& path)
    {
        if (test::haveTool("tovrmlx3d")) {
            EXPECT_EQ(test::vrmlParserErrors(path), "") << path;
        }
    }

    static void expectGzip(const std::string& path) { EXPECT_TRUE(test::gzipAccepts(path)) << path; }
};

TEST_F(CommandLineTest, ListShowsMembersAndTitlesInListOrder)
{
    const CliResult run = cli({"--list", threeMapPak()});
    EXPECT_EQ(run.status, 0) << run.err;
    // Sorted by the list text: "<" comes before letters.
    EXPECT_EQ(run.out, "maps/b.bsp\t<Untitled>\nmaps/c.bsp\tAlpha\nmaps/a.bsp\tZeta\n");
}

// A title is map text: an escape sequence in it never reaches the terminal (the
// game font draws byte 27 as the digit 9, the bell is a control and shows "?").
TEST_F(CommandLineTest, MapTextCannotSendControlCharactersToTheTerminal)
{
    const std::string path = dir.file("escape.pak");
    test::writeFile(path, test::buildPak({{"maps/e.bsp", mapTitled("Red\x1b[31m\a")}}));
    const CliResult list = cli({"--list", path});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "maps/e.bsp\tRed9[31m?\n");
    const CliResult info = cli({"--info", path});
    EXPECT_EQ(info.out.rfind("Title:              Red9[31m?\n", 0), 0u) << info.out;

    // Member names are not map text: valid UTF-8 stays, while C1 controls (a
    // CSI raw and as UTF-8) and bytes of no valid sequence show as "?".
    const std::string names = dir.file("names.pak");
    test::writeFile(names, test::buildPak({{"maps/caf\xC3\xA9.bsp", mapTitled("A")},
                                           {"maps/\x9B" "2J\xC2\x9B" "2J\xC0\xAF\xE2\x80.bsp", mapTitled("B")}}));
    const CliResult members = cli({"--list", names});
    EXPECT_EQ(members.out, "maps/caf\xC3\xA9.bsp\tA\nmaps/?2J?2J????.bsp\tB\n");
}

// Map text is in the game's character set: the world, --list and --info show it
// decoded to UTF-8 as the game draws it.
TEST_F(CommandLineTest, MapTextIsDecodedForTheWorldAndTheTerminal)
{
    // 133 and 142: dots in another colour; 16 to 27: brackets and digits; 5, 14: dots.
    const std::string raw = "\x85" "Fury\x85 \x10\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x11 \x05\x0E\x8E";
    const std::string shown = "\xC2\xB7" "Fury\xC2\xB7 [0123456789] \xC2\xB7\xC2\xB7\xC2\xB7";
    test::BspBuilder b;
    b.entities("{\"classname\" \"worldspawn\" \"message\" \"" + raw
               + "\"}\n{\"classname\" \"info_player_start\" \"origin\" \"64 64 32\" \"targetname\" \"\x8Egrind\x8E\"}"
               + "\n{\"classname\" \"trigger_relay\" \"targetname\" \"r\" \"message\" \"\x85" "Go\\n\x10\x13\x11\"}"
               + "\n{\"classname\" \"func_timer\" \"spawnflags\" \"1\" \"wait\" \"2\" \"target\" \"r\"}");
    b.room({0, 0, 0}, {128, 128, 128}, "e1u1/floor1_3");
    const std::string pak = dir.file("text.pak");
    test::writeFile(pak, test::buildPak({{"maps/text.bsp", b.build()}}));

    const CliResult list = cli({"--list", pak});
    EXPECT_EQ(list.out, "maps/text.bsp\t" + shown + "\n") << list.err;
    const CliResult info = cli({"--info", pak});
    EXPECT_EQ(info.out.rfind("Title:              " + shown + "\n", 0), 0u) << info.out;

    const CliResult run = cli({"-y", "--no-compress", "-o", "text.wrl", pak});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string world = test::readFile(dir.file("text.wrl"));
    EXPECT_TRUE(test::isValidUtf8(world));
    const std::string text = test::withoutLayout(world);
    EXPECT_NE(text.find("title \"" + shown + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("description \"From \xC2\xB7grind\xC2\xB7\"\n"), std::string::npos) << text;
    expectValidVrml(dir.file("text.wrl"));

    // Messages: the console shows the title, a message its lines.
    const CliResult animated = cli({"-y", "--no-compress", "--animation", "-o", "messages.wrl", pak});
    ASSERT_EQ(animated.status, 0) << animated.err;
    const std::string messages = test::readFile(dir.file("messages.wrl"));
    EXPECT_TRUE(test::isValidUtf8(messages));
    const std::string lines = test::withoutLayout(messages);
    EXPECT_NE(lines.find("Console {\ntext \"" + shown + "\"\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("text [\n\"\xC2\xB7Go\",\n\"[1]\"\n]\n"), std::string::npos) << lines;
    expectValidVrml(dir.file("messages.wrl"));
}

TEST_F(CommandLineTest, InfoPrintsTheThirteenStatisticsRows)
{
    const CliResult run = cli({"--info", "--map", "sample", samplePak()});
    ASSERT_EQ(run.status, 0) << run.err;
    const char* labels[] = {"Title:", "File name:", "Models:", "Faces:", "Vertexes:", "Textures:",
                            "Light sources:", "Coop. viewpoints:", "Death. viewpoints:", "Monsters:",
                            "Items:", "Secret places:", "World size:"};
    std::istringstream lines(run.out);
    std::string line;
    for (const char* label : labels) {
        ASSERT_TRUE(std::getline(lines, line)) << label;
        EXPECT_EQ(line.rfind(label, 0), 0u) << line;
    }
    EXPECT_FALSE(std::getline(lines, line)) << line;
    EXPECT_EQ(run.out.rfind("Title:              Brushlight Sample\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("File name:          maps/sample.bsp\n"), std::string::npos) << run.out;
}

TEST_F(CommandLineTest, ConvertsTheSampleWithItsResources)
{
    const std::string pak = samplePak();
    const CliResult run = cli({"--primary-pack", pak, "--submodels", "-o", dir.file("out/"), pak});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string world = dir.file("out/sample.wrl");
    expectGzip(world);
    EXPECT_TRUE(test::pathExists(dir.file("out/sample/wall.gif")));
    EXPECT_TRUE(test::pathExists(dir.file("out/env/sample_up.jpg")));
    EXPECT_EQ(run.out.rfind("Info:    VRML file '" + world + "' successfully wrote.\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\nThere are 0 error(s), 0 warning(s)\n"), std::string::npos) << run.out;

    // The same map plain, under a name of its own.
    const CliResult plain = cli({"--no-compress", "--no-textures", "--no-background", "-o", "plain.wrl", pak});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(test::readFile(dir.file("plain.wrl")).rfind("#VRML V2.0 utf8\r\n", 0), 0u);
    expectValidVrml(dir.file("plain.wrl"));
}

// The sample's looping speaker is converted with static sounds on, and its
// sound is copied beside the world under its own relative name.
TEST_F(CommandLineTest, SampleSpeakerSoundIsCopiedBesideTheWorld)
{
    const std::string pak = samplePak();
    const CliResult run = cli({"--no-compress", "--no-textures", "--no-background", "--sounds", "--static-sounds",
                               "--primary-pack", pak, "-o", dir.file("out/"), pak});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string world = dir.file("out/sample.wrl");
    const std::string text = test::readFile(world);
    EXPECT_NE(text.find("SimpleSpeaker {\r\n"), std::string::npos);
    EXPECT_NE(text.find("url \"world/hum.wav\"\r\n"), std::string::npos);
    expectValidVrml(world);
    for (const test::PakMember& member : test::sampleArchiveMembers())
        if (member.first == "sound/world/hum.wav") {
            EXPECT_EQ(test::readFile(dir.file("out/world/hum.wav")), member.second);
        }
    EXPECT_NE(run.out.find("Info:    Extracted and saved 1 sound files.\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nThere are 0 error(s), 0 warning(s)\n"), std::string::npos) << run.out;
}

// What stands at the world's path: a FIFO or a character device is written
// into and stays what it was (`-o /dev/null`), with nothing beside it; a folder
// is refused before anything is written. A resource path that is not a
// regular file is never written through: its texture is an error entry.
TEST_F(CommandLineTest, DeviceTargetsAreWrittenIntoAndFoldersRefused)
{
    const std::string pak = samplePak();
    const std::string fifo = dir.file("world.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    });
    // The reader may not be waiting yet when the converter looks for it.
    CliResult run;
    for (int attempt = 0; attempt < 200; ++attempt) {
        run = cli({"-y", "--no-compress", "--x3d", "--glb", "--primary-pack", pak, "-o", fifo, pak});
        if (run.err.find("no program reads") == std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(received.rfind("#VRML V2.0 utf8\r\n", 0), 0u);
    EXPECT_NE(received.find("# Facesets total: "), std::string::npos);
    EXPECT_NE(run.out.find("which is not a regular file: no textures, sky, sounds, X3D or glTF world are written beside it."),
              std::string::npos) << run.out;
    struct stat info;
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_FALSE(test::pathExists(dir.file("sample")));
    EXPECT_FALSE(test::pathExists(dir.file("world.x3dv")));
    EXPECT_FALSE(test::pathExists(dir.file("world.fifo.x3dv")));
    EXPECT_FALSE(test::pathExists(dir.file("world.glb")));
    EXPECT_FALSE(test::pathExists(dir.file("world.fifo.glb")));

    // A character device: as root one made here (a fault must not cost the
    // machine its /dev/null), else /dev/null, which a user can write only.
    std::string device = "/dev/null";
    if (::geteuid() == 0 && ::mknod(dir.file("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
        device = dir.file("null");
    const CliResult null = cli({"-y", "--primary-pack", pak, "-o", device, pak});
    EXPECT_EQ(null.status, 0) << null.err;
    ASSERT_EQ(::lstat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << device << " was replaced";
    if (::geteuid() == 0) {
        // And the machine's own, which only root could have replaced.
        ASSERT_EQ(::lstat("/dev/null", &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
    }

    // A folder in the world's place.
    ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("out/sample.wrl").c_str(), 0700), 0);
    const CliResult folder = cli({"-y", "--no-textures", "--no-background", "-o", dir.file("out/"), pak});
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find("Can't create file " + dir.file("out/sample.wrl") + "\nIs a directory"),
              std::string::npos) << folder.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("out/sample.wrl")));

    // A texture's file that the map names, a FIFO here: refused, even with
    // --overwrite, and the rest of the run goes on.
    ASSERT_EQ(::mkdir(dir.file("res").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("res/sample").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(dir.file("res/sample/wall.gif").c_str(), 0600), 0);
    const CliResult texture = cli({"-y", "--overwrite", "--primary-pack", pak, "-o", dir.file("res/"), pak});
    EXPECT_EQ(texture.status, 3) << texture.err;
    EXPECT_NE(texture.out.find("'" + dir.file("res/sample/wall.gif") + "'"), std::string::npos) << texture.out;
    EXPECT_NE(texture.out.find("It is not a regular file"), std::string::npos) << texture.out;
    ASSERT_EQ(::lstat(dir.file("res/sample/wall.gif").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(test::pathExists(dir.file("res/sample.wrl")));
}

// What a run killed between naming and renaming its files leaves (the world's
// and a texture's staged files) is removed by the next run into those
// folders, each with a log line; files of other forms stay.
TEST_F(CommandLineTest, NextRunRemovesStagedFilesAKilledRunLeft)
{
    const std::string pak = samplePak();
    ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("out/sample").c_str(), 0700), 0);
    const std::vector<std::string> stale = {dir.file("out/sample.wrl.tmpQ7xY2k"), dir.file("out/sample/wall.gif.tmpa1B2c3")};
    for (const std::string& path : stale)
        test::writeFile(path, "half written");
    const std::vector<std::string> others = {dir.file("out/sample.wrl.tmpQ7xY2"), dir.file("out/notes.txt.tmp-7xY2k"),
                                             dir.file("out/sample/wall.gif.tmpa1B2c3.part")};
    for (const std::string& path : others)
        test::writeFile(path, "another program's");
    const CliResult run = cli({"-y", "--primary-pack", pak, "-o", dir.file("out/"), pak});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& path : stale) {
        EXPECT_FALSE(test::pathExists(path)) << path;
        EXPECT_NE(run.out.find("Info:    Removed '" + path + "', a temporary file an interrupted run left behind."),
                  std::string::npos) << run.out;
    }
    for (const std::string& path : others)
        EXPECT_EQ(test::readFile(path), "another program's") << path;
    EXPECT_TRUE(test::pathExists(dir.file("out/sample/wall.gif")));
}

namespace {

// A GET of path on 127.0.0.1:port, raw; the answer's status line.
std::string statusLineOf(int port, const std::string& path)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    std::string answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
        (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        answer.assign(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    ::close(fd);
    return answer.substr(0, answer.find("\r\n"));
}

} // namespace

// --view serves what it was named: a page opens itself, a world its page (its
// own or a made one); a file that is neither is refused. Ctrl-C ends it at
// once, even while clients hold connections open.
TEST_F(CommandLineTest, ViewServesWhatItWasNamedAndStopsOnCtrlC)
{
    const std::string pak = samplePak();
    ASSERT_EQ(cli({"-y", "--no-textures", "--no-background", "-o", dir.file("site/"), pak}).status, 0);
    test::writeFile(dir.file("site/notes.html"), "<p>notes</p>");
    test::writeFile(dir.file("site/map.bsp"), "IBSP");
    const CliResult bsp = cli({"--view", dir.file("site/map.bsp"), "--no-open"});
    EXPECT_EQ(bsp.status, 2);
    EXPECT_NE(bsp.err.find("is none of these"), std::string::npos) << bsp.err;

    for (const auto& [named, page] : {std::pair<std::string, std::string>{"site/notes.html", "/notes.html"},
                                      {"site/sample.wrl", "/sample.html"}}) {
        SCOPED_TRACE(named);
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args{kCli, "--view", dir.file(named), "--no-open"};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, kCli.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        char c;
        while (line.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1)
            line += c;
        // The read end stays open until the program has ended: what it still
        // prints must not meet a closed pipe (SIGPIPE would end it instead of
        // Ctrl-C).
        const std::size_t at = line.find("http://127.0.0.1:");
        ASSERT_NE(at, std::string::npos) << line;
        const int port = std::stoi(line.substr(at + 17));
        EXPECT_NE(line.find(page + " (Ctrl-C stops)"), std::string::npos) << line;
        EXPECT_EQ(statusLineOf(port, page), "HTTP/1.1 200 OK");
        // Clients that hold their connections open, their requests unfinished.
        std::vector<int> held;
        for (int i = 0; i < 20; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                (void)!::send(fd, "GET /", 5, MSG_NOSIGNAL);
            held.push_back(fd);
        }
        const auto start = std::chrono::steady_clock::now();
        ::kill(pid, SIGINT);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ::close(out[0]);
        for (int fd : held)
            ::close(fd);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_LT(took, 3.0);
        std::printf("[ info ] --view stopped by Ctrl-C in %.3f s beside 20 open connections\n", took);
    }
}

TEST_F(CommandLineTest, FirstMapOfTheListGoesToTheCurrentFolder)
{
    const CliResult run = cli({"--no-textures", "--no-background", threeMapPak()});
    ASSERT_EQ(run.status, 0) << run.err;
    // The first entry of the list is the untitled maps/b.bsp.
    EXPECT_TRUE(test::pathExists(dir.file("b.wrl")));
    const CliResult named = cli({"--no-textures", "--no-background", "--map", "maps/C.BSP", threeMapPak()});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(test::pathExists(dir.file("c.wrl")));
}

TEST_F(CommandLineTest, UsageErrorsExitWithStatusTwo)
{
    const std::string pak = threeMapPak();
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{}, "no INPUT"},
        {{"--bogus", pak}, "unknown option '--bogus'"},
        {{"--no-list", pak}, "unknown option '--no-list'"},
        {{pak, "--map"}, "option '--map' needs a value"},
        {{pak, pak}, "only one INPUT"},
        {{"--list=yes", pak}, "takes no value"},
        {{"--map", "nothere", pak}, "there is no map 'nothere'"},
        {{"--scale", "abc", pak}, "--scale: Please enter a positive number"},
        {{"--scale", "0", pak}, "--scale: Please enter a positive number"},
        {{"--scale=0.0000005", pak}, "--scale: Please enter a positive number"},
        {{"--gamma", "-1", pak}, "--gamma: Please enter a positive number"},
        {{"--gamma", "abc", pak}, "--gamma: Please enter a positive number"},
        {{"--visibility", "--clusters", "0", pak}, "--clusters: Please enter a positive number"},
        {{"--visibility", "--clusters", "3.5", pak}, "--clusters: Please enter a positive number\n'3.5' is not a whole number"},
        {{"--scale", "0.05abc", pak}, "'0.05abc' has characters after the number"},
        {{"--scale", "1e309", pak}, "'1e309' is not a finite number"},
        // Only the first invalid field is reported.
        {{"--clusters", "x", "--visibility", "--scale", "x", "--gamma", "x", pak},
         "--clusters: Please enter a positive number\n"},
        // Options that would change nothing where they are given.
        {{"--no-open", pak}, "--no-open keeps --view from starting a browser; without --view it has no effect"},
        {{"--no-open", "--list", pak}, "without --view it has no effect"},
        {{"--view", dir.path(), "--html"}, "--html has no effect with --view, which serves converted worlds"},
        {{"--view", dir.path(), "--all"}, "--all has no effect with --view"},
        {{"--view", dir.path(), "-o", "x.wrl"}, "-o has no effect with --view"},
        {{"--view", dir.path(), "--primary-pack", pak}, "--primary-pack has no effect with --view"},
        {{"--view", dir.path(), "-j", "2"}, "-j has no effect with --view"},
        {{"--view", dir.path(), "--map", "a"}, "--map has no effect with --view"},
        {{"--view", dir.path(), "--list"}, "--list has no effect with --view"},
        {{"--view", dir.path(), "--scale", "2"}, "--scale has no effect with --view"},
        {{"--view", dir.path(), "--no-textures"}, "--no-textures has no effect with --view"},
        {{"--list", "-o", "x.wrl", pak}, "-o has no effect with --list, which converts nothing"},
        {{"--info", "--html", pak}, "--html has no effect with --info, which converts nothing"},
        {{"--info", "--primary-pack", pak, pak}, "--primary-pack has no effect with --info"},
        {{"--list", "--compress", pak}, "--compress has no effect with --list"},
        {{"-j", "2", pak}, "-j sets the workers of --all"},
        {{"--all", "--map", "a", pak}, "--map works on one map; --all converts every map"},
        {{"--html", "-o", "/dev/null", pak}, "--html writes a page beside the world; '/dev/null' is a device or FIFO"},
    };
    for (const Case& c : cases) {
        const CliResult run = cli(c.args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << c.message;
    }
    const CliResult bsp = cli({"--map", "base1", dir.file("x.bsp")});
    EXPECT_EQ(bsp.status, 2) << bsp.err;
}

// A value option given twice keeps its last value, as command lines do; the
// modes' own flags (-y, --quiet) go with every mode.
TEST_F(CommandLineTest, RepeatedValueOptionsKeepTheirLastValue)
{
    const std::string pak = threeMapPak();
    const CliResult run = cli({"--no-textures", "--no-background", "--no-compress", "--scale", "abc", "--scale", "2",
                               "-o", "first.wrl", "-o", "second.wrl", "--map", "a", "--map", "c", pak});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(test::pathExists(dir.file("first.wrl")));
    const std::string world = test::readFile(dir.file("second.wrl"));
    EXPECT_NE(world.find("Alpha"), std::string::npos) << "the last --map";
    EXPECT_NE(world.find("avatarSize [0.25, 100, 56]"), std::string::npos) << "the last --scale";
    const CliResult quiet = cli({"-y", "--quiet", "--list", pak});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
}

TEST_F(CommandLineTest, ValidNumbersAreAccepted)
{
    // Gamma 0 is allowed; a cluster count is only checked with visibility on.
    const CliResult run = cli({"--gamma", "0", "--clusters", "0", "--scale", "0.5", "--list", threeMapPak()});
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(CommandLineTest, HelpAndVersion)
{
    const CliResult help = cli({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* flag : {"--textures ", "--background ", "--sounds ", "--static-sounds ", "--anim-sounds ",
                             "--model-sounds ", "--stereo ", "--cross-level ", "--effects ", "--messages ",
                             "--submodels ", "--overwrite ", "--animation ", "--optimize-faces ",
                             "--visibility ", "--compress "})
        EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
    EXPECT_NE(help.out.find("--textures           Extract textures (default on)"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--visibility         Optimize visibility (default off)"), std::string::npos);
    // --overwrite is about the files beside the world; the world is a question for -y.
    EXPECT_NE(help.out.find("--overwrite          Always overwrite resources (default off)\n"
                            "                       the textures, sky faces and sounds beside the world;\n"
                            "                       the world file itself is a question (-y answers it)\n"),
              std::string::npos)
        << help.out;
    const CliResult version = cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("brushlight-cli ", 0), 0u) << version.out;
}

TEST_F(CommandLineTest, FailuresExitWithStatusOne)
{
    const CliResult missing = cli({dir.file("missing.pak")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Can't open file '" + dir.file("missing.pak") + "'"), std::string::npos)
        << missing.err;

    test::writeFile(dir.file("junk.pak"), "not an archive at all");
    const CliResult junk = cli({"--list", dir.file("junk.pak")});
    EXPECT_EQ(junk.status, 1);
    EXPECT_NE(junk.err.find("Invalid pack file '" + dir.file("junk.pak") + "'"), std::string::npos) << junk.err;

    test::writeFile(dir.file("empty.pak"), test::buildPak({{"pics/colormap.pcx", "x"}}));
    const CliResult empty = cli({dir.file("empty.pak")});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("There is no maps present"), std::string::npos) << empty.err;

    test::writeFile(dir.file("junk.bsp"), "IBSP");
    const CliResult bsp = cli({"--info", dir.file("junk.bsp")});
    EXPECT_EQ(bsp.status, 1);
    EXPECT_NE(bsp.err.find(dir.file("junk.bsp")), std::string::npos) << bsp.err;
}

TEST_F(CommandLineTest, QuestionsCountAsNoWithoutATerminal)
{
    const std::string pak = threeMapPak();
    test::writeFile(dir.file("c.wrl"), "keep me");
    const std::vector<std::string> args = {"--no-textures", "--no-background", "--map", "c", pak};
    const CliResult refused = cli(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("File " + dir.file("c.wrl") + " already exist. Do you want to overwrite it?"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(test::readFile(dir.file("c.wrl")), "keep me");

    std::vector<std::string> yes = args;
    yes.insert(yes.begin(), "--yes");
    const CliResult accepted = cli(yes);
    EXPECT_EQ(accepted.status, 0) << accepted.err;
    expectGzip(dir.file("c.wrl"));

    // A .bsp without a primary PACK file: the resources question.
    test::writeFile(dir.file("room.bsp"), mapTitled("Room"));
    const CliResult noPack = cli({"room.bsp"});
    EXPECT_EQ(noPack.status, 1);
    EXPECT_NE(noPack.err.find("Can't locate primary PACK file with resources.\nDo you want to continue without "
                              "extracting\ntextures, background and sound files?"),
              std::string::npos)
        << noPack.err;
    EXPECT_FALSE(test::pathExists(dir.file("room.wrl")));
    const CliResult withYes = cli({"-y", "room.bsp"});
    EXPECT_EQ(withYes.status, 0) << withYes.err;
    expectGzip(dir.file("room.wrl"));
}

TEST_F(CommandLineTest, RealMapsConvertInBothModesWithAndWithoutSubmodels)
{
    const auto maps = test::realMapPaths(BRUSHLIGHT_SHARED_DIR);
    if (maps.empty())
        GTEST_SKIP() << "no real maps";
    for (const std::string& map : maps) {
        for (const bool compress : {true, false})
            for (const bool submodels : {false, true}) {
                const std::string name = std::filesystem::path(map).stem().string() + (compress ? "-z" : "-p")
                    + (submodels ? "-s" : "") + ".wrl";
                const CliResult run = cli({"-y", compress ? "--compress" : "--no-compress",
                                     submodels ? "--submodels" : "--no-submodels", "-o", name, map});
                ASSERT_EQ(run.status, 0) << map << ": " << run.err;
                EXPECT_NE(run.out.find("successfully wrote"), std::string::npos) << run.out;
                if (compress)
                    expectGzip(dir.file(name));
                else
                    expectValidVrml(dir.file(name));
                std::filesystem::remove(dir.file(name));
            }
    }
}

// A world named like the map being read or the primary PACK file would be
// renamed over it: refused as a usage error, the file left as it was.
TEST_F(CommandLineTest, OutputOntoTheInputOrThePrimaryPackIsRefused)
{
    const std::string pak = samplePak();
    test::writeFile(dir.file("room.bsp"), mapTitled("Room"));
    const std::string map = test::readFile(dir.file("room.bsp"));
    const std::string archive = test::readFile(pak);
    std::filesystem::create_symlink("room.bsp", dir.file("link.bsp"));
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"-y", "-o", "room.bsp", "room.bsp"}, "is the input file"},
        {{"-y", "-o", "./link.bsp", dir.file("room.bsp")}, "is the input file"},
        {{"-y", "-o", pak, "sample.pak"}, "is the input file"},
        {{"-y", "--primary-pack", "sample.pak", "-o", pak, "room.bsp"}, "is the primary PACK file"},
    };
    for (const Case& c : cases) {
        const CliResult run = cli(c.args);
        EXPECT_EQ(run.status, 2) << c.args[2];
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("overwrite"), std::string::npos) << run.err;
    }
    EXPECT_EQ(test::readFile(dir.file("room.bsp")), map);
    EXPECT_EQ(test::readFile(pak), archive);

    // An empty -o is the current folder, like an empty output field.
    const CliResult empty = cli({"-y", "-o", "", "room.bsp"});
    EXPECT_EQ(empty.status, 0) << empty.err;
    expectGzip(dir.file("room.wrl"));
}

// Inputs that are not regular files and primary PACK files that cannot be
// used are refused before anything is converted, with the system's reason.
TEST_F(CommandLineTest, InputsAndPrimaryPacksThatCannotBeUsedAreRefused)
{
    const std::string pak = threeMapPak();
    test::writeFile(dir.file("room.bsp"), mapTitled("Room"));
    test::writeFile(dir.file("junk.pak"), "not an archive at all");
    ASSERT_EQ(::mkfifo(dir.file("fifo.bsp").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        // A FIFO without a writer would wait for ever.
        {{"-y", dir.file("fifo.bsp")}, 1, "Can't open file '" + dir.file("fifo.bsp") + "'\nIt is not a regular file"},
        {{"-y", dir.path()}, 1, "Can't open file '" + dir.path() + "'\nIs a directory"},
        {{"-y", "/dev/null"}, 1, "Can't open file '/dev/null'\nIt is not a regular file"},
        {{"-y", dir.file("gone.bsp")}, 1, "Can't open file '" + dir.file("gone.bsp") + "'\nNo such file or directory"},
        {{"-y", "--primary-pack", dir.file("gone.pak"), "room.bsp"}, 2,
         "--primary-pack: Can't open file '" + dir.file("gone.pak") + "'\nNo such file or directory"},
        {{"-y", "--primary-pack", "junk.pak", "room.bsp"}, 2, "--primary-pack: Invalid pack file 'junk.pak'"},
        {{"-y", "--primary-pack", dir.path(), "--map", "c", pak}, 2, "Is a directory"},
        {{"--scale", "1e309", "room.bsp"}, 2, "--scale: Please enter a positive number\n'1e309' is not a finite number"},
        {{"--scale", "0.05abc", "room.bsp"}, 2, "'0.05abc' has characters after the number"},
        {{"--gamma", "inf", "room.bsp"}, 2, "--gamma: Please enter a positive number\n'inf' is not a finite number"},
        {{"--visibility", "--clusters", "3.5", "room.bsp"}, 2, "'3.5' is not a whole number"},
    };
    for (const Case& c : cases) {
        const CliResult run = cli(c.args);
        EXPECT_EQ(run.status, c.status) << c.message << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(test::pathExists(dir.file("room.wrl"))) << c.message;
        EXPECT_FALSE(test::pathExists(dir.file("c.wrl"))) << c.message;
    }
}

// A world written with errors in its log exits with status 3; one that was
// not written exits with 1 and its log counts the failure.
TEST_F(CommandLineTest, ExitStatusTellsFailuresAndErrorsInTheLog)
{
    test::writeFile(dir.file("room.bsp"), mapTitled("Room"));
    const CliResult clean = cli({"-y", "room.bsp"});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_NE(clean.out.find("There are 0 error(s)"), std::string::npos) << clean.out;

    // The room has no visibility data: an error entry, and the world is written.
    const CliResult noVisibility = cli({"-y", "--visibility", "-o", "vis.wrl", "room.bsp"});
    EXPECT_EQ(noVisibility.status, 3) << noVisibility.out << noVisibility.err;
    EXPECT_NE(noVisibility.out.find("Can't optimize visibility"), std::string::npos) << noVisibility.out;
    EXPECT_NE(noVisibility.out.find("There are 1 error(s)"), std::string::npos) << noVisibility.out;
    expectGzip(dir.file("vis.wrl"));

    // Failures inside the world stage: a folder that does not exist.
    const std::string missing = dir.file("missing/room.wrl");
    const CliResult noFolder = cli({"-y", "-o", missing, "room.bsp"});
    EXPECT_EQ(noFolder.status, 1) << noFolder.err;
    EXPECT_NE(noFolder.err.find("Can't create file " + missing + "\nNo such file or directory"), std::string::npos)
        << noFolder.err;
    EXPECT_NE(noFolder.out.find("Error:   Can't create file " + missing), std::string::npos) << noFolder.out;
    EXPECT_NE(noFolder.out.find("There are 1 error(s)"), std::string::npos) << noFolder.out;
}

// A full disk (a file size limit stands in for it): status 1, the error
// counted in the summary, the earlier world left as it was and nothing else.
TEST_F(CommandLineTest, FullDiskFailsAndKeepsTheEarlierWorld)
{
    test::writeFile(dir.file("room.bsp"), mapTitled("Room"));
    std::filesystem::create_directory(dir.file("out"));
    const std::string world = dir.file("out/room.wrl");
    test::writeFile(world, "the earlier world");
    ASSERT_EQ(::chmod(world.c_str(), 0600), 0);
    for (const char* compress : {"--no-compress", "--compress"}) {
        CliResult run;
        {
            test::FileSizeLimit limit(100);
            run = cli({"-y", compress, "-o", world, "room.bsp"});
        }
        EXPECT_EQ(run.status, 1) << compress << ": " << run.err;
        EXPECT_NE(run.err.find("Error writing file " + world + ". Disk full.\nFile too large"), std::string::npos)
            << run.err;
        EXPECT_NE(run.out.find("There are 1 error(s)"), std::string::npos) << run.out;
        EXPECT_EQ(test::readFile(world), "the earlier world");
        struct stat info;
        ASSERT_EQ(::stat(world.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("out")),
                                std::filesystem::directory_iterator()), 1);
    }
}

// A map is checked the same whether it is a loose .bsp or a member of an
// archive: a broken nodes lump only matters where the nodes are read.
TEST_F(CommandLineTest, LooseAndArchivedMapsAreCheckedAlike)
{
    std::string bytes = mapTitled("Room");
    test::putI32(bytes, test::recordOffset(bytes, 4, 28, 0) + 4, 100000); // a node child that is not there
    test::writeFile(dir.file("room.bsp"), bytes);
    test::writeFile(dir.file("room.pak"), test::buildPak({{"maps/room.bsp", bytes}}));
    const CliResult looseInfo = cli({"--info", "room.bsp"});
    const CliResult packedInfo = cli({"--info", "room.pak"});
    EXPECT_EQ(looseInfo.status, 0) << looseInfo.err;
    EXPECT_EQ(packedInfo.status, 0) << packedInfo.err;
    EXPECT_EQ(looseInfo.out.substr(looseInfo.out.find("Models:")), packedInfo.out.substr(packedInfo.out.find("Models:")));
    for (const char* input : {"room.bsp", "room.pak"}) {
        const CliResult plain = cli({"-y", "--no-textures", "--no-background", "-o", "plain.wrl", input});
        EXPECT_EQ(plain.status, 0) << input << ": " << plain.err;
        const CliResult visibility =
            cli({"-y", "--no-textures", "--no-background", "--visibility", "-o", "vis.wrl", input});
        EXPECT_EQ(visibility.status, 1) << input;
        EXPECT_NE(visibility.err.find("Illegal BSP file '"), std::string::npos) << visibility.err;
        EXPECT_NE(visibility.err.find("room.bsp'\nnodes lump, record 0"), std::string::npos) << visibility.err;
        EXPECT_FALSE(test::pathExists(dir.file("vis.wrl")));
    }
}

// The sample maker takes one file name; --help is a question, not a name.
TEST_F(CommandLineTest, SampleMakerExplainsItselfAndRefusesOptionLikeNames)
{
    const std::string maker = std::string(BRUSHLIGHT_BINARY_DIR) + "/brushlight-make-sample";
    const CliResult help = test::runTool({maker, "--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: brushlight-make-sample PATH\n", 0), 0u) << help.out;
    for (const std::vector<std::string>& args : {std::vector<std::string>{maker, "-o"}, {maker}, {maker, "a", "b"}}) {
        const CliResult refused = test::runTool(args, dir.path());
        EXPECT_EQ(refused.status, 2) << args.size();
        EXPECT_NE(refused.err.find("Usage: brushlight-make-sample PATH"), std::string::npos) << refused.err;
    }
    EXPECT_FALSE(test::pathExists(dir.file("--help")));
    EXPECT_FALSE(test::pathExists(dir.file("-o")));
    const CliResult made = test::runTool({maker, "sample.pak"}, dir.path());
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(test::readFile(dir.file("sample.pak")).substr(0, 4), "PACK");
}

} // namespace
} // namespace brushlight

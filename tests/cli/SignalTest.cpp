// brushlight-cli stopped from outside while it converts a large map: SIGINT,
// SIGTERM and SIGHUP cancel (status 128 + the signal), SIGKILL cannot be
// caught, and three signals stop the program at once. Whatever the moment, an
// earlier world stays byte for byte with its permission bits, and nothing
// else is left in the folder.
//
// The moments are found by polling, never by sleeping: the question printed
// before the map is loaded, and the size of the world's file as it is written
// (read through the converter's open descriptors). Every wait has a deadline,
// so a run that hangs fails the test instead of holding the suite.

#include "support/BspBuilder.h"
#include "support/ExternalTools.h"
#include "support/FolderEntries.h"
#include "support/PakBuilder.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace brushlight {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kCli = std::string(BRUSHLIGHT_BINARY_DIR) + "/brushlight-cli";

// Rooms of the large map: a conversion of a second or so, in a sanitizer
// build too (which runs many times slower).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kRooms = 4000;
#else
constexpr int kRooms = 32000;
#endif
constexpr auto kRunDeadline = std::chrono::seconds(120);
constexpr auto kPollPeriod = std::chrono::milliseconds(1);

// A map of many small rooms, so that a conversion takes a while.
std::string largePak(int rooms)
{
    test::BspBuilder b;
    b.entities(R"({"classname" "worldspawn" "message" "Large"})");
    for (int i = 0; i < rooms; ++i) {
        const float x = static_cast<float>(i % 128) * 80, y = static_cast<float>(i / 128) * 80;
        b.room({x, y, 0}, {x + 64, y + 64, 64}, "e1u1/wall" + std::to_string(i % 40));
    }
    return test::buildPak({{"maps/large.bsp", b.build()}});
}

// True where the file system of folder makes unnamed files.
bool unnamedFilesWork(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// One converter process, its standard error read as it comes.
class Conversion {
public:
    Conversion(const std::vector<std::string>& args, const std::string& watchedFolder) : folder_(watchedFolder)
    {
        int errPipe[2];
        if (::pipe2(errPipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        std::vector<std::string> all{kCli};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, kCli.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(errPipe[1]);
        err_ = errPipe[0];
        ::fcntl(err_, F_SETFL, O_NONBLOCK);
        if (spawned != 0)
            throw std::runtime_error("spawn failed");
        started_ = Clock::now();
    }
    ~Conversion()
    {
        if (!status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(err_);
    }

    // Polls until ready() holds (true) or the process ended (false); a run
    // past the deadline is killed and counts as ended.
    template <typename Ready>
    bool waitUntil(Ready ready)
    {
        while (!ended()) {
            readErr();
            if (ready())
                return true;
            if (Clock::now() - started_ > kRunDeadline) {
                ::kill(pid_, SIGKILL);
                ADD_FAILURE() << "the run did not end in time: " << err_text_;
                return false;
            }
            std::this_thread::sleep_for(kPollPeriod);
        }
        return false;
    }

    bool errContains(const std::string& text) const { return err_text_.find(text) != std::string::npos; }

    // The size of the world's file while the converter writes it: a file it
    // has open in the watched folder that has no name yet, or a temporary
    // name; -1 while there is none (also once the file is in place).
    std::intmax_t stagedSize() const
    {
        std::error_code error;
        const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
        for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
            char link[4096];
            const ssize_t n = ::readlink(entry.path().c_str(), link, sizeof link - 1);
            if (n <= 0)
                continue;
            const std::string target(link, static_cast<std::size_t>(n));
            if (target.rfind(folder_ + "/", 0) != 0)
                continue;
            const bool unnamed = target.size() > 10 && target.compare(target.size() - 10, 10, " (deleted)") == 0;
            if (!unnamed && target.find(".wrl.tmp") == std::string::npos)
                continue;
            struct stat info;
            if (::stat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
                return static_cast<std::intmax_t>(info.st_size);
        }
        return -1;
    }

    void signal(int number) const { ::kill(pid_, number); }

    // Waits for the end; the exit status, or -1 - signal when a signal ended it.
    int finish()
    {
        waitUntil([] { return false; });
        readErr();
        return *status_;
    }
    const std::string& err() const { return err_text_; }

private:
    bool ended()
    {
        if (status_)
            return true;
        int raw = 0;
        if (::waitpid(pid_, &raw, WNOHANG) != pid_)
            return false;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1 - WTERMSIG(raw);
        return true;
    }
    void readErr()
    {
        char buffer[512];
        ssize_t n;
        while ((n = ::read(err_, buffer, sizeof buffer)) > 0)
            err_text_.append(buffer, static_cast<std::size_t>(n));
    }

    std::string folder_;
    pid_t pid_ = 0;
    int err_ = -1;
    std::string err_text_;
    std::optional<int> status_;
    Clock::time_point started_;
};

class SignalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fixture_ = new test::TempDir;
        pak_ = fixture_->file("large.pak");
        test::writeFile(pak_, largePak(kRooms));
        // One whole run gives the size the plain world's file grows to, so the
        // moments below fall inside the writing on any machine. (A compressed
        // world's file stays empty until the text is deflated at the end.)
        const std::string world = fixture_->file("p.wrl");
        const test::ToolRun run = test::runTool(
            {kCli, "-y", "--quiet", "--no-optimize-faces", "--no-background", "--no-compress", "-o", world, pak_},
            "", false);
        finalSize_ = run.status == 0 ? static_cast<std::intmax_t>(std::filesystem::file_size(world)) : 0;
    }
    static void TearDownTestSuite() { delete fixture_; }

    SignalTest()
    {
        std::filesystem::create_directory(out());
        test::writeFile(world(), kEarlier);
        ::chmod(world().c_str(), kEarlierMode);
    }
    void SetUp() override
    {
        ASSERT_GT(finalSize_, 64 << 10) << "the large map did not convert";
    }

    std::string out() const { return dir.file("out"); }
    std::string world() const { return out() + "/large.wrl"; }
    std::vector<std::string> args(bool compress) const
    {
        // Textures on without a palette: the question before the map loads.
        return {"-y", "--no-optimize-faces", "--no-background", compress ? "--compress" : "--no-compress",
                "-o", world(), pak_};
    }

    // The moments a signal is sent, with the output kind: before the map is
    // loaded (size -1), then as the world's file grows past a part of its
    // final size; compressed, as soon as its file is made (the text is being
    // generated then).
    struct Moment {
        bool compress;
        std::intmax_t size;
    };
    static std::vector<Moment> moments()
    {
        return {{false, -1}, {false, 0}, {false, finalSize_ / 4}, {false, finalSize_ * 3 / 5}, {true, 0}};
    }

    // The earlier world is there byte for byte with its mode, and alone.
    void expectEarlierWorldAlone(const std::string& what) const
    {
        EXPECT_TRUE(test::readFile(world()) == kEarlier) << what << ": the earlier world was replaced";
        struct stat info;
        ASSERT_EQ(::stat(world().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, kEarlierMode) << what;
        EXPECT_EQ(test::folderEntries(out()), std::vector<std::string>{"large.wrl"}) << what;
    }

    static constexpr const char* kEarlier = "#VRML V2.0 utf8\r\n# the earlier world\r\n";
    static constexpr ::mode_t kEarlierMode = 0640;
    static inline test::TempDir* fixture_ = nullptr;
    static inline std::string pak_;
    static inline std::intmax_t finalSize_ = 0;
    test::TempDir dir;
};

TEST_F(SignalTest, CancelSignalsAtAnyMomentKeepTheEarlierWorld)
{
    int interrupted = 0;
    for (const int number : {SIGTERM, SIGHUP, SIGINT})
        for (const auto& [compress, size] : moments()) {
            const std::string what = std::string(strsignal(number)) + (compress ? " compressed" : " plain")
                                     + " at " + std::to_string(size);
            Conversion run(args(compress), out());
            const bool reached = run.waitUntil([&] {
                return run.errContains("(--yes)\n") && (size < 0 || run.stagedSize() >= size);
            });
            if (reached)
                run.signal(number);
            const int status = run.finish();
            if (!reached && status == 0)
                continue; // the run ended before that moment: nothing to stop
            ASSERT_EQ(status, 128 + number) << what << ": " << run.err();
            EXPECT_TRUE(run.errContains("interrupted")) << run.err();
            expectEarlierWorldAlone(what);
            ++interrupted;
        }
    // Most moments come before the end of the run, even on a slow machine.
    EXPECT_GE(interrupted, 9);
}

TEST_F(SignalTest, KilledRunLeavesNoFileWhereUnnamedFilesWork)
{
    if (!unnamedFilesWork(out()))
        GTEST_SKIP() << "the file system makes no unnamed files";
    int killed = 0;
    for (const auto& [compress, size] : moments()) {
        Conversion run(args(compress), out());
        const bool reached = run.waitUntil([&] { return size < 0 ? run.errContains("(--yes)\n") : run.stagedSize() >= size; });
        if (reached)
            run.signal(SIGKILL);
        const int status = run.finish();
        if (!reached && status == 0)
            continue;
        ASSERT_EQ(status, -1 - SIGKILL) << run.err();
        expectEarlierWorldAlone("killed at " + std::to_string(size));
        ++killed;
    }
    EXPECT_GE(killed, 3);
}

// Three signals stop the program at once; a second conversion to the same
// target goes on and puts its world in place.
TEST_F(SignalTest, ForcedStopLeavesTheOtherConversionAlone)
{
    Conversion other(args(false), out());
    Conversion stopped(args(false), out());
    ASSERT_TRUE(stopped.waitUntil([&] { return stopped.stagedSize() >= finalSize_ / 4; })) << stopped.err();
    // Three different signals, so none merges with another still pending;
    // the one handled first names the status.
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        stopped.signal(number);
    // The stopped run's own status first: a run that failed early fails here.
    const int status = stopped.finish();
    ASSERT_TRUE(status == 128 + SIGINT || status == 128 + SIGTERM || status == 128 + SIGHUP)
        << status << ": " << stopped.err();
    ASSERT_EQ(other.finish(), 0) << other.err();
    const std::string text = test::readFile(world());
    EXPECT_EQ(text.rfind("#VRML V2.0 utf8\r\n", 0), 0u);
    EXPECT_NE(text.find("# Facesets total: "), std::string::npos) << "the other world is complete";
    struct stat info;
    ASSERT_EQ(::stat(world().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, kEarlierMode);
    EXPECT_EQ(test::folderEntries(out()), std::vector<std::string>{"large.wrl"});
}

// --html: a signal at any moment, from the question before the map loads to
// the last X_ITE file copied, never ends with status 0 unless the page and
// every X_ITE file are there; an interrupted run whose world was written says
// on standard error what it did not write.
TEST_F(SignalTest, InterruptedHtmlRunsNeverSucceedWithoutTheirPage)
{
    // X_ITE files of the same layout, many of them, so that copying them
    // takes a while too.
    const std::string browser = dir.file("x_ite_source");
    constexpr int kBrowserFiles = 240;
    std::filesystem::create_directories(browser + "/assets");
    test::writeFile(browser + "/x_ite.min.js", "// the browser\n");
    for (int i = 0; i < kBrowserFiles - 1; ++i)
        test::writeFile(browser + "/assets/part" + std::to_string(i) + ".js", std::string(16 << 10, 'x'));
    ::setenv("BRUSHLIGHT_X_ITE_DIR", browser.c_str(), 1);
    struct Unset {
        ~Unset() { ::unsetenv("BRUSHLIGHT_X_ITE_DIR"); }
    } unset;

    const std::string page = out() + "/large.html";
    auto countFiles = [&] {
        std::error_code error;
        std::size_t n = 0;
        for (auto it = std::filesystem::recursive_directory_iterator(out() + "/x_ite", error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            n += it->is_regular_file(error) ? 1 : 0;
        return n;
    };
    auto worldInPlace = [&] {
        struct stat info;
        return ::stat(world().c_str(), &info) == 0
            && info.st_size != static_cast<off_t>(std::char_traits<char>::length(kEarlier));
    };
    // The moments: the question, the world's file growing, the world in its
    // place, and the X_ITE files being copied (a few, half, all but one).
    enum class At { question, staged, world, browserFiles };
    struct Moment {
        At at;
        std::intmax_t amount;
    };
    const Moment moments[] = {{At::question, 0},          {At::staged, 0},
                              {At::staged, finalSize_ / 2}, {At::world, 0},
                              {At::browserFiles, 1},      {At::browserFiles, kBrowserFiles / 4},
                              {At::browserFiles, kBrowserFiles / 2}, {At::browserFiles, kBrowserFiles * 3 / 4},
                              {At::browserFiles, kBrowserFiles - 1}};
    int interrupted = 0, afterTheWorld = 0;
    int signalIndex = 0;
    for (const Moment& moment : moments) {
        const int number = signalIndex++ % 2 ? SIGTERM : SIGINT;
        const std::string what = std::string(strsignal(number)) + " at moment " + std::to_string(int(moment.at)) + "/"
                                 + std::to_string(moment.amount);
        std::filesystem::remove_all(out() + "/x_ite");
        std::filesystem::remove(page);
        test::writeFile(world(), kEarlier);
        std::vector<std::string> arguments = args(false);
        arguments.insert(arguments.begin(), "--html");
        Conversion run(arguments, out());
        const bool reached = run.waitUntil([&] {
            switch (moment.at) {
            case At::question:
                return run.errContains("(--yes)\n");
            case At::staged:
                return run.stagedSize() >= moment.amount;
            case At::world:
                return worldInPlace();
            case At::browserFiles:
                return countFiles() >= static_cast<std::size_t>(moment.amount);
            }
            return false;
        });
        if (reached)
            run.signal(number);
        const int status = run.finish();
        const bool pageThere = test::pathExists(page);
        if (status == 0) {
            EXPECT_TRUE(pageThere) << what << ": status 0 without the page: " << run.err();
            EXPECT_EQ(countFiles(), static_cast<std::size_t>(kBrowserFiles)) << what;
            EXPECT_TRUE(worldInPlace()) << what;
            continue;
        }
        ASSERT_EQ(status, 128 + number) << what << ": " << run.err();
        EXPECT_TRUE(run.errContains("interrupted")) << what << ": " << run.err();
        ++interrupted;
        if (worldInPlace()) {
            ++afterTheWorld;
            EXPECT_FALSE(pageThere) << what << ": interrupted, yet the page was written";
            EXPECT_TRUE(run.errContains("its web page was not")) << what << ": " << run.err();
        } else {
            EXPECT_FALSE(pageThere) << what;
        }
    }
    // The moments before the world is in place interrupt the run on any machine.
    EXPECT_GE(interrupted, 3);
    std::printf("[ info ] %d of %zu --html runs interrupted, %d of them after the world\n", interrupted,
                std::size(moments), afterTheWorld);
}

} // namespace
} // namespace brushlight

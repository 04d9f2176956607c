#include "base/ErrorText.h"
#include "base/StagedFile.h"
#include "support/FileSizeLimit.h"
#include "support/FolderEntries.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <set>
#include <vector>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

using namespace brushlight;
using brushlight::test::TempDir;
using brushlight::test::folderEntries;
using brushlight::test::pathExists;
using brushlight::test::readFile;
using brushlight::test::writeFile;

namespace {

bool put(StagedFile& file, const std::string& bytes)
{
    return ::write(file.descriptor(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

} // namespace

// Both ways a file is staged: without a name (where the file system allows
// it) and named from the start.
class StagedFileModes : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { StagedFile::allowUnnamedFiles(GetParam()); }
    void TearDown() override { StagedFile::allowUnnamedFiles(true); }
    bool unnamed() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Staging, StagedFileModes, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

TEST_P(StagedFileModes, WritesBesideTheTargetAndCommitRenamesOverIt)
{
    TempDir dir;
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed);
        const std::string target = dir.file("sound.wav");
        if (existed)
            writeFile(target, "the earlier sound, longer than the new one");
        StagedFile file(target);
        ASSERT_TRUE(file.created());
        EXPECT_EQ(file.unnamed(), unnamed());
        const std::string temp = file.tempPath();
        if (unnamed()) {
            // Nothing in the folder that a crash could leave behind.
            EXPECT_EQ(temp, "");
            EXPECT_EQ(folderEntries(dir.path()).size(), existed ? 1u : 0u);
        } else {
            EXPECT_EQ(temp.substr(0, target.size() + 4), target + ".tmp");
            EXPECT_EQ(temp.size(), target.size() + 10);
            EXPECT_TRUE(isStagedFileName(target, temp.substr(dir.path().size() + 1)));
        }
        ASSERT_TRUE(put(file, "new"));
        // Nothing reaches the target before the commit.
        EXPECT_EQ(pathExists(target), existed);
        if (existed) {
            EXPECT_EQ(readFile(target), "the earlier sound, longer than the new one");
        }
        ASSERT_TRUE(file.sync());
        ASSERT_TRUE(file.commit());
        EXPECT_TRUE(file.committed());
        EXPECT_EQ(file.descriptor(), -1);
        EXPECT_EQ(readFile(target), "new");
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"sound.wav"});
    }
    // The committed file outlives its StagedFile.
    EXPECT_EQ(readFile(dir.file("sound.wav")), "new");
}

TEST_P(StagedFileModes, DestroyedWithoutCommitLeavesTheTargetUntouchedAndNoTempFile)
{
    TempDir dir;
    const std::string fresh = dir.file("fresh.gif");
    const std::string existing = dir.file("existing.gif");
    const std::string earlier("GIF89a\0\x01\x02 earlier", 17);
    writeFile(existing, earlier);
    for (const std::string& target : {fresh, existing}) {
        StagedFile file(target);
        ASSERT_TRUE(file.created());
        ASSERT_TRUE(put(file, std::string(10000, 'x')));
    }
    // Given to a writer that closed its descriptor already, then abandoned.
    {
        StagedFile file(existing);
        std::FILE* stream = ::fdopen(file.writerDescriptor(), "wb");
        ASSERT_TRUE(stream);
        EXPECT_GE(file.descriptor(), 0);
        std::fputs("half a file", stream);
        std::fclose(stream);
    }
    EXPECT_FALSE(pathExists(fresh));
    EXPECT_EQ(readFile(existing), earlier);
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"existing.gif"});

    // The writer's descriptor closed, the file is still committed whole.
    StagedFile file(fresh);
    std::FILE* stream = ::fdopen(file.writerDescriptor(), "wb");
    ASSERT_TRUE(stream);
    std::fputs("a whole file", stream);
    ASSERT_EQ(std::fclose(stream), 0);
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readFile(fresh), "a whole file");
}

// A replaced file's permission bits carry over (a private world stays
// private); a new file gets 0666 less the umask.
TEST_P(StagedFileModes, ReplacedFileKeepsItsPermissionBits)
{
    TempDir dir;
    const ::mode_t umask = ::umask(022);
    for (const ::mode_t mode : {0600, 0640, 0604, 0755}) {
        SCOPED_TRACE(mode);
        const std::string target = dir.file("world.wrl");
        writeFile(target, "earlier");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        StagedFile file(target);
        ASSERT_TRUE(put(file, "new"));
        ASSERT_TRUE(file.commit());
        struct stat info;
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
    StagedFile file(dir.file("new.wrl"));
    ASSERT_TRUE(put(file, "new"));
    ASSERT_TRUE(file.commit());
    struct stat info;
    ASSERT_EQ(::stat(dir.file("new.wrl").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    ::umask(umask);
}

TEST_P(StagedFileModes, NameWithoutRoomForTheSuffixGetsAShortTempName)
{
    TempDir dir;
    const std::string target = dir.file(std::string(251, 'w') + ".wav"); // 255 characters
    StagedFile file(target);
    ASSERT_TRUE(file.created());
    if (!unnamed()) {
        EXPECT_EQ(file.tempPath().substr(0, dir.path().size() + 5), dir.path() + "/.tmp");
    }
    ASSERT_TRUE(put(file, "long"));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readFile(target), "long");
    EXPECT_EQ(folderEntries(dir.path()).size(), 1u);
}

namespace {

// A forced stop removes the process's own named temporary files and leaves a
// file of the same form that another conversion is writing. stop runs in a
// child process that has staged a named file (own) over an earlier world; its
// result (0 when what it checks after the stop held) is the child's status.
void expectStopRemovesOnlyItsOwnFiles(const std::function<int(const TempDir&, StagedFile& own)>& stop)
{
    TempDir dir;
    const std::string target = dir.file("large.wrl");
    const std::string others = target + ".tmpOTHER1";
    writeFile(others, "another run's world");
    writeFile(target, "earlier world");
    EXPECT_EXIT(
        {
            StagedFile::allowUnnamedFiles(false);
            StagedFile own(target);
            if (!own.created() || !put(own, "half") || own.tempPath().empty())
                ::_exit(2);
            ::_exit(stop(dir, own));
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"large.wrl", "large.wrl.tmpOTHER1"}));
    EXPECT_EQ(readFile(target), "earlier world");
    EXPECT_EQ(readFile(others), "another run's world");
}

} // namespace

TEST(StagedFileDeathTest, ForcedStopRemovesOnlyItsOwnFiles)
{
    expectStopRemovesOnlyItsOwnFiles([](const TempDir& dir, StagedFile& own) {
        removeStagedFiles();
        // Nothing can be made or committed after it.
        StagedFile late(dir.file("late.wrl"));
        return !late.created() && !own.commit() ? 0 : 3;
    });
}

namespace {

// The same stop from a signal handler. The list of named files stays held
// once the stop has taken it, so a second try (like one while a thread
// renames a file) gets nothing and leaves the files as they are.
volatile sig_atomic_t handlerTries = 0;

void stopFromHandler(int)
{
    const bool first = removeStagedFilesFromHandler();
    const bool second = removeStagedFilesFromHandler();
    handlerTries = first && !second ? 1 : 2;
}

} // namespace

TEST(StagedFileDeathTest, ForcedStopFromAHandlerRemovesOnlyItsOwnFilesAndHoldsTheList)
{
    expectStopRemovesOnlyItsOwnFiles([](const TempDir&, StagedFile&) {
        std::signal(SIGUSR1, stopFromHandler);
        std::raise(SIGUSR1);
        return handlerTries == 1 ? 0 : 3;
    });
}

TEST(StagedFile, FailedWriteOrRenameLeavesAnExistingTargetByteIdentical)
{
    TempDir dir;
    const std::string target = dir.file("sky.jpg");
    const std::string earlier(3000, 'e');
    writeFile(target, earlier);
    {
        // The disk fills up part way.
        StagedFile file(target);
        ASSERT_TRUE(file.created());
        test::FileSizeLimit limit(1000);
        EXPECT_FALSE(put(file, std::string(5000, 'n')));
    }
    EXPECT_EQ(readFile(target), earlier);

    // A folder that comes into the target's place meanwhile cannot be
    // replaced: the commit fails and takes its temporary file away.
    const std::string folder = dir.file("folder");
    StagedFile file(folder);
    ASSERT_TRUE(file.created());
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    writeFile(folder + "/inside", "kept");
    ASSERT_TRUE(put(file, "new"));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.error(), EISDIR);
    EXPECT_FALSE(file.committed());
    EXPECT_EQ(readFile(folder + "/inside"), "kept");
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"folder", "sky.jpg"}));
}

TEST(StagedFile, LinkInTheTargetsPlaceIsReplacedNotWrittenThrough)
{
    TempDir dir;
    const std::string pointee = dir.file("pointee.wav");
    const std::string link = dir.file("link.wav");
    writeFile(pointee, "somebody else's file");
    ASSERT_EQ(::symlink(pointee.c_str(), link.c_str()), 0);
    StagedFile file(link);
    ASSERT_TRUE(put(file, "new"));
    ASSERT_TRUE(file.commit());
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(link), "new");
    EXPECT_EQ(readFile(pointee), "somebody else's file");
}

TEST(StagedFile, MissingFolderIsReportedWithoutThrowing)
{
    TempDir dir;
    StagedFile file(dir.file("missing/sound.wav"));
    EXPECT_FALSE(file.created());
    EXPECT_EQ(file.error(), ENOENT);
    EXPECT_EQ(file.descriptor(), -1);
    EXPECT_FALSE(file.commit());
    EXPECT_FALSE(pathExists(dir.file("missing")));
}

namespace {

// A character device to write into: as root a null device made in dir (so a
// fault replaces nothing of the machine's), else /dev/null itself (which a
// user cannot replace, but can open and write).
std::string characterDevice(const TempDir& dir)
{
    if (::geteuid() != 0)
        return "/dev/null";
    const std::string path = dir.file("null");
    return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0 ? path : "/dev/null";
}

void makeSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);
}

mode_t kindAt(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

} // namespace

// What stands at the target decides: a character device or FIFO is written
// into where the caller allows it (the world) and refused otherwise (a file
// the input names); a folder, socket or block device is always refused. Never
// is anything but a regular file replaced.
TEST(StagedFile, DevicesAreWrittenIntoNeverReplacedAndOtherKindsRefused)
{
    TempDir dir;
    const std::string device = characterDevice(dir);
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string readerless = dir.file("readerless");
    ASSERT_EQ(::mkfifo(readerless.c_str(), 0600), 0);
    const std::string folder = dir.file("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string socket = dir.file("socket");
    makeSocket(socket);
    // Any block device of the machine is only looked at, never opened.
    std::string block;
    for (const char* candidate : {"/dev/loop0", "/dev/sda", "/dev/vda", "/dev/nvme0n1"})
        if (kindAt(candidate) == S_IFBLK) {
            block = candidate;
            break;
        }

    using Targets = StagedFile::Targets;
    struct Case {
        std::string target;
        Targets targets;
        int error; // 0: written into
    };
    std::vector<Case> cases = {
        {device, Targets::regularFileOrDevice, 0},
        {fifo, Targets::regularFileOrDevice, 0},
        {readerless, Targets::regularFileOrDevice, kTargetFifoHasNoReader},
        {device, Targets::regularFile, kTargetIsNotRegular},
        {fifo, Targets::regularFile, kTargetIsNotRegular},
        {folder, Targets::regularFileOrDevice, EISDIR},
        {folder, Targets::regularFile, EISDIR},
        {socket, Targets::regularFileOrDevice, kTargetIsSocket},
        {socket, Targets::regularFile, kTargetIsSocket},
    };
    if (!block.empty())
        cases.push_back({block, Targets::regularFileOrDevice, kTargetIsBlockDevice});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + (c.targets == Targets::regularFile ? " (regular only)" : ""));
        const mode_t kind = kindAt(c.target);
        std::string received;
        int readFd = -1;
        if (c.target == fifo) {
            readFd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(readFd, 0);
        }
        {
            StagedFile file(c.target, c.targets);
            EXPECT_EQ(file.created(), c.error == 0);
            EXPECT_EQ(file.error(), c.error) << systemErrorText(file.error());
            EXPECT_EQ(file.direct(), c.error == 0);
            if (c.error == 0) {
                ASSERT_TRUE(put(file, "world text"));
                EXPECT_TRUE(file.commit());
            } else {
                EXPECT_FALSE(file.commit());
            }
        }
        if (readFd >= 0) {
            char buffer[64];
            const ssize_t n = ::read(readFd, buffer, sizeof buffer);
            received.assign(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
            ::close(readFd);
            EXPECT_EQ(received, c.error == 0 ? "world text" : "");
        }
        EXPECT_EQ(kindAt(c.target), kind) << "the target was replaced";
    }
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{});
    // Nothing staged was left beside any of them.
    for (const std::string& entry : folderEntries(dir.path()))
        EXPECT_FALSE(isStagedFileName(entry)) << entry;
}

TEST(StagedFile, StagedNamesHaveOneExactForm)
{
    for (const char* name : {"base1.wrl.tmpAbc123", "wall.gif.tmpzzzzzz", ".tmp000000", "x.tmpABCDEF"})
        EXPECT_TRUE(isStagedFileName(name)) << name;
    for (const char* name : {"base1.wrl.tmpAbc12", "base1.wrl.tmpAbc1234", "base1.wrl.tmpAb_123", "base1.wrl.tmpAb.123",
                             "base1.wrl.TMPAbc123", "base1.wrl.tmp", "base1.wrlAbc123", "base1.wrl.tmpAbc123~",
                             "base1.wrl.tmp-Abc12", "tmpAbc123"})
        EXPECT_FALSE(isStagedFileName(name)) << name;
}

// A staged file whose process was killed holds no lock and is removed; one a
// live StagedFile holds (named from the start, or given its name for the
// commit), files of other forms, other kinds and links are left alone.
TEST(StagedFile, StaleStagedFilesAreRemovedAndLiveOnesLeftAlone)
{
    TempDir dir;
    const std::string stale = dir.file("base1.wrl.tmpK1lled");
    const std::string staleGif = dir.file("wall.gif.tmpabcdef");
    writeFile(stale, "half a world");
    writeFile(staleGif, "half a texture");
    const std::vector<std::string> others = {"base1.wrl.tmpK1lle", "base1.wrl.tmpK1lled7", "notes.txt.tmp_bcdef",
                                             "base1.wrl.TMPabcdef", "base1.wrl"};
    for (const std::string& name : others)
        writeFile(dir.file(name), "another program's");
    ASSERT_EQ(::mkdir(dir.file("folder.tmpAAAAAA").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(stale.c_str(), dir.file("link.tmpBBBBBB").c_str()), 0);

    StagedFile::allowUnnamedFiles(false);
    StagedFile live(dir.file("live.wrl"));
    StagedFile::allowUnnamedFiles(true);
    ASSERT_TRUE(live.created());
    ASSERT_FALSE(live.tempPath().empty());
    // A staged file another process holds: a child keeps its lock until told.
    const std::string held = dir.file("held.wav.tmpHHHHHH");
    writeFile(held, "another run's sound");
    int toChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    int fromChild[2];
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(held.c_str(), O_RDONLY);
        ::flock(fd, LOCK_EX);
        char c = 'l';
        (void)!::write(fromChild[1], &c, 1);
        (void)!::read(toChild[0], &c, 1);
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(fromChild[0], &c, 1), 1);

    const std::vector<std::string> removed = removeStaleStagedFiles(dir.path());
    EXPECT_EQ(std::set<std::string>(removed.begin(), removed.end()), (std::set<std::string>{stale, staleGif}));
    EXPECT_FALSE(pathExists(stale));
    EXPECT_FALSE(pathExists(staleGif));
    for (const std::string& name : others)
        EXPECT_EQ(readFile(dir.file(name)), "another program's") << name;
    EXPECT_TRUE(pathExists(dir.file("folder.tmpAAAAAA")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.tmpBBBBBB")));
    EXPECT_EQ(readFile(held), "another run's sound");
    EXPECT_TRUE(pathExists(live.tempPath()));
    ASSERT_TRUE(put(live, "live"));
    EXPECT_TRUE(live.commit());
    EXPECT_EQ(readFile(dir.file("live.wrl")), "live");

    // Once the holder is gone, its file is stale too.
    ASSERT_EQ(::write(toChild[1], "x", 1), 1);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(removeStaleStagedFiles(dir.path()), std::vector<std::string>{held});
    ::close(toChild[0]);
    ::close(toChild[1]);
    ::close(fromChild[0]);
    ::close(fromChild[1]);
}

// A group's files stay out of their targets' places until it flushes (the
// old files stay as they were), then all take their places at once; one that
// cannot (a folder came into its target's place) is reported with its owner
// and the system's reason, leaves no file of its own behind, and does not
// hold up the others. A file made outside any group commits at once.
TEST_P(StagedFileModes, GroupPutsItsFilesInPlaceOnlyWhenItFlushes)
{
    TempDir dir;
    const std::string kept = dir.file("a.wrl"), fresh = dir.file("b.wrl"), refused = dir.file("c.wrl");
    writeFile(kept, "old a");
    StagedFileGroup group;
    {
        const StagedFileGroup::Scope scope(group, 7);
        for (const std::string& target : {kept, fresh}) {
            StagedFile file(target);
            ASSERT_TRUE(file.created());
            ASSERT_TRUE(put(file, "new " + target));
            ASSERT_TRUE(file.sync());
            ASSERT_TRUE(file.commit());
            EXPECT_TRUE(file.committed());
        }
        const StagedFileGroup::Scope inner(group, 9);
        StagedFile file(refused);
        ASSERT_TRUE(put(file, "never seen"));
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(readFile(kept), "old a");
    EXPECT_FALSE(pathExists(fresh));
    EXPECT_FALSE(pathExists(refused));

    StagedFile alone(dir.file("d.wrl")); // no group in effect here
    ASSERT_TRUE(put(alone, "at once"));
    ASSERT_TRUE(alone.commit());
    EXPECT_EQ(readFile(dir.file("d.wrl")), "at once");

    std::filesystem::create_directory(refused);
    const std::vector<StagedFileGroup::Failure> failures = group.flush();
    EXPECT_EQ(readFile(kept), "new " + kept);
    EXPECT_EQ(readFile(fresh), "new " + fresh);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].target, refused);
    EXPECT_EQ(failures[0].owner, 9);
    EXPECT_EQ(failures[0].error, EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(refused));
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"a.wrl", "b.wrl", "c.wrl", "d.wrl"}));
    EXPECT_TRUE(group.flush().empty()); // nothing left, nothing reported twice
}

namespace {

// How many descriptors of this process hold a file that was unlinked from
// path (the kernel names it "PATH (deleted)").
int heldUnlinked(const std::string& path)
{
    int held = 0;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        char link[4096];
        const ssize_t n = ::readlink(entry.path().c_str(), link, sizeof link - 1);
        if (n > 0 && std::string(link, static_cast<std::size_t>(n)) == path + " (deleted)")
            ++held;
    }
    return held;
}

// Waits up to ten seconds for the process to hold no file unlinked from path.
bool letGoOf(const std::string& path)
{
    for (int i = 0; i < 1000 && heldUnlinked(path) > 0; ++i)
        ::usleep(10000);
    return heldUnlinked(path) == 0;
}

} // namespace

// The file a commit replaces is let go on a thread of its own: its blocks
// are freed without holding up the commit, and no descriptor of the process
// keeps it afterwards, whether the file was committed alone or by a group.
// The held file is the old one to its last byte until then.
TEST_P(StagedFileModes, ReplacedFileIsLetGoAfterTheCommit)
{
    TempDir dir;
    const std::string alone = dir.file("alone.wrl"), grouped = dir.file("grouped.wrl");
    const std::string earlier(300000, 'o');
    for (const std::string& target : {alone, grouped})
        writeFile(target, earlier);
    {
        StagedFile file(alone);
        ASSERT_TRUE(put(file, "new alone"));
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(readFile(alone), "new alone");
    EXPECT_TRUE(letGoOf(alone));

    StagedFileGroup group;
    {
        const StagedFileGroup::Scope scope(group, 1);
        StagedFile file(grouped);
        ASSERT_TRUE(put(file, "new grouped"));
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(readFile(grouped), earlier);
    EXPECT_TRUE(group.flush().empty());
    EXPECT_EQ(readFile(grouped), "new grouped");
    EXPECT_TRUE(letGoOf(grouped));
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"alone.wrl", "grouped.wrl"}));
}

namespace {

// Whether any byte of fd's file below end still waits for its blocks
// (delayed allocation: not yet handed to the disk); nullopt when the file
// system cannot tell (no FIEMAP).
std::optional<bool> waitsForBlocks(int fd, off_t end)
{
    constexpr unsigned kExtents = 256;
    std::vector<unsigned char> buffer(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    map->fm_start = 0;
    map->fm_length = static_cast<__u64>(end);
    map->fm_extent_count = kExtents;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0)
        return std::nullopt;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
        if ((map->fm_extents[i].fe_flags & FIEMAP_EXTENT_DELALLOC) != 0
            && map->fm_extents[i].fe_logical < static_cast<__u64>(end))
            return true;
    return false;
}

} // namespace

// What write() gathers goes to the disk in whole chunks while the file is
// still written, and a sync that a group defers sends the rest at once: the
// blocks are then given (no longer delayed), long before the group's sync.
// The bytes are those written, however they were cut.
TEST_P(StagedFileModes, DiskWriteStartsWhileTheFileIsWritten)
{
    TempDir dir;
    {
        // Only where the file system delays allocation can this be seen.
        StagedFile probe(dir.file("probe"));
        ASSERT_TRUE(put(probe, std::string(20000, 'p')));
        const std::optional<bool> delayed = waitsForBlocks(probe.descriptor(), 20000);
        if (!delayed || !*delayed)
            GTEST_SKIP() << "the file system does not delay its blocks, or does not tell";
    }
    const off_t chunk = static_cast<off_t>(StagedFile::kWritebackChunk);
    std::string text;
    for (unsigned i = 0; text.size() < 2 * StagedFile::kWritebackChunk + 5000; ++i)
        text += std::to_string(i * 2654435761u) + (i % 7 == 0 ? "\n" : " ");
    StagedFileGroup group;
    {
        const StagedFileGroup::Scope scope(group, 1);
        StagedFile file(dir.file("world.x3dv"));
        ASSERT_TRUE(file.created());
        for (std::size_t at = 0; at < text.size(); at += 4093)
            ASSERT_TRUE(file.write(text.data() + at, std::min<std::size_t>(4093, text.size() - at)));
        EXPECT_EQ(waitsForBlocks(file.descriptor(), 2 * chunk), false) << "the whole chunks";
        ASSERT_TRUE(file.sync());
        EXPECT_EQ(waitsForBlocks(file.descriptor(), static_cast<off_t>(text.size())), false) << "after sync";
        ASSERT_TRUE(file.commit());

        // Written past write() (a writer given the descriptor) and committed
        // without a sync of its own: sent at the commit.
        StagedFile page(dir.file("page.png"));
        ASSERT_TRUE(put(page, text));
        ASSERT_TRUE(page.commit());
    }
    EXPECT_TRUE(group.flush().empty());
    EXPECT_EQ(readFile(dir.file("world.x3dv")), text);
    EXPECT_EQ(readFile(dir.file("page.png")), text);
}

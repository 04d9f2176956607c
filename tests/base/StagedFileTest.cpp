#include "base/StagedFile.h"
#include "support/FileSizeLimit.h"
#include "support/FolderEntries.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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

// A forced stop removes the process's own named temporary files and leaves a
// file of the same form that another conversion is writing.
TEST(StagedFileDeathTest, ForcedStopRemovesOnlyItsOwnFiles)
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
            if (!own.created() || !put(own, "half"))
                ::_exit(2);
            removeStagedFiles();
            // Nothing can be made or committed after it.
            StagedFile late(dir.file("late.wrl"));
            ::_exit(!late.created() && !own.commit() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"large.wrl", "large.wrl.tmpOTHER1"}));
    EXPECT_EQ(readFile(target), "earlier world");
    EXPECT_EQ(readFile(others), "another run's world");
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

    // A folder in the target's place cannot be replaced: the commit fails and
    // takes its temporary file away.
    const std::string folder = dir.file("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    writeFile(folder + "/inside", "kept");
    StagedFile file(folder);
    ASSERT_TRUE(file.created());
    ASSERT_TRUE(put(file, "new"));
    EXPECT_FALSE(file.commit());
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

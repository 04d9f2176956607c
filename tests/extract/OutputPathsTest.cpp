#include "extract/OutputPaths.h"

#include "job/ConversionJob.h"

#include "ExtractTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>

namespace brushlight {
namespace {

namespace fs = std::filesystem;
using test::lastEntry;

TEST(OutputPathTest, BuildsPathBesideTheWorldFile)
{
    struct Case {
        const char* name;
        const char* extension;
        const char* expected;
    };
    const Case cases[] = {
        {"e1u1/floor1_3", ".gif", "/out/e1u1/floor1_3.gif"},
        {"e1u1\\floor1_3", ".gif", "/out/e1u1/floor1_3.gif"},
        {"env/unit1_rt", ".jpg", "/out/env/unit1_rt.jpg"},
        {"world/amb.wav", ".wav", "/out/world/amb.wav"},      // a name with a dot keeps it
        {"a.b/c", ".gif", "/out/a.b/c"},                      // a dot anywhere counts
        {"x\\y/z", ".wav", "/out/x/y/z.wav"},
        {"..name/a..b", ".gif", "/out/..name/a..b"},          // ".." only inside a part is fine
    };
    ConversionJob job;
    job.outputFileName = "/out/base1.wrl";
    for (const Case& c : cases) {
        auto path = outputPath(job, c.name, c.extension);
        ASSERT_TRUE(path) << c.name;
        EXPECT_EQ(*path, c.expected) << c.name;
    }
    EXPECT_EQ(job.log.length(), 0);

    // Textures and sky faces are referred to by their name plus the extension,
    // dot or not, so their files are named the same way.
    EXPECT_EQ(*outputPath(job, "e1u1/floor.v2", ".gif", ExtensionRule::always), "/out/e1u1/floor.v2.gif");
    EXPECT_EQ(*outputPath(job, "env/sky.1rt", ".jpg", ExtensionRule::always), "/out/env/sky.1rt.jpg");

    job.outputFileName = "base1.wrl"; // a relative world file without folder
    EXPECT_EQ(*outputPath(job, "e1u1/floor1_3", ".gif"), "e1u1/floor1_3.gif");
}

// "#" and "?" cut a url short in some viewers even percent-encoded, so the
// file gets a name without them; every other name is kept byte for byte.
TEST(ResourceFileNameTest, WritesHashAndQuestionMarkAsTildeCodes)
{
    struct Case {
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {"tomf/#teleport", "tomf/~23teleport"},
        {"e1u1/wall?2.gif", "e1u1/wall~3F2.gif"},
        {"#a?b#", "~23a~3Fb~23"},
        {"e1u1\\floor1_3", "e1u1\\floor1_3"},
        {"100% sure/a b.wav", "100% sure/a b.wav"}, // left to the url's percent-encoding
        {"\x85gold~.gif", "\x85gold~.gif"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resourceFileName(c.name), c.file) << c.name;

    // The output path is made of the mapped name; the check and the error
    // entry stay on the name the map gave.
    ConversionJob job;
    job.outputFileName = "/out/base1.wrl";
    EXPECT_EQ(*outputPath(job, "tomf/#teleport", ".gif", ExtensionRule::always), "/out/tomf/~23teleport.gif");
    EXPECT_EQ(*outputPath(job, "world\\#hum", ".wav"), "/out/world/~23hum.wav");
    EXPECT_EQ(job.log.length(), 0);
    EXPECT_FALSE(outputPath(job, "../#x", ".gif"));
    EXPECT_EQ(lastEntry(job), "eIllegal resource name '../#x'.");
}

TEST(OutputPathTest, RefusesNamesThatLeaveTheOutputFolder)
{
    const char* unsafe[] = {"/etc/passwd", "\\etc\\passwd", "..", "../x", "..\\x", "a/../../x",
                            "a\\..\\..\\x", "a/..", "env/../../../tmp/x"};
    for (const char* name : unsafe) {
        ConversionJob job;
        job.outputFileName = "/out/base1.wrl";
        EXPECT_FALSE(isSafeResourceName(name)) << name;
        EXPECT_FALSE(outputPath(job, name, ".gif")) << name;
        EXPECT_EQ(job.log.errorCount(), 1);
        EXPECT_EQ(lastEntry(job), std::string("eIllegal resource name '") + name + "'.");
    }
    EXPECT_TRUE(isSafeResourceName("e1u1/floor1_3"));
    EXPECT_TRUE(isSafeResourceName("./a/.b/c..."));

    // A name that lands on the world file itself would overwrite it.
    for (const char* name : {"base1.wrl", "./base1.wrl", "sub/../base1.wrl"}) {
        ConversionJob job;
        job.outputFileName = "/out/base1.wrl";
        EXPECT_FALSE(outputPath(job, name, ".wav")) << name;
        EXPECT_EQ(lastEntry(job), std::string("eIllegal resource name '") + name + "'.");
    }
}

class OutputFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "brushlight-out-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        job.outputFileName = root + "/base1.wrl";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(root, fs::perms::owner_all, ignored);
        fs::remove_all(root, ignored);
    }

    std::string root;
    ConversionJob job;
};

TEST_F(OutputFolderTest, CreatesNestedFoldersOnceAndLogsEach)
{
    std::string path = *outputPath(job, "env/sky/unit1_rt", ".jpg");
    ASSERT_TRUE(prepareOutput(job, path));
    EXPECT_TRUE(fs::is_directory(root + "/env/sky"));
    auto entries = job.log.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, 'i');
    EXPECT_EQ(entries[0].text, "Created directory '" + root + "/env'.");
    EXPECT_EQ(entries[1].text, "Created directory '" + root + "/env/sky'.");

    // Later resources find the folders.
    ASSERT_TRUE(prepareOutput(job, *outputPath(job, "env/sky/unit1_lf", ".jpg")));
    EXPECT_EQ(job.log.entries().size(), 2u);

    // Empty and "." parts do not trip the creation.
    ASSERT_TRUE(prepareOutput(job, *outputPath(job, "new//./x", ".gif")));
    EXPECT_TRUE(fs::is_directory(root + "/new"));
    EXPECT_EQ(job.log.errorCount(), 0);
}

TEST_F(OutputFolderTest, FailedFolderLeavesTheDeepestFailedFolder)
{
    // A plain file where a folder is needed.
    std::ofstream(root + "/blocker") << "x";
    std::string path = root + "/blocker/sub/a.gif";
    EXPECT_FALSE(ensureFolders(job, path));
    EXPECT_EQ(path, root + "/blocker/sub");

    path = root + "/blocker/sub/a.gif";
    EXPECT_FALSE(prepareOutput(job, path));
    EXPECT_EQ(lastEntry(job), "eCan't create directory '" + root + "/blocker/sub' for storing resources.");
    EXPECT_EQ(job.log.errorCount(), 1);

    if (::geteuid() != 0) { // a read-only folder cannot take a new folder
        fs::create_directory(root + "/ro");
        fs::permissions(root + "/ro", fs::perms::owner_read | fs::perms::owner_exec);
        path = root + "/ro/a/b/c.gif";
        EXPECT_FALSE(ensureFolders(job, path));
        EXPECT_EQ(path, root + "/ro/a");
    }
}

TEST_F(OutputFolderTest, ExistingFileIsSkippedUnlessOverwriting)
{
    std::string path = root + "/floor.gif";
    std::ofstream(path) << "old";
    job.doOverwrite = 0;
    EXPECT_FALSE(prepareOutput(job, path));
    EXPECT_EQ(lastEntry(job), "wFile '" + path + "' already exist. Skipped.");

    job.doOverwrite = 1;
    EXPECT_TRUE(prepareOutput(job, path));
    EXPECT_EQ(job.log.warningCount(), 1);

    job.doOverwrite = 0;
    EXPECT_TRUE(prepareOutput(job, root + "/new.gif"));
    EXPECT_EQ(job.log.warningCount(), 1);
}

} // namespace
} // namespace brushlight

/*
 * Tests how the output file name follows the map chosen. defaultOutputName takes the base name
 * from the map, keeps the folder of the current output path, and stores the result in the job. It
 * also remembers the bare name in autoOutputName; on the next call a current name that differs
 * from it counts as typed by the user and is left alone.
 */
#include "job/DefaultOutputName.h"

#include "job/ConversionJob.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace brushlight {
namespace {

TEST(DefaultOutputNameTest, FollowsTheSelectedMapUntilTheUserTypesAName)
{
    ConversionJob job;
    job.inputFileName = "/games/baseq2/pak0.pak";
    defaultOutputName(job, "maps/base1.bsp", "/out/old.wrl"); // the saved path, at start
    EXPECT_EQ(job.outputFileName, "/out/base1.wrl");
    EXPECT_EQ(job.autoOutputName, "base1.wrl");

    defaultOutputName(job, "maps/base2.bsp", job.outputFileName);
    EXPECT_EQ(job.outputFileName, "/out/base2.wrl");

    defaultOutputName(job, "maps/base3.bsp", "/out/BASE2.WRL"); // same name in other case
    EXPECT_EQ(job.outputFileName, "/out/base3.wrl");

    // "mine.wrl" is not the remembered "base3.wrl", so the path stays and so does the remembered
    // name.
    defaultOutputName(job, "maps/base1.bsp", "/out/mine.wrl");
    EXPECT_EQ(job.outputFileName, "/out/mine.wrl");
    EXPECT_EQ(job.autoOutputName, "base3.wrl");
}

TEST(DefaultOutputNameTest, BaseNameRules)
{
    struct Case {
        const char* input;
        const char* member;
        const char* expected;
    };
    const Case cases[] = {
        {"/maps/q2dm1.bsp", "", "/out/q2dm1.wrl"},         // a .bsp input names itself
        {"/maps/q2dm1.x.bsp", "", "/out/q2dm1.x.wrl"},     // only the last extension changes
        {"/games/pak0.pak", "maps/test", "/out/test"},     // no dot: no extension
        {"/games/pak0.pak", "maps/sub/deep.bsp", "/out/deep.wrl"},
        {"", "", "/out/Untitled"},
    };
    for (const Case& c : cases) {
        // A fresh job per row: with a name remembered from the row before, "old.wrl" would count
        // as typed and be kept.
        ConversionJob job;
        job.inputFileName = c.input;
        defaultOutputName(job, c.member, "/out/old.wrl");
        EXPECT_EQ(job.outputFileName, c.expected) << c.input << " " << c.member;
    }
}

TEST(DefaultOutputNameTest, EmptyFieldUsesTheCurrentFolder)
{
    ConversionJob job;
    job.autoOutputName = "other.wrl"; // cleared with the empty field
    defaultOutputName(job, "maps/base1.bsp", "");
    std::string folder = std::filesystem::current_path().string();
    // The root folder already ends in a slash, and a second one would break the comparison.
    if (folder.back() != '/')
        folder += '/';
    EXPECT_EQ(job.outputFileName, folder + "base1.wrl");

    // Cleared so that the name expected next can come just from the argument.
    job.outputFileName.clear();
    defaultOutputName(job, "maps/base1.bsp", "plain.wrl"); // no folder: left alone
    EXPECT_EQ(job.outputFileName, "plain.wrl");
}

} // namespace
} // namespace brushlight

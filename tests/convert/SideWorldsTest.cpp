// The VRML world, the X3D world with its lightmap pages and the glTF file,
// written side by side: the same files every time, the log in the order the
// worlds used to be written in one after the other, and cancels and errors
// that stop the other threads cleanly. These tests also run under
// ThreadSanitizer (make tsan).

#include "convert/ConversionPreparation.h"
#include "convert/StandardStages.h"
#include "convert/TextureStage.h"
#include "job/ConversionJob.h"
#include "job/Pipeline.h"
#include "light/LightStage.h"
#include "support/SampleArchive.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace brushlight;

namespace {

// Every file of a folder (not its subfolders' files), by name.
std::map<std::string, std::string> filesIn(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = test::readFile(entry.path().string());
    return files;
}

// The place of the first entry containing text, or -1.
int entryIndex(const ConversionJob& job, const std::string& text)
{
    const std::vector<LogEntry> entries = job.log.entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].text.find(text) != std::string::npos)
            return static_cast<int>(i);
    return -1;
}

class SideWorldsTest : public ::testing::Test {
protected:
    // The sample prepared for a run with every world: VRML, X3D and glTF.
    void prepare(ConversionJob& job, const std::string& folder)
    {
        std::filesystem::create_directories(folder);
        test::setUpSampleJob(job, folder);
        job.doX3d = job.doGlb = 1;
        job.doSubmodels = job.doAnimation = job.doSounds = 1;
        ASSERT_TRUE(prepareConversion(job, ui, test::kSampleMapMember));
    }

    test::TempDir dir;
    test::ScriptedUserInterface ui;
};

TEST_F(SideWorldsTest, EveryRunWritesTheSameFilesAndLogsInWritingOrder)
{
    std::vector<std::map<std::string, std::string>> runs;
    for (const char* name : {"one", "two"}) {
        ConversionJob job;
        prepare(job, dir.file(name));
        runPipeline(job, standardStages(), ui);
        ASSERT_TRUE(job.succeeded) << job.log.bytes();
        EXPECT_EQ(job.log.errorCount(), 0) << job.log.bytes();
        EXPECT_EQ(job.log.warningCount(), 0) << job.log.bytes();
        const int vrml = entryIndex(job, "VRML file '");
        const int x3d = entryIndex(job, "X3D file '");
        const int pages = entryIndex(job, "lightmap pages written beside the X3D world");
        const int glb = entryIndex(job, "glTF file '");
        const int textures = entryIndex(job, "texture files");
        EXPECT_GE(vrml, 0);
        EXPECT_LT(vrml, x3d);
        EXPECT_LT(x3d, pages);
        EXPECT_LT(pages, glb);
        EXPECT_LT(glb, textures);
        // The glTF writer held the archives while it ran; the extraction read them after.
        EXPECT_TRUE(job.inputPack);
        EXPECT_EQ(job.log.entries()[static_cast<std::size_t>(textures)].text, "Extracted and saved 8 texture files.");
        runs.push_back(filesIn(std::string(dir.file(name)) + "/out"));
    }
    for (const char* file : {"sample.wrl", "sample.x3dv", "sample-light0.png", "sample.glb"})
        EXPECT_TRUE(runs[0].count(file)) << file;
    EXPECT_EQ(runs[0], runs[1]);
}

// Once the VRML world is written, the run's progress follows the worlds
// still being written, in writing order, to the end of the last.
TEST_F(SideWorldsTest, TheProgressFollowsTheWorldsStillBeingWritten)
{
    ConversionJob job;
    prepare(job, dir.path());
    readMapLight(job);
    packMapLight(job);
    resolveWorldTextures(job);
    writeWorldWithEntities(job);
    const ProgressSnapshot progress = job.progress();
    EXPECT_STREQ(progress.stageText, "Writing glTF file...");
    EXPECT_EQ(progress.stepsDone, progress.stepTotal);

    ConversionJob x3dOnly;
    prepare(x3dOnly, dir.file("x3d"));
    x3dOnly.doGlb = 0;
    readMapLight(x3dOnly);
    packMapLight(x3dOnly);
    resolveWorldTextures(x3dOnly);
    writeWorldWithEntities(x3dOnly);
    EXPECT_STREQ(x3dOnly.progress().stageText, "Writing X3D file...");
    EXPECT_GT(x3dOnly.progress().stepsDone, x3dOnly.progress().stepTotal / 2);
    EXPECT_LE(x3dOnly.progress().stepsDone, x3dOnly.progress().stepTotal);
}

TEST_F(SideWorldsTest, ACancelStopsEveryWorldAndLeavesNoFile)
{
    ConversionJob job;
    prepare(job, dir.path());
    readMapLight(job);
    packMapLight(job);
    resolveWorldTextures(job);
    const std::size_t entries = job.log.entries().size();
    job.cancelCount = 1;
    writeWorldWithEntities(job);
    EXPECT_TRUE(job.cutShort());
    EXPECT_EQ(job.log.entries().size(), entries) << job.log.bytes();
    EXPECT_TRUE(filesIn(dir.file("out")).empty());
    EXPECT_TRUE(job.inputPack); // handed back
}

// Each world's target taken by a folder: the error of the first world in
// writing order (VRML, X3D, glTF) ends the run, nothing staged is left, and
// the pages come only with their X3D world. A page's target taken: the X3D
// world still takes its place, whole, and the page's error ends the run.
TEST_F(SideWorldsTest, TheFirstFailingWorldInWritingOrderEndsTheRun)
{
    struct Case {
        const char* blocked;
        const char* reported;
    };
    for (const Case& c : {Case{"sample.wrl", "sample.wrl"}, Case{"sample.x3dv", "sample.x3dv"},
                          Case{"sample-light0.png", "Can't create file '"}, Case{"sample.glb", "sample.glb"}}) {
        SCOPED_TRACE(c.blocked);
        const std::string folder = dir.file(c.blocked);
        ConversionJob job;
        prepare(job, folder);
        std::filesystem::create_directory(folder + "/out/" + c.blocked);
        runPipeline(job, standardStages(), ui);
        EXPECT_FALSE(job.succeeded);
        ASSERT_GE(job.log.errorCount(), 1) << job.log.bytes();
        const std::vector<LogEntry> entries = job.log.entries();
        const auto error = std::find_if(entries.begin(), entries.end(), [](const LogEntry& e) { return e.type == 'e'; });
        EXPECT_NE(error->text.find(c.reported), std::string::npos) << error->text;
        EXPECT_EQ(job.log.errorCount(), 1) << job.log.bytes();
        const std::map<std::string, std::string> files = filesIn(folder + "/out");
        for (const auto& [name, bytes] : files)
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        const bool pageBlocked = std::string(c.blocked) == "sample-light0.png";
        if (pageBlocked) {
            EXPECT_NE(error->text.find("sample-light0.png"), std::string::npos) << error->text;
            EXPECT_TRUE(files.count("sample.x3dv") && files.at("sample.x3dv").rfind("#X3D V3.3 utf8", 0) == 0);
            EXPECT_TRUE(std::filesystem::is_directory(folder + "/out/sample-light0.png"));
        }
        if (std::string(c.blocked) != "sample.wrl") {
            EXPECT_TRUE(files.count("sample.wrl")); // the worlds before the failing one are whole
            if (!pageBlocked)
                EXPECT_EQ(files.count("sample.x3dv") != 0, files.count("sample-light0.png") != 0);
        }
        if (std::string(c.blocked) == "sample.glb") {
            EXPECT_TRUE(files.count("sample.x3dv") && files.count("sample-light0.png"));
        }
        EXPECT_TRUE(job.inputPack);
    }
}

} // namespace

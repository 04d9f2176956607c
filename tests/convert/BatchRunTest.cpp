// Batch runs: several maps converted side by side into one folder, sharing
// their resources without writing any file twice, a failing map alone, the
// questions asked once, cancellation. These tests also run under
// ThreadSanitizer (make tsan).

#include "convert/BatchRun.h"
#include "convert/StandardStages.h"
#include "job/ConversionJob.h"
#include "job/UserInterface.h"
#include "support/BspBuilder.h"
#include "support/FolderEntries.h"
#include "support/PakBuilder.h"
#include "support/SampleArchive.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

using namespace brushlight;
using brushlight::test::filesBelow;

namespace {

// Answers every question with one answer and counts the questions.
class FixedAnswers final : public UserInterface {
public:
    explicit FixedAnswers(MessageAnswer answer) : answer_(answer) {}
    MessageAnswer showMessage(const char*, MessageStyle style) override
    {
        if (style != MessageStyle::Question)
            return MessageAnswer::Ok;
        ++questions;
        return answer_;
    }
    std::atomic<int> questions{0};

private:
    MessageAnswer answer_;
};

// The sum of the counts in the log entries "Extracted and saved N <what> files.".
int extractedCount(const std::vector<BatchResult>& results, const std::string& what)
{
    const std::regex pattern("Extracted and saved ([0-9]+) " + what + " files\\.");
    int total = 0;
    for (const BatchResult& r : results)
        for (const LogEntry& entry : r.log.entries()) {
            std::smatch match;
            if (std::regex_match(entry.text, match, pattern))
                total += std::stoi(match[1]);
        }
    return total;
}

int entriesContaining(const std::vector<BatchResult>& results, const std::string& text)
{
    int count = 0;
    for (const BatchResult& r : results)
        for (const LogEntry& entry : r.log.entries())
            count += entry.text.find(text) != std::string::npos;
    return count;
}

class BatchRunTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string archive = dir.file("game.pak");
    std::string out = dir.file("out");

    // The sample archive with the sample map under four names (all using the
    // same textures, sky and sounds) and one map that is not a map at all.
    std::vector<BatchMap> writeArchive()
    {
        std::vector<test::PakMember> members = test::sampleArchiveMembers();
        const std::string map = test::buildSampleMap();
        for (const char* name : {"maps/b.bsp", "maps/c.bsp", "maps/d.bsp"})
            members.emplace_back(name, map);
        members.emplace_back("maps/broken.bsp", "IBSP\x26\0\0\0 not a map");
        test::writeFile(archive, test::buildPak(members));
        std::vector<BatchMap> maps;
        for (const char* name : {"maps/b.bsp", "maps/broken.bsp", "maps/c.bsp", "maps/d.bsp", test::kSampleMapMember})
            maps.push_back({archive, name});
        return maps;
    }

    std::vector<BatchResult> run(std::vector<BatchMap> maps, UserInterface& ui, int workers, bool overwrite = false,
                                 bool allWorlds = false)
    {
        BatchSettings settings;
        settings.outputFolder = out;
        settings.workers = workers;
        settings.stages = standardStages();
        settings.configure = [overwrite, allWorlds](ConversionJob& job) {
            job.doSounds = job.doStaticSnds = 1;
            job.doX3d = job.doGlb = allWorlds;
            job.doOverwrite = overwrite;
            job.loadedGamma = job.gamma;
        };
        BatchRun batch(std::move(maps), std::move(settings), ui);
        batch.start();
        batch.wait();
        EXPECT_TRUE(batch.finished());
        EXPECT_EQ(batch.mapsDone(), batch.mapCount());
        return batch.takeResults();
    }
};

TEST_F(BatchRunTest, SharedResourcesAreWrittenOnceAndAFailingMapFailsAlone)
{
    FixedAnswers ui(MessageAnswer::Yes);
    const std::vector<BatchResult> results = run(writeArchive(), ui, 4);

    ASSERT_EQ(results.size(), 5u);
    for (const BatchResult& r : results) {
        SCOPED_TRACE(r.map.member);
        if (r.map.member == "maps/broken.bsp") {
            EXPECT_EQ(r.outcome, BatchOutcome::Failed);
            EXPECT_GE(r.log.errorCount(), 1);
            EXPECT_FALSE(test::pathExists(r.outputFile));
            continue;
        }
        EXPECT_EQ(r.outcome, BatchOutcome::Succeeded);
        EXPECT_EQ(r.title, test::kSampleMapTitle);
        EXPECT_EQ(r.log.errorCount(), 0);
        EXPECT_EQ(r.log.warningCount(), 0);
        EXPECT_GT(r.world.faces, 0);
        EXPECT_EQ(r.world.fileSize, static_cast<std::int64_t>(std::filesystem::file_size(r.outputFile)));
    }
    EXPECT_EQ(results[0].outputFile, out + "/b.wrl");

    // Each texture, sky face and sound is written by exactly one of the maps,
    // and nothing staged is left.
    const std::map<std::string, std::string> files = filesBelow(out);
    int gifs = 0, jpegs = 0, sounds = 0;
    for (const auto& [name, bytes] : files) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        gifs += name.ends_with(".gif");
        jpegs += name.ends_with(".jpg");
        sounds += name.ends_with(".wav");
    }
    EXPECT_GT(gifs, 0);
    EXPECT_EQ(jpegs, 6);
    EXPECT_GT(sounds, 0);
    EXPECT_EQ(extractedCount(results, "texture"), gifs);
    EXPECT_EQ(extractedCount(results, "background"), jpegs);
    EXPECT_EQ(extractedCount(results, "sound"), sounds);
    EXPECT_EQ(files.size(), std::size_t(gifs + jpegs + sounds + 4));
}

// With the X3D world and the glTF file, each map's worlds are written side by
// side on threads of their own, and the batch's deferred commits cover them.
TEST_F(BatchRunTest, EveryMapsSideWorldsAreWrittenWhole)
{
    FixedAnswers ui(MessageAnswer::Yes);
    std::vector<BatchMap> maps = writeArchive();
    maps.erase(maps.begin() + 1); // the broken one
    const std::vector<BatchResult> results = run(maps, ui, 4, false, true);
    ASSERT_EQ(results.size(), 4u);
    for (const BatchResult& r : results) {
        SCOPED_TRACE(r.map.member);
        EXPECT_EQ(r.outcome, BatchOutcome::Succeeded);
        EXPECT_EQ(r.log.errorCount(), 0) << r.log.bytes();
    }
    const std::map<std::string, std::string> files = filesBelow(out);
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    for (const char* map : {"b", "c", "d", "sample"})
        for (const char* suffix : {".wrl", ".x3dv", "-light0.png", ".glb"}) {
            const std::string name = std::string(map) + suffix;
            EXPECT_TRUE(files.count(name)) << name;
        }
    // One map under four names: the same glTF file each time.
    EXPECT_EQ(files.at("b.glb"), files.at("sample.glb"));
    EXPECT_EQ(files.at("b-light0.png"), files.at("c-light0.png"));
}

TEST_F(BatchRunTest, ASecondRunLeavesExistingResourcesAloneAndSaysSoOncePerFile)
{
    FixedAnswers ui(MessageAnswer::Yes);
    run(writeArchive(), ui, 3);
    std::map<std::string, std::string> before = filesBelow(out);
    // Mark every resource: a rewrite would replace the mark.
    int resources = 0;
    for (auto& [name, bytes] : before)
        if (!name.ends_with(".wrl")) {
            bytes = "mark " + name;
            test::writeFile(out + "/" + name, bytes);
            ++resources;
        }

    const std::vector<BatchResult> results = run(writeArchive(), ui, 3);
    for (const auto& [name, bytes] : filesBelow(out)) {
        if (!name.ends_with(".wrl")) {
            EXPECT_EQ(bytes, before[name]) << name;
        }
    }
    EXPECT_EQ(entriesContaining(results, "already exist. Skipped."), resources);
    // Each world was asked about once, and overwritten.
    EXPECT_EQ(ui.questions.load(), 4);
    EXPECT_EQ(results[0].outcome, BatchOutcome::Succeeded);

    // With overwriting on, every resource is written again, once.
    const std::vector<BatchResult> again = run(writeArchive(), ui, 3, true);
    EXPECT_EQ(extractedCount(again, "texture") + extractedCount(again, "background") + extractedCount(again, "sound"),
              resources);
    EXPECT_EQ(entriesContaining(again, "already exist"), 0);
}

TEST_F(BatchRunTest, OneAnswerServesEveryMapAskingTheSameQuestion)
{
    // Maps on disk without a primary PACK file: every job asks whether to go
    // on without resources; the question is put once.
    std::vector<BatchMap> maps;
    for (const char* name : {"one.bsp", "two.bsp", "three.bsp"}) {
        test::writeFile(dir.file(name), test::buildSampleMap());
        maps.push_back({dir.file(name), {}});
    }
    FixedAnswers ui(MessageAnswer::Yes);
    const std::vector<BatchResult> results = run(maps, ui, 3);
    EXPECT_EQ(ui.questions.load(), 1);
    for (const BatchResult& r : results) {
        EXPECT_EQ(r.outcome, BatchOutcome::Succeeded) << r.map.name();
        EXPECT_TRUE(test::pathExists(r.outputFile));
    }
    EXPECT_EQ(results[2].map.name(), "three.bsp");

    // Answered No, no map is converted and each says why.
    FixedAnswers no(MessageAnswer::No);
    std::filesystem::remove_all(out);
    for (const BatchResult& r : run(maps, no, 2)) {
        EXPECT_EQ(r.outcome, BatchOutcome::Failed);
        EXPECT_EQ(r.log.errorCount(), 1);
    }
    EXPECT_EQ(no.questions.load(), 1);
    EXPECT_FALSE(test::pathExists(out + "/one.wrl"));
}

TEST_F(BatchRunTest, TwoMapsOfOneNameDoNotShareAWorld)
{
    std::vector<test::PakMember> members = test::sampleArchiveMembers();
    members.emplace_back("maps/dm/sample.bsp", test::buildSampleMap());
    test::writeFile(archive, test::buildPak(members));
    FixedAnswers ui(MessageAnswer::Yes);
    const std::vector<BatchResult> results = run({{archive, "maps/sample.bsp"}, {archive, "maps/dm/sample.bsp"}}, ui, 2);
    int succeeded = 0, refused = 0;
    for (const BatchResult& r : results) {
        succeeded += r.outcome == BatchOutcome::Succeeded;
        refused += r.outcome == BatchOutcome::Failed && r.log.errorCount() == 1;
    }
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(refused, 1);
}

TEST_F(BatchRunTest, ACancelledBatchStartsNoMap)
{
    FixedAnswers ui(MessageAnswer::Yes);
    BatchSettings settings;
    settings.outputFolder = out;
    settings.workers = 2;
    settings.stages = standardStages();
    BatchRun batch(writeArchive(), std::move(settings), ui);
    batch.cancelCount = 1;
    batch.start();
    batch.wait();
    for (const BatchResult& r : batch.results()) {
        EXPECT_EQ(r.outcome, BatchOutcome::NotStarted);
    }
    EXPECT_FALSE(test::pathExists(out));
}

// A cancel that comes after a map's last stage (here, as its page is written)
// stops nothing of that map: it is done, and only the maps after it are not
// started.
TEST_F(BatchRunTest, ACancelAfterAMapsLastStageLeavesItSucceeded)
{
    const std::vector<BatchMap> maps = writeArchive();
    FixedAnswers ui(MessageAnswer::Yes);
    BatchRun* running = nullptr;
    BatchSettings settings;
    settings.outputFolder = out;
    settings.workers = 1;
    settings.stages = standardStages();
    settings.afterSuccess = [&running](ConversionJob&) { running->cancelCount = 1; };
    BatchRun batch({maps[0], maps[2]}, std::move(settings), ui);
    running = &batch;
    batch.start();
    batch.wait();
    const std::vector<BatchResult>& results = batch.results();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].outcome, BatchOutcome::Succeeded);
    EXPECT_EQ(results[0].world.fileSize, static_cast<std::int64_t>(std::filesystem::file_size(results[0].outputFile)));
    EXPECT_EQ(results[1].outcome, BatchOutcome::NotStarted);
}

TEST_F(BatchRunTest, ACancelSeenByAJobStopsItsPipeline)
{
    // The run's count reaches every job through cancelled().
    std::atomic<std::int32_t> runCount{0};
    ConversionJob job;
    job.runCancelCount = &runCount;
    EXPECT_FALSE(job.cancelled());
    runCount = 1;
    EXPECT_TRUE(job.cancelled());
}

} // namespace

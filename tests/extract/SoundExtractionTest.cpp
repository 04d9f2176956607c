/*
 * Runs extractSounds on packs built from literal members and checks what it leaves behind: copied
 * files, log lines and progress counts. A test fills the pack with primaryPack, queues names with
 * addSound and only then calls extractSounds, all on the fixture's job. Expected log lines start
 * with a letter for their kind: i for news, w for a skipped file, e for a failure.
 */
#include "extract/SoundList.h"

#include "support/ImageBuilder.h"

#include "ExtractTestSupport.h"

namespace brushlight {
namespace {

using test::logLines;
using test::pathExists;
using test::readFile;
using test::writeFile;

class SoundExtractionTest : public test::ExtractTest {};

TEST_F(SoundExtractionTest, RealSoundsAreCopiedByteForByteUnderTheirNames)
{
    const auto assets = test::sharedAssets();
    if (assets.empty())
        GTEST_SKIP() << "no shared assets";
    const std::string bubbling = readFile((assets / "sound/Bubbling.wav").string());
    const std::string bird = readFile((assets / "sound/bird2.wav").string());
    // Pack members carry the "sound/" prefix, while queued names and output paths go without it.
    primaryPack({{"sound/world/Bubbling.wav", bubbling}, {"sound/world/bird2.wav", bird}});
    addSound(job, "world/Bubbling.wav");
    addSound(job, "world/bird2"); // no dot: looked up and written with ".wav"

    extractSounds(job);
    EXPECT_EQ(readFile(out("world/Bubbling.wav")), bubbling);
    EXPECT_EQ(readFile(out("world/bird2.wav")), bird);
    // Both sounds go into "world", so its creation is logged once.
    EXPECT_EQ(logLines(job), (std::vector<std::string>{"iCreated directory '" + out("world") + "'.",
                                                        "iExtracted and saved 2 sound files."}));
    const ProgressSnapshot progress = job.progress();
    EXPECT_STREQ(progress.stageText, "Extracting sounds...");
    EXPECT_EQ(progress.stepTotal, 2);
    EXPECT_EQ(progress.stepsDone, 2);
}

TEST_F(SoundExtractionTest, DuplicatesInAnyLetterCaseAreCopiedOnce)
{
    const std::string wav = test::buildWav({0, 1000, -1000, 0});
    primaryPack({{"sound/plats/pt1_strt.wav", wav}});
    // The first name queued is spelled as in the pack, and the copy is read back under that
    // spelling.
    addSound(job, "plats/pt1_strt.wav");
    addSound(job, "PLATS/PT1_STRT.WAV");
    addSound(job, "plats/pt1_strt.wav");

    extractSounds(job);
    EXPECT_EQ(job.sounds.size(), 1u);
    EXPECT_EQ(readFile(out("plats/pt1_strt.wav")), wav);
    EXPECT_EQ(logLines(job).back(), "iExtracted and saved 1 sound files.");
    EXPECT_EQ(job.progress().stepTotal, 1);
}

TEST_F(SoundExtractionTest, EachFailureIsLoggedAndTheStageGoesOn)
{
    const std::string wav = test::buildWav({1, 2, 3});
    primaryPack({{"sound/a/exists.wav", wav}, {"sound/b/blocked/x.wav", wav}, {"sound/c/good.wav", wav},
                 {"sound/d/other.ext", "not a wave"}});
    // With this folder already there, no "Created directory" line is expected for it.
    std::filesystem::create_directory(out("a"));
    writeFile(out("a/exists.wav"), "older");
    writeFile(out("b"), "a file where a folder should be");
    for (const char* name : {"c/good.wav", "missing/gone", "b/blocked/x.wav", "a/exists.wav", "d/other.ext"})
        addSound(job, name);

    extractSounds(job);
    // Entries come in name order, not in the order queued: a, b, c, d, then missing.
    EXPECT_EQ(logLines(job), (std::vector<std::string>{
                                 "wFile '" + out("a/exists.wav") + "' already exist. Skipped.",
                                 "eCan't create directory '" + out("b/blocked") + "' for storing resources.",
                                 "iCreated directory '" + out("c") + "'.",
                                 "iCreated directory '" + out("d") + "'.",
                                 "eCan't find sound file 'sound/missing/gone.wav'.",
                                 "iExtracted and saved 2 sound files.",
                             }));
    EXPECT_EQ(readFile(out("a/exists.wav")), "older");
    EXPECT_EQ(readFile(out("c/good.wav")), wav);
    EXPECT_EQ(readFile(out("d/other.ext")), "not a wave"); // another extension is kept as it is
    // Skipped and failed sounds count as steps too: 2 copied, 1 skipped and 2 failed make 5.
    EXPECT_EQ(job.progress().stepsDone, 5);
}

TEST_F(SoundExtractionTest, NothingRegisteredStartsNoStage)
{
    extractSounds(job);
    // A null stage text means no stage began, and the empty log that not even a count of 0 is
    // reported.
    EXPECT_EQ(job.progress().stageText, nullptr);
    EXPECT_EQ(job.log.length(), 0);
}

TEST_F(SoundExtractionTest, CancelFinishesTheCurrentSoundAndLogsTheCount)
{
    primaryPack({{"sound/a.wav", "A"}, {"sound/b.wav", "B"}});
    addSound(job, "b.wav");
    addSound(job, "a.wav");
    // Set before the run, yet a.wav, first by name though queued last, is still copied; the cancel
    // then keeps b.wav from being written.
    job.cancelCount = 1;

    extractSounds(job);
    EXPECT_EQ(readFile(out("a.wav")), "A");
    EXPECT_FALSE(pathExists(out("b.wav")));
    EXPECT_EQ(logLines(job), std::vector<std::string>{"iExtracted and saved 1 sound files."});
}

} // namespace
} // namespace brushlight

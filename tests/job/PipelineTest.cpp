/*
 * Runs the pipeline with fake stages that only note their names, to check which stages run, in
 * what order, and how a run ends after a cancel or an error. Recorder builds the stages and keeps
 * the names, RecordingUi keeps the messages, and the job carries the options in and the result
 * out. The stages point back to their Recorder, so it has to outlive the run.
 */
#include "job/ConversionJob.h"
#include "base/ErrorText.h"
#include "job/Pipeline.h"
#include "job/UserInterface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

using namespace brushlight;

namespace {

// Answers at once, so a run that reports an error goes on without a user. The pair owns its
// string, so the text can still be checked after the run.
struct RecordingUi : UserInterface {
    std::vector<std::pair<std::string, MessageStyle>> shown;
    MessageAnswer showMessage(const char* text, MessageStyle style) override
    {
        shown.emplace_back(messageText(text), style);
        return MessageAnswer::Ok;
    }
};

struct Recorder {
    std::vector<std::string> ran;
    // Whether the stage that presses Cancel checks for it right after (and so
    // stops there), or ends without looking, as when the press comes after
    // the stage's last check.
    bool cancelSeenByStage = false;
    // The resources the world needs (countResources).
    std::int32_t planned = 0;
    // Builds the fake stages; failAt and cancelAt name the stage that fails or presses Cancel, and
    // unknown picks an exception other than the one throwError raises.
    PipelineStages stages(const std::string& failAt = "", bool unknown = false, const std::string& cancelAt = "")
    {
        // The arguments are copied into each stage because the stages are called after stages()
        // has returned. The Recorder itself is held by pointer, so its fields are read when a
        // stage runs and may still be set after this call.
        auto make = [=, this](std::string name) {
            return [=, this](ConversionJob& job) {
                // Noted before the cancel and the failure, so a stage that stops early still
                // appears in `ran`.
                ran.push_back(name);
                if (name == cancelAt) {
                    job.cancelCount += 1;
                    // Asking job.cancelled() is itself part of the test: for a press in the last
                    // stage, this check is all that separates a run expected to succeed from one
                    // expected to be cut short.
                    if (cancelSeenByStage && job.cancelled())
                        return;
                }
                if (name == failAt) {
                    if (unknown)
                        throw std::runtime_error("boom");
                    throwError("Stage %s failed", name.c_str());
                }
            };
        };
        // Filled by position, so the order must match the members of PipelineStages. The last
        // three start empty, and a run with doTextures on still has to succeed without a texture
        // stage.
        PipelineStages stages{make("visibility"), make("optfaces"), make("world"), make("resources"), make("sounds"), {}, {}, {}};
        // Adds nothing to `ran`, so the expected stage lists don't mention the count.
        stages.countResources = [this](ConversionJob& job) { job.resourcesPlanned = planned; };
        return stages;
    }
};

void setAll(ConversionJob& job, std::uint8_t on)
{
    job.doVisibility = job.doOptfaces = job.doTextures = job.doBackground = job.doSounds = on;
}

} // namespace

TEST(Pipeline, RunsEveryStageInOrder)
{
    ConversionJob job;
    setAll(job, 1);
    Recorder r;
    RecordingUi ui;
    runPipeline(job, r.stages(), ui);
    EXPECT_EQ(r.ran, (std::vector<std::string>{"visibility", "optfaces", "world", "resources", "sounds"}));
    EXPECT_TRUE(job.succeeded);
    EXPECT_TRUE(ui.shown.empty());
}

TEST(Pipeline, TextureStageRunsRightBeforeTheWorldWithTexturesOn)
{
    // With textures off, doBackground is still on, so the resources stage stays in the expected
    // list and just the entry at index 2 goes.
    for (const std::uint8_t textures : {0, 1}) {
        ConversionJob job;
        setAll(job, 1);
        job.doTextures = textures;
        Recorder r;
        PipelineStages stages = r.stages();
        stages.textures = [&r](ConversionJob&) { r.ran.push_back("textures"); };
        RecordingUi ui;
        runPipeline(job, stages, ui);
        std::vector<std::string> expected{"visibility", "optfaces", "textures", "world", "resources", "sounds"};
        if (!textures)
            expected.erase(expected.begin() + 2);
        EXPECT_EQ(r.ran, expected) << int(textures);
    }
}

TEST(Pipeline, OptionsSelectStages)
{
    struct Case { const char* name; void (*set)(ConversionJob&); std::vector<std::string> ran; };
    // The world runs even with all five options off. Either doTextures or doBackground is enough
    // for the resources stage, while the sounds stage depends on doSounds.
    const Case cases[] = {
        {"all off", [](ConversionJob& j) { setAll(j, 0); }, {"world"}},
        {"background only", [](ConversionJob& j) { setAll(j, 0); j.doBackground = 1; }, {"world", "resources"}},
        {"textures and sounds", [](ConversionJob& j) { setAll(j, 0); j.doTextures = 1; j.doSounds = 1; }, {"world", "resources", "sounds"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionJob job;
        c.set(job);
        Recorder r;
        RecordingUi ui;
        runPipeline(job, r.stages(), ui);
        EXPECT_EQ(r.ran, c.ran);
        EXPECT_TRUE(job.succeeded);
    }
}

TEST(Pipeline, CancelledBeforeStartRunsNothing)
{
    ConversionJob job;
    job.cancelCount = 1;
    Recorder r;
    RecordingUi ui;
    runPipeline(job, r.stages(), ui);
    EXPECT_TRUE(r.ran.empty());
    EXPECT_FALSE(job.succeeded);
}

TEST(Pipeline, CancelDuringOptimisationSkipsTheWorld)
{
    ConversionJob job;
    setAll(job, 1);
    Recorder r;
    RecordingUi ui;
    // The optfaces stage presses Cancel without looking at it, so it is the pipeline's own check
    // before the world that stops the run. A cancel is not an error and shows no message.
    runPipeline(job, r.stages("", false, "optfaces"), ui);
    EXPECT_EQ(r.ran, (std::vector<std::string>{"visibility", "optfaces"}));
    EXPECT_FALSE(job.succeeded);
    EXPECT_TRUE(ui.shown.empty());
}

// A cancel counts only where a stage stops for it: one pressed after the last
// stage that runs has done its work leaves the run succeeded.
TEST(Pipeline, ACancelNoStageStopsForLeavesTheRunSucceeded)
{
    const std::vector<std::string> all{"visibility", "optfaces", "world", "resources", "sounds"};
    struct Case {
        const char* name;
        std::uint8_t optionsOn;
        const char* cancelAt;
        bool seenByStage;
        std::vector<std::string> ran;
        bool succeeded;
    };
    // The second and fourth rows press Cancel at the same point, in the world stage and unseen by
    // it. With the options off nothing follows and the run succeeds; with them on, the pipeline
    // stops before the resources and the run counts as cut short.
    const Case cases[] = {
        {"after the last stage", 1, "sounds", false, all, true},
        // The stages after the world are off: nothing is left to stop.
        {"after the world, the only stage", 0, "world", false, {"world"}, true},
        {"seen by the last stage", 1, "sounds", true, all, false},
        {"before the stages after the world", 1, "world", false, {"visibility", "optfaces", "world"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionJob job;
        setAll(job, c.optionsOn);
        Recorder r;
        r.cancelSeenByStage = c.seenByStage;
        RecordingUi ui;
        runPipeline(job, r.stages("", false, c.cancelAt), ui);
        EXPECT_EQ(r.ran, c.ran);
        EXPECT_EQ(job.succeeded, c.succeeded);
        EXPECT_EQ(job.cutShort(), !c.succeeded);
        EXPECT_TRUE(ui.shown.empty());
    }
}

TEST(Pipeline, ErrorsBecomeOneMessage)
{
    // An error raised by throwError reaches the user with its own text; a std::runtime_error is
    // replaced by a fixed message, so "boom" is not shown. In both cases the stages after the
    // world are skipped.
    for (bool unknown : {false, true}) {
        ConversionJob job;
        setAll(job, 1);
        Recorder r;
        RecordingUi ui;
        runPipeline(job, r.stages("world", unknown), ui);
        EXPECT_EQ(r.ran, (std::vector<std::string>{"visibility", "optfaces", "world"}));
        EXPECT_FALSE(job.succeeded);
        // Ends the test when nothing was shown, since shown[0] is read next.
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].first, unknown ? "Internal error or out of memory" : "Stage world failed");
        EXPECT_EQ(ui.shown[0].second, MessageStyle::Error);
        // The log counts the failure, so its summary does not say "0 error(s)".
        EXPECT_EQ(job.log.errorCount(), 1);
        ASSERT_EQ(job.log.entries().size(), 1u);
        EXPECT_EQ(job.log.entries()[0].text, ui.shown[0].first);
    }
}

TEST(Pipeline, WorkerThreadRunsAndClearsItsFlag)
{
    ConversionJob job;
    setAll(job, 0);
    Recorder r;
    RecordingUi ui;
    startWorker(job, r.stages(), ui);
    // The worker writes to the job and the recorder, which are locals here. Joining makes its
    // writes visible to the checks below and keeps both objects alive until it has finished.
    job.workerThread.join();
    EXPECT_FALSE(job.workerRunning());
    EXPECT_TRUE(job.succeeded);
    EXPECT_EQ(r.ran, (std::vector<std::string>{"world"}));
}

// A cancel after the world was written says how many of its resources are
// missing; one before the world, or once all were dealt with, says nothing.
TEST(Pipeline, ACancelAfterTheWorldTellsTheResourcesNotWritten)
{
    struct Case {
        const char* name;
        const char* cancelAt;
        std::int32_t handledBeforeCancel; // by the resources stage
        std::string warning;              // "" for none
    };
    const Case cases[] = {
        {"during the resources", "resources", 2,
         "The world was written; 5 of 7 resources were not (interrupted): run again with the same options to "
         "complete them."},
        {"at the start of the resources", "resources", 0, "The world was written; 7 of 7 resources were not"},
        {"while the world is written", "world", 0, ""},
        {"before the world", "optfaces", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionJob job;
        setAll(job, 1);
        Recorder r;
        r.cancelSeenByStage = true;
        r.planned = 7;
        PipelineStages stages = r.stages("", false, c.cancelAt);
        const Stage resources = stages.extractResources;
        stages.extractResources = [&, resources](ConversionJob& run) {
            // Counted before the wrapped stage presses Cancel: 2 handled of 7 planned leaves the 5
            // named in the first case.
            run.resourcesHandled += c.handledBeforeCancel;
            resources(run);
        };
        RecordingUi ui;
        runPipeline(job, stages, ui);
        EXPECT_FALSE(job.succeeded);
        // Joins the texts of all warnings, so an unexpected extra one also breaks the comparisons
        // below.
        std::string warnings;
        for (const LogEntry& entry : job.log.entries())
            if (entry.type == 'w')
                warnings += entry.text;
        if (c.warning.empty()) {
            EXPECT_EQ(warnings, "");
        } else {
            // rfind with position 0 tests for a prefix, which lets the second case give just the
            // start of its message.
            EXPECT_EQ(warnings.rfind(c.warning, 0), 0u) << warnings;
        }
        // The function must return exactly what the run logged, and an empty text where it logged
        // no warning.
        EXPECT_EQ(resourcesMissingText(job), warnings);
    }
}

#include "job/ConversionJob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace brushlight;

// The options are plain values: a copy made without a job (as a batch run
// makes one per map) describes the same conversion when put into a job.
TEST(ConversionJob, OptionsCopyIntoAJob)
{
    ConversionOptions options;
    EXPECT_EQ(options.doTextures, 1);
    EXPECT_EQ(options.doAnimation, 0);
    options.doAnimation = 1;
    options.scale = 0.1f;
    options.inputFileName = "maps/a.bsp";
    ConversionJob job;
    job.options() = options;
    EXPECT_EQ(job.doAnimation, 1);
    EXPECT_FLOAT_EQ(job.scale, 0.1f);
    EXPECT_EQ(job.inputFileName, "maps/a.bsp");
    EXPECT_EQ(job.doTextures, 1);
}

TEST(ConversionJob, NumericDefaults)
{
    ConversionJob job;
    EXPECT_EQ(job.clusters, 32);
    EXPECT_FLOAT_EQ(job.scale, 0.05f);
    EXPECT_FLOAT_EQ(job.gamma, 3.0f);
    EXPECT_EQ(job.cancelCount, 0);
    EXPECT_FALSE(job.succeeded);
    EXPECT_EQ(job.progress().stepTotal, 0);
    EXPECT_EQ(job.progress().stageText, nullptr);
}

TEST(ConversionJob, SetStageResetsStepsAndClampsTotal)
{
    ConversionJob job;
    job.setStage("First", 10);
    job.addSteps(4);
    EXPECT_EQ(job.progress().stepsDone, 4);
    job.setStage("Second", 0);
    ProgressSnapshot p = job.progress();
    EXPECT_STREQ(p.stageText, "Second");
    EXPECT_EQ(p.stepTotal, 1);
    EXPECT_EQ(p.stepsDone, 0);
}

#include "job/ConversionJob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace brushlight;

TEST(OptionTable, RowsInTableOrderWithDefaults)
{
    struct Row { const char* name; int control; const char* caption; int def; };
    const std::vector<Row> expected = {
        {"doTextures", 1001, "Extract &textures", 1},
        {"doBackground", 1002, "Extract &background", 1},
        {"doSounds", 1022, "Extract sou&nds", 0},
        {"doStaticSnds", 40001, "&Static Sounds", 0},
        {"doAnimSnds", 40002, "&Animated Sounds", 1},
        {"doModelSnds", 40003, "Sub&model Sounds", 1},
        {"doStereoSnd", 40004, "&Enable Stereo", 1},
        {"doCrossLevel", 40006, "Allow Crosslevel &Jumps", 0},
        {"doEffects", 40007, "Import &Effects", 0},
        {"doMessages", 40005, "Import Help &Messages", 1},
        {"doSubmodels", 1017, "Import sub&models", 0},
        {"doOverwrite", 1021, "Always over&write resources", 0},
        {"doAnimation", 1030, "Enable &animation", 0},
        {"doOptfaces", 1020, "&Optimize faces", 1},
        {"doVisibility", 1025, "Optimize &visibility", 0},
        {"doCompress", 1023, "Comp&ress output VRML file", 1},
    };
    auto table = optionTable();
    ASSERT_EQ(table.size(), expected.size());
    ConversionJob job;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(table[i].name, expected[i].name);
        EXPECT_EQ(table[i].controlId, expected[i].control);
        EXPECT_STREQ(table[i].caption, expected[i].caption);
        EXPECT_EQ(table[i].defaultValue, expected[i].def);
        EXPECT_EQ(job.*(table[i].flag), expected[i].def);
        EXPECT_EQ(findOption(expected[i].name), &table[i]);
    }
    EXPECT_EQ(findOption("doNothing"), nullptr);
}

TEST(OptionTable, FlagsLieInRecordOrder)
{
    // Record order 1..7, 11, 12, 13, 9, 10, 8, 14, 15, 16 of the table rows.
    const int recordOrder[] = {1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 9, 10, 8, 14, 15, 16};
    ConversionJob job;
    auto table = optionTable();
    const std::uint8_t* previous = nullptr;
    for (int row : recordOrder) {
        const std::uint8_t* flag = &(job.*(table[row - 1].flag));
        if (previous) {
            EXPECT_EQ(flag, previous + 1) << table[row - 1].name;
        }
        previous = flag;
    }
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

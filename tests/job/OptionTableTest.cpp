/*
 * Compares the option table with a written-out copy of its rows, and checks where the flags those
 * rows point to lie inside ConversionJob. Both tests go from a row through its pointer to member
 * into a freshly constructed job, so table and record are tested as a pair. Row order matters to
 * both: one test compares by index, the other picks rows by number.
 */
#include "job/OptionTable.h"

#include "job/ConversionJob.h"

#include <gtest/gtest.h>

#include <vector>

using namespace brushlight;

TEST(OptionTable, RowsInTableOrderWithDefaults)
{
    // `def` is expected in two places: the row's defaultValue and the value the flag has in a new
    // job.
    struct Row { const char* name; int control; const char* caption; const char* flag; int def; };
    const std::vector<Row> expected = {
        {"doTextures", 1001, "Extract &textures", "textures", 1},
        {"doBackground", 1002, "Extract &background", "background", 1},
        {"doSounds", 1022, "Extract sou&nds", "sounds", 0},
        {"doStaticSnds", 40001, "&Static Sounds", "static-sounds", 0},
        {"doAnimSnds", 40002, "&Animated Sounds", "anim-sounds", 1},
        {"doModelSnds", 40003, "Sub&model Sounds", "model-sounds", 1},
        {"doStereoSnd", 40004, "&Enable Stereo", "stereo", 1},
        {"doCrossLevel", 40006, "Allow Crosslevel &Jumps", "cross-level", 0},
        {"doEffects", 40007, "Import &Effects", "effects", 0},
        {"doMessages", 40005, "Import Help &Messages", "messages", 1},
        {"doSubmodels", 1017, "Import sub&models", "submodels", 0},
        {"doOverwrite", 1021, "Always over&write resources", "overwrite", 0},
        {"doAnimation", 1030, "Enable &animation", "animation", 0},
        {"doOptfaces", 1020, "&Optimize faces", "optimize-faces", 1},
        {"doVisibility", 1025, "Optimize &visibility", "visibility", 0},
        {"doCompress", 1023, "Comp&ress output VRML file", "compress", 1},
        {"doX3d", 1040, "Write an X3D world with the map's &light", "x3d", 0},
        {"doOverbright", 1041, "&Double the light (overbright)", "overbright", 0},
        {"doGlb", 1042, "Write a binary glTF &file (.glb)", "glb", 0},
        {"doGlbBaked", 1043, "Ba&ke the light into the glTF textures", "glb-baked", 0},
    };
    auto table = optionTable();
    // Stops the test on a size mismatch, as the loop below would index past the end of the shorter
    // table.
    ASSERT_EQ(table.size(), expected.size());
    ConversionJob job;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(table[i].name, expected[i].name);
        EXPECT_EQ(table[i].controlId, expected[i].control);
        EXPECT_STREQ(table[i].caption, expected[i].caption);
        EXPECT_STREQ(table[i].commandLineName, expected[i].flag);
        EXPECT_EQ(table[i].defaultValue, expected[i].def);
        EXPECT_EQ(job.*(table[i].flag), expected[i].def);
        // Compares addresses, not contents: the pointer found must lead to the very row that
        // optionTable() exposes.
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
        // Row numbers count from 1, hence the - 1: the entry 11 after 7 reads table[10],
        // doSubmodels, which must lie one byte after doStereoSnd.
        const std::uint8_t* flag = &(job.*(table[row - 1].flag));
        if (previous) {
            EXPECT_EQ(flag, previous + 1) << table[row - 1].name;
        }
        previous = flag;
    }
}

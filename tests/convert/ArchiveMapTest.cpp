/*
 * Checks that openArchiveMap returns a map for a good member of the job's archive, and that a
 * missing or malformed member gives one error message each and an empty result.
 */
#include "convert/ArchiveMap.h"

#include "input/PakArchive.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "support/BspBuilder.h"
#include "support/PakBuilder.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

namespace brushlight {
namespace {

TEST(ArchiveMapTest, OpenArchiveMapLoadsOrReports)
{
    test::BspBuilder bsp;
    bsp.entities(R"({"classname" "worldspawn" "sky" "unit1_"})");
    bsp.room({0, 0, 0}, {64, 64, 64}, "e1u1/floor");
    test::TempDir dir;
    ConversionJob job;
    job.inputFileName = dir.file("maps.pak");
    // The second member holds just the four bytes IBSP, so it is found in the archive but fails as
    // a map, while maps/none.bsp below is not in the archive at all.
    test::writeFile(job.inputFileName, test::buildPak({{"maps/a.bsp", bsp.build()}, {"maps/bad.bsp", "IBSP"}}));
    job.inputPack = std::make_unique<PakArchive>(job.inputFileName);
    test::ScriptedUserInterface ui;

    auto map = openArchiveMap(job, ui, "maps/a.bsp", kBspMaskGeometry);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->sourceName, "maps/a.bsp");
    EXPECT_TRUE(ui.shown.empty());

    EXPECT_FALSE(openArchiveMap(job, ui, "maps/none.bsp", kBspMaskGeometry));
    EXPECT_FALSE(openArchiveMap(job, ui, "maps/bad.bsp", kBspMaskGeometry));
    // Messages are kept in call order. The count is asserted first, because indexing a shorter
    // list would be undefined.
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[0].text, "Can't open file 'maps/none.bsp'");
    EXPECT_EQ(ui.shown[0].style, MessageStyle::Error);
    EXPECT_EQ(ui.shown[1].text, "File 'maps/bad.bsp' is not a valid BSP file");
    EXPECT_FALSE(job.map); // the caller stores the result
}

} // namespace
} // namespace brushlight

/*
 * Tests the steps around choosing a map and an output file. listMaps reads the maps out of an
 * archive and returns title and member pairs sorted by title, and selectedMapIndex finds the saved
 * map in such a list. outputOverSource then compares the job's output path with the files the
 * conversion reads and returns a reason for refusal, or an empty string when there is no clash.
 */
#include "job/MapList.h"

#include "base/ErrorText.h"
#include "input/PakArchive.h"
#include "job/ConversionJob.h"
#include "job/OutputOverSource.h"
#include "support/BspBuilder.h"
#include "support/PakBuilder.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace brushlight {
namespace {

using test::buildPak;
using test::writeFile;

// Builds a small map with one room around the given entity text. The title listed for it comes
// from the "message" value of its worldspawn entity.
std::string titledMap(const std::string& entities)
{
    test::BspBuilder bsp;
    bsp.entities(entities);
    bsp.room({0, 0, 0}, {128, 128, 128}, "e1u1/floor");
    return bsp.build();
}

class MapListTest : public ::testing::Test {
protected:
    // Replaces the previous archive, so a reference returned by an earlier call is no longer valid
    // after the next one.
    PakArchive& archive(const std::vector<test::PakMember>& members)
    {
        writeFile(dir.file("maps.pak"), buildPak(members));
        pack = std::make_unique<PakArchive>(dir.file("maps.pak"));
        return *pack;
    }

    // Declared before pack, so the archive object is destroyed before its folder.
    test::TempDir dir;
    std::unique_ptr<PakArchive> pack;
};

TEST_F(MapListTest, ListsTheMapMembersByTitleWithUntitledMapsNamedSo)
{
    const auto maps = listMaps(archive({
        {"maps/zeta.bsp", titledMap(R"({"classname" "worldspawn" "message" "outer Base"})")},
        {"pics/colormap.pcx", "not a map"},
        {"maps/alpha.bsp", titledMap(R"({"classname" "worldspawn"})")},
        {"maps/beta.bsp", titledMap(R"({"classname" "worldspawn" "message" "Jail"})")},
        {"maps/sub/deep.bsp", titledMap(R"({"classname" "worldspawn" "message" "Deep"})")},
    }));
    std::vector<std::pair<std::string, std::string>> listed;
    for (const MapListEntry& entry : maps)
        listed.emplace_back(entry.title, entry.member);
    // "<" sorts before letters; the letter case of a title does not count.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"<Untitled>", "maps/alpha.bsp"},
        {"Deep", "maps/sub/deep.bsp"},
        {"Jail", "maps/beta.bsp"},
        {"outer Base", "maps/zeta.bsp"},
    };
    EXPECT_EQ(listed, expected);
}

TEST_F(MapListTest, AnArchiveWithoutMapsIsRefused)
{
    // "maps.bsp" is a real map but does not lie under "maps/", so it does not count.
    PakArchive& pak = archive({{"pics/colormap.pcx", "x"}, {"maps.bsp", titledMap("{}")}});
    try {
        listMaps(pak);
        FAIL() << "no error";
    } catch (const ErrorText& error) {
        EXPECT_STREQ(error.what(), "There is no maps present");
    }
}

TEST_F(MapListTest, TheSavedMapIsSelectedByItsExactMemberName)
{
    const std::vector<MapListEntry> maps = {
        {"maps/a.bsp", "A"}, {"maps/b.bsp", "B"}, {"maps/c.bsp", "C"}};
    // An empty, unknown or differently cased name falls back to the first map, index 0. Unlike a
    // lookup in the archive, "maps/B.bsp" does not find "maps/b.bsp".
    const std::pair<const char*, std::size_t> cases[] = {
        {"maps/b.bsp", 1}, {"maps/c.bsp", 2}, {"", 0}, {"maps/B.bsp", 0}, {"maps/gone.bsp", 0}};
    for (const auto& [mru, index] : cases)
        EXPECT_EQ(selectedMapIndex(maps, mru), index) << mru;
}

TEST(OutputOverSourceTest, RefusesAnOutputThatNamesAFileTheConversionReads)
{
    test::TempDir dir;
    writeFile(dir.file("room.bsp"), "map");
    writeFile(dir.file("pak0.pak"), "pack");
    std::filesystem::create_symlink(dir.file("room.bsp"), dir.file("link.bsp"));

    ConversionJob job;
    job.inputFileName = dir.file("room.bsp");
    job.primaryPackName = dir.file("pak0.pak");
    // Files are compared, not path texts: a symbolic link and a path with "/./" still lead to the
    // same file. An output that does not exist yet cannot clash, even in a missing folder with the
    // input's file name.
    const std::pair<std::string, std::string> cases[] = {
        {dir.file("room.bsp"), "is the input file"},
        {dir.file("link.bsp"), "is the input file"},
        {dir.path() + "/./pak0.pak", "is the primary PACK file"},
        {dir.file("room.wrl"), ""},
        {dir.file("missing/room.bsp"), ""},
    };
    for (const auto& [output, reason] : cases) {
        job.outputFileName = output;
        const std::string refused = outputOverSource(job);
        if (reason.empty())
            EXPECT_EQ(refused, "") << output;
        else
            EXPECT_EQ(refused, "the output file '" + output + "' " + reason) << output;
    }
}

} // namespace
} // namespace brushlight

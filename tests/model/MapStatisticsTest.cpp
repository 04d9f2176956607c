// The statistics rows of the map information view.

#include "input/MemoryFile.h"
#include "model/MapModel.h"
#include "model/MapStatistics.h"
#include "support/BspBuilder.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace brushlight {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// The rows own their strings, so they outlive the file and the map, which end with this call.
Rows statisticsOf(const std::string& bsp, const std::string& name = "maps/test.bsp")
{
    MemoryFile file(name, bsp);
    MapModel map(file, kBspMaskGeometry);
    return mapStatistics(map);
}

TEST(MapStatisticsTest, CountsEntitiesByTheRulesOfEachRow)
{
    test::BspBuilder b;
    // Near misses stand beside the entities that count. A lightning is no light, a start with a
    // targetname is left out (one of two coop, two of three deathmatch), and monster and
    // monsters_x lack the monster_ beginning.
    b.entities(R"({"classname" "worldspawn" "message" "Outer Base"})"
               R"({"classname" "light"}{"classname" "light"}{"classname" "lightning"})"
               R"({"classname" "info_player_coop"}{"classname" "info_player_coop" "targetname" "from_base2"})"
               R"({"classname" "info_player_deathmatch"}{"classname" "info_player_deathmatch"})"
               R"({"classname" "info_player_deathmatch" "targetname" "x"})"
               R"({"classname" "monster_soldier"}{"classname" "monster"}{"classname" "monsters_x"})"
               R"({"classname" "item_health"}{"classname" "ammo_shells"}{"classname" "weapon_shotgun"})"
               R"({"classname" "misc_explobox"}{"classname" "items"}{"classname" "key_blue_key"})"
               R"({"classname" "target_secret"}{"classname" "target_secret"})");
    // Vertexes span 0 to 1023.6 along x.
    b.room({0, -8, 0}, {1023.6f, 56, 100.4f}, "e1u1/floor1_3");
    // The brush adds a model, 6 faces, 8 vertexes and a texture to the room's, and lies inside the
    // room, so the world size stays the room's.
    b.submodel({b.brush({0, 0, 0}, {16, 16, 16}, "e1u1/door1")});
    const Rows rows = statisticsOf(b.build());

    // Sizes are rounded to the nearest unit: 1023.6 gives 1024 and 100.4 gives 100, while y from
    // -8 to 56 gives 64.
    const Rows expected = {
        {"Title:", "Outer Base"},
        {"File name:", "maps/test.bsp"},
        {"Models:", "2"},
        {"Faces:", "12"},
        {"Vertexes:", "16"},
        {"Textures:", "2"},
        {"Light sources:", "2"},
        {"Coop. viewpoints:", "1"},
        {"Death. viewpoints:", "2"},
        {"Monsters:", "1"},
        {"Items:", "4"},
        {"Secret places:", "2"},
        {"World size:", "1024 x 64 x 100"},
    };
    // Comparing whole vectors checks the labels and the order of the rows as well as the values.
    EXPECT_EQ(rows, expected);
}

TEST(MapStatisticsTest, MapWithoutTitleOrEntitiesShowsEmptyTitleAndZeros)
{
    test::BspBuilder b;
    b.entities(R"({"classname" "worldspawn"})");
    b.polygon({{0, 0, 0}, {0, 64, 0}, {64, 64, 0}, {64, 0, 0}}, "e1u1/floor1_3");
    const Rows rows = statisticsOf(b.build(), "/home/user/maps/plain.bsp");
    // All rows are present even when their values are empty, and a failure here stops the test
    // before the indexing below.
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"Title:", ""}));
    EXPECT_EQ(rows[1].second, "/home/user/maps/plain.bsp");
    // Rows 6 to 11 are the entity counts, from light sources to secret places; worldspawn adds to
    // none of them.
    for (std::size_t i = 6; i <= 11; ++i)
        EXPECT_EQ(rows[i].second, "0") << rows[i].first;
    // The polygon lies flat in the plane z = 0, so its height is 0.
    EXPECT_EQ(rows[12].second, "64 x 64 x 0");
}

// Coordinates come from the file: an extent too large for an int, or one that
// is not a number, still gives a defined size.
TEST(MapStatisticsTest, WorldSizeOfHugeOrNanCoordinatesIsBounded)
{
    test::BspBuilder b;
    b.entities(R"({"classname" "worldspawn"})");
    b.polygon({{0, 0, 0}, {0, 64, 0}, {64, 0, 0}}, "e1u1/floor1_3");
    // The three vertexes replaced: x NaN in the first, y from -3e38 to 3e38.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The y extent of 6e38 exceeds even the largest float, and is capped at the largest int,
    // 2147483647. One NaN makes the x size 0, although the third vertex has x at 1e10.
    const float vertexes[9] = {nan, -3e38f, 0, 0, 3e38f, 0, 1e10f, 0, 0};
    // Nine floats are again three vertexes of three coordinates, so the vertex count stays as the
    // polygon made it.
    b.rawLump(2, std::string(reinterpret_cast<const char*>(vertexes), sizeof vertexes));
    EXPECT_EQ(statisticsOf(b.build())[12].second, "0 x 2147483647 x 0");
}

} // namespace
} // namespace brushlight

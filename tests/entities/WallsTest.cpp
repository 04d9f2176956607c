/*
 * Checks how a func_wall is written depending on its spawnflags and on whether a door targets it:
 * as a switchable Wall node with a route, as a plain Group, or not at all. The helpers supply the
 * geometry and the entity text, and the tests search the animated world's text for the result.
 */
#include "entities/Walls.h"

#include "MoverTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace brushlight {
namespace {

using test::BspBuilder;
using test::EntityTestMap;
using test::animatedWorld;
using test::instanceFields;

// A room, a wall (*1) and a door (*2) that may target it.
BspBuilder wallMap()
{
    // The order of the boxes gives the model numbers, so the wall must stay first to be *1.
    return test::roomWithSubmodels({{{0, 0, 0}, {64, 8, 96}}, {{-100, 0, 0}, {-36, 8, 96}}});
}

std::string wall(const char* spawnflags, bool targeted)
{
    // The wall has a target name even when nothing fires it, so the cases differ only in whether a
    // door targets it.
    std::string text = std::string(R"({"classname" "func_wall" "model" "*1" "targetname" "w" "spawnflags" ")")
                       + spawnflags + "\"}";
    if (targeted)
        text += R"({"classname" "func_door" "model" "*2" "target" "w"})";
    return text;
}

TEST(WallsTest, SwitchableWallsStartAsTheirFlagsSay)
{
    struct Case {
        const char* spawnflags;
        const char* expected;
    };
    // The fields are compared exactly, so a line left out counts too: 3 differs from 1 only in
    // having no toggle FALSE, and 6 starts shown and so has no choice -1 either.
    const Case cases[] = {
        {"1", "DEF L2 Wall {\t# submodel 1\nchoice -1\ntoggle FALSE\n"},
        {"3", "DEF L2 Wall {\t# submodel 1\nchoice -1\n"},
        {"6", "DEF L2 Wall {\t# submodel 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spawnflags);
        EntityTestMap map(wall(c.spawnflags, true), wallMap());
        const std::string text = animatedWorld(map);
        EXPECT_EQ(instanceFields(text, "DEF L2 Wall"), c.expected) << text;
        // The door follows the wall in the entity text, yet it is L1 and the wall L2.
        EXPECT_NE(text.find("ROUTE L1.output TO L2.input\n"), std::string::npos) << text;
    }
}

// A plain wall is a Group that no route names, targeted or not.
TEST(WallsTest, PlainWallIsAGroup)
{
    EntityTestMap map(wall("0", true), wallMap());
    const std::string text = animatedWorld(map);
    EXPECT_NE(text.find("Group {\t# submodel 1\nchildren [\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("TO L2."), std::string::npos) << text;
    EXPECT_EQ(text.find("PROTO Wall"), std::string::npos) << text;
}

// Untargeted: a wall that starts hidden could never appear and is dropped;
// one that starts shown stays.
TEST(WallsTest, UntargetedWallsThatNeverAppearAreDropped)
{
    for (const char* spawnflags : {"1", "2", "3"}) {
        EntityTestMap map(wall(spawnflags, false), wallMap());
        EXPECT_EQ(animatedWorld(map).find("# submodel 1"), std::string::npos) << spawnflags;
    }
    // Flag 4 makes the difference: 2 alone is dropped above, while 6, which is 4 + 2, is kept.
    for (const char* spawnflags : {"0", "4", "6"}) {
        EntityTestMap map(wall(spawnflags, false), wallMap());
        EXPECT_NE(animatedWorld(map).find("# submodel 1\n"), std::string::npos) << spawnflags;
    }
}

} // namespace
} // namespace brushlight

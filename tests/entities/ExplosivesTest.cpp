/*
 * Converts a func_explosive on a brush model into an animated world and checks in the written text
 * what can set it off: a click on a sensor of its own when nothing targets it, or the route from a
 * door that does.
 */
#include "entities/Explosives.h"

#include "MoverTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace brushlight {
namespace {

using test::BspBuilder;
using test::EntityTestMap;
using test::animatedWorld;
using test::idOf;

// A room, a crate (*1) and a door (*2) that may target it.
BspBuilder explosiveMap()
{
    // The boxes become submodels in this order, which ties *1 to the crate and *2 to the door.
    return test::roomWithSubmodels({{{0, 0, 0}, {32, 32, 32}}, {{-100, 0, 0}, {-36, 8, 96}}});
}

// A complete entity, ready to be appended; its target must match the targetname in the explosive's
// text.
constexpr const char* kTargeter = R"({"classname" "func_door" "model" "*2" "target" "x"})";

TEST(ExplosivesTest, UntargetedExplosiveBreaksWhenClicked)
{
    EntityTestMap map(R"({"classname" "func_explosive" "model" "*1"})", explosiveMap());
    const std::string text = animatedWorld(map);
    const std::string touch = idOf(text, "TouchSensor");
    EXPECT_NE(text.find("DEF L1 Explosive {\t# submodel 1\nchildren [\nDEF " + touch + " TouchSensor {\n}\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("ROUTE " + touch + ".touchTime TO L1.input\n"), std::string::npos) << text;
}

// Spawnflags 1 takes away the click, so without a targeter nothing could fire the explosive and it
// is dropped altogether.
TEST(ExplosivesTest, TriggerSpawnedExplosiveNeedsATargeter)
{
    {
        EntityTestMap map(R"({"classname" "func_explosive" "model" "*1" "spawnflags" "1"})", explosiveMap());
        EXPECT_EQ(animatedWorld(map).find("Explosive"), std::string::npos);
    }
    EntityTestMap map(std::string(R"({"classname" "func_explosive" "model" "*1" "spawnflags" "1" "targetname" "x"})")
                          + kTargeter,
                      explosiveMap());
    const std::string text = animatedWorld(map);
    const std::string id = idOf(text, "Explosive");
    EXPECT_NE(text.find("DEF " + id + " Explosive {\t# submodel 1\nchoice 1\nchildren [\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("TouchSensor"), std::string::npos) << text;
    EXPECT_NE(text.find("TO " + id + ".input\n"), std::string::npos) << text;
}

} // namespace
} // namespace brushlight

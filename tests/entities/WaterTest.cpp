/*
 * Checks that func_water is written as a Door node with its own defaults for speed and waiting,
 * and that its sounds depend on the "sounds" key. Each case converts a new map holding one box of
 * water and searches the resulting text.
 */
#include "entities/Water.h"

#include "MoverTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brushlight {
namespace {

using test::BspBuilder;
using test::EntityTestMap;
using test::animatedWorld;
using test::idOf;
using test::instanceFields;

BspBuilder waterMap()
{
    return test::roomWithSubmodels({{{0, 0, 0}, {64, 64, 32}}});
}

TEST(WaterTest, WaterMovesLikeADoorThatOnlyItsTargetersOpen)
{
    struct Case {
        const char* keys;
        const char* expected;
    };
    // The box is 32 units high, so the cycle is 32 / 25 = 1.28 seconds. Map z is VRML y, hence the
    // move from 0 to 32 in the middle number. Spawnflag 1 swaps the two ends of the range, and a
    // wait of 2 leaves out the toggle line.
    const Case cases[] = {
        // Up by its whole height at 25 units a second; it stays until the next input.
        {R"("angle" "-1")", "Door {\t# submodel 1\nwait -1\ntoggle TRUE\ncycle 1.28\nrange [-0 0 -0, -0 32 -0]\n"},
        {R"("angle" "-1" "wait" "2" "spawnflags" "1")", "Door {\t# submodel 1\nwait 2\ncycle 1.28\nrange [-0 32 -0, -0 0 -0]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EntityTestMap map(std::string(R"({"classname" "func_water" "model" "*1" )") + c.keys + "}", waterMap());
        const std::string text = animatedWorld(map);
        EXPECT_EQ(instanceFields(text, "Door {\t#"), c.expected);
        // A sensor here would let the water open when the player comes near.
        EXPECT_EQ(text.find("ProximitySensor"), std::string::npos) << text;
        EXPECT_EQ(map.logTexts('i'), std::vector<std::string>{"Map animation imported: 1 water."});
    }
}

TEST(WaterTest, WaterSoundsForSoundsOneOrTwo)
{
    for (const char* sounds : {"", R"("sounds" "0")", R"("sounds" "2")"}) {
        SCOPED_TRACE(sounds);
        EntityTestMap map(std::string(R"({"classname" "func_water" "model" "*1" "targetname" "w" )") + sounds + "}"
                              + R"({"classname" "func_door" "model" "*1" "target" "w"})",
                          waterMap());
        // Both sound switches are on, so a missing speaker can only come from the "sounds" key.
        map.job.doSounds = 1;
        map.job.doModelSnds = 1;
        const std::string text = animatedWorld(map);
        const bool wanted = std::string(sounds).find('2') != std::string::npos;
        // The water and the door share model *1, so the submodel comment alone could match either.
        // The wait of -1, which water gets without a "wait" key, picks out the water.
        const std::size_t water = text.find("Door {\t# submodel 1\nwait -1");
        ASSERT_NE(water, std::string::npos) << text;
        // The speaker sits at the centre of the box: map 32 32 16 is written -32 16 -32.
        const std::size_t speaker = text.find("DoorSpeaker {\nlocation -32 16 -32\nurlStart \"world/mov_watr.wav\"\n"
                                              "urlEnd \"world/stp_watr.wav\"\n}\n",
                                              water);
        EXPECT_EQ(speaker != std::string::npos, wanted) << text;
        if (wanted) {
            EXPECT_NE(text.find(".isActive TO " + idOf(text, "DoorSpeaker", water) + ".activate\n"), std::string::npos);
        }
    }
}

} // namespace
} // namespace brushlight

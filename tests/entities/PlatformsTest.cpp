#include "entities/Platforms.h"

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
using test::occurrences;

// A room and two platforms 128 units tall: *1 128 x 64, *2 40 x 64.
BspBuilder platMap()
{
    return test::roomWithSubmodels({{{0, 0, 0}, {128, 64, 128}}, {{-100, 0, 0}, {-60, 64, 128}}}, 256, 256);
}

TEST(PlatformsTest, RideAndSensorFollowTheKeys)
{
    struct Case {
        const char* entity;
        const char* expected;
    };
    const Case cases[] = {
        // 120 units (128 less lip 8) at 20 units a second; the sensor 24.75 inside
        // the edges, from the lowest floor to 55 above the top.
        {R"("model" "*1")", "Plat {\t# submodel 1\ncenter -32 91.5 -64\nsize 14.5 183 78.5\ncycle 6\n"
                            "range [-0 0 -0, -0 -120 -0]\n"},
        // The speed key is ten times the ride's speed.
        {R"("model" "*1" "speed" "400")", "Plat {\t# submodel 1\ncenter -32 91.5 -64\nsize 14.5 183 78.5\ncycle 3\n"
                                          "range [-0 0 -0, -0 -120 -0]\n"},
        // A low trigger reaches 8 + 55 above its floor.
        {R"("model" "*1" "spawnflags" "1")", "Plat {\t# submodel 1\ncenter -32 31.5 -64\nsize 14.5 63 78.5\ncycle 6\n"
                                             "range [-0 0 -0, -0 -120 -0]\n"},
        {R"("model" "*1" "height" "64" "lip" "0")", "Plat {\t# submodel 1\ncenter -32 123.5 -64\nsize 14.5 119 78.5\n"
                                                    "cycle 3.2\nrange [-0 0 -0, -0 -64 -0]\n"},
        // Narrower than twice the inset: the full x extent.
        {R"("model" "*2")", "Plat {\t# submodel 2\ncenter -32 91.5 80\nsize 14.5 183 40\ncycle 6\n"
                            "range [-0 0 -0, -0 -120 -0]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entity);
        EntityTestMap map(std::string(R"({"classname" "func_plat" )") + c.entity + "}", platMap());
        const std::string text = animatedWorld(map);
        // No target, no sound, no team: no name.
        EXPECT_EQ(instanceFields(text, "Plat {\t#"), c.expected) << text;
        EXPECT_EQ(text.find("DEF L1 Plat"), std::string::npos) << text;
        EXPECT_EQ(map.logTexts('i'), std::vector<std::string>{"Map animation imported: 1 platform."});
    }
}

TEST(PlatformsTest, TargetedPlatformStartsAtTheTop)
{
    EntityTestMap map(R"({"classname" "func_plat" "model" "*1" "targetname" "p"})"
                      R"({"classname" "func_door" "model" "*2" "target" "p"})",
                      platMap());
    const std::string text = animatedWorld(map);
    EXPECT_NE(text.find("range [-0 0 -0, -0 -120 -0]\ninTop TRUE\nchildren [\n"), std::string::npos) << text;
    const std::string plat = idOf(text, "Plat");
    EXPECT_NE(text.find("TO " + plat + ".input\n"), std::string::npos) << text;
}

TEST(PlatformsTest, SpeakerPlaysTheRideButNotForAFollower)
{
    EntityTestMap map(R"({"classname" "func_plat" "model" "*1" "team" "t"})"
                      R"({"classname" "func_plat" "model" "*2" "team" "t"})",
                      platMap());
    map.job.doSounds = 1;
    map.job.doModelSnds = 1;
    const std::string text = animatedWorld(map);
    EXPECT_NE(text.find("DEF L1 Plat {\t# submodel 1\n"), std::string::npos) << text;
    EXPECT_EQ(occurrences(text, "PlatSpeaker {\n"), 1u) << text;
    const std::string speaker = idOf(text, "PlatSpeaker");
    EXPECT_NE(text.find("DEF " + speaker + " PlatSpeaker {\nlocation -32 91.5 -64\n}\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ROUTE L1.isActive TO " + speaker + ".activate\n"), std::string::npos) << text;
    EXPECT_EQ(map.job.sounds, (std::vector<std::string>{"plats/pt1_strt.wav", "plats/pt1_mid.wav", "plats/pt1_end.wav"}));
    // At scale 1: heard to 500 units, at full level within 150; the loop plays
    // only while the platform still moves.
    EXPECT_NE(text.find("maxBack 500\nmaxFront 500\nminBack 150\nminFront 150\n"), std::string::npos) << text;
    EXPECT_NE(text.find("function start (val, ts) {\nif (!val && moving) {\n"), std::string::npos) << text;
}

} // namespace
} // namespace brushlight

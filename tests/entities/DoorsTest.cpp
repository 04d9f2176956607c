#include "entities/Doors.h"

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

// A room (the world) and door brushes as submodels 1, 2, ...: the first
// 64 x 8 x 96 at the map origin, the second 128 wide beside it.
BspBuilder doorMap()
{
    return test::roomWithSubmodels({{{0, 0, 0}, {64, 8, 96}}, {{64, 0, 0}, {192, 8, 96}}});
}

TEST(DoorsTest, UntargetedDoorOpensOnApproach)
{
    EntityTestMap map(R"({"classname" "func_door" "model" "*1"})", doorMap());
    const std::string text = animatedWorld(map);

    // The sensor around the door, 120 + 0.5 map units wider in x and y, ahead
    // of the door; the door moves along map +x (VRML -z) by 64 - lip 8.
    EXPECT_NE(text.find("}\nDEF L1 ProximitySensor {\ncenter -4 48 -32\nsize 128.5 96 184.5\n}\n"
                        "DEF L2 Door {\t# submodel 1\ncycle 0.56\nrange [-0 0 -0, -0 0 -56]\nchildren [\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(occurrences(text, "PROTO Door ["), 1u);
    EXPECT_LT(text.find("PROTO Door ["), text.find("DEF L1 ProximitySensor"));
    EXPECT_NE(text.find("ROUTE L1.isActive TO L2.lock\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("TouchSensor"), std::string::npos);
    EXPECT_EQ(text.find("DoorSpeaker"), std::string::npos);
    EXPECT_EQ(map.logTexts('i'), std::vector<std::string>{"Map animation imported: 1 door."});
}

TEST(DoorsTest, FieldsFollowTheKeys)
{
    struct Case {
        const char* keys;
        const char* expected;
    };
    const Case cases[] = {
        // A lip larger than the extent moves the other way; the cycle uses its length.
        {R"("lip" "80")", "cycle 0.16\nrange [-0 0 -0, -0 0 16]\n"},
        // Straight up by the height less the lip, straight down likewise.
        {R"("angle" "-1")", "cycle 0.88\nrange [-0 0 -0, -0 88 -0]\n"},
        {R"("angle" "-2")", "cycle 0.88\nrange [-0 0 -0, -0 -88 -0]\n"},
        {R"("angle" "180" "speed" "200")", "cycle 0.28\nrange [-0 0 -0, -0 0 56]\n"},
        // A speed that would never move takes the default.
        {R"("speed" "0")", "cycle 0.56\nrange [-0 0 -0, -0 0 -56]\n"},
        {R"("spawnflags" "1")", "cycle 0.56\nrange [-0 0 -56, -0 0 -0]\n"},
        // The wait is written whenever it is given; toggle with bit 32.
        {R"("wait" "3")", "wait 3\ncycle 0.56\nrange [-0 0 -0, -0 0 -56]\n"},
        {R"("wait" "-1" "spawnflags" "32")", "wait -1\ntoggle TRUE\ncycle 0.56\nrange [-0 0 -0, -0 0 -56]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EntityTestMap map(std::string(R"({"classname" "func_door" "model" "*1" )") + c.keys + "}", doorMap());
        EXPECT_EQ(instanceFields(animatedWorld(map), "DEF L2 Door"), std::string("DEF L2 Door {\t# submodel 1\n") + c.expected);
    }
}

// One sensor around the whole team, written with the master, locks every
// member; each member gets the team's shortest travel time at its own speed.
TEST(DoorsTest, TeamSharesOneSensorAndItsShortestTravel)
{
    EntityTestMap map(R"({"classname" "func_door" "model" "*1" "team" "pair"})"
                      R"({"classname" "func_door" "model" "*2" "team" "pair" "angle" "180" "speed" "50"})",
                      doorMap());
    const std::string text = animatedWorld(map);
    EXPECT_NE(text.find("DEF L1 ProximitySensor {\ncenter -4 48 -96\nsize 128.5 96 312.5\n}\n"), std::string::npos)
        << text;
    EXPECT_EQ(occurrences(text, "ProximitySensor {"), 1u);
    EXPECT_EQ(instanceFields(text, "DEF L2 Door"), "DEF L2 Door {\t# submodel 1\ncycle 0.56\nrange [-0 0 -0, -0 0 -56]\n");
    EXPECT_EQ(instanceFields(text, "DEF L3 Door"), "DEF L3 Door {\t# submodel 2\ncycle 1.12\nrange [-0 0 -0, -0 0 120]\n");
    EXPECT_NE(text.find("ROUTE L1.isActive TO L2.lock\nROUTE L1.isActive TO L3.lock\n"), std::string::npos) << text;
    EXPECT_EQ(map.logTexts('i'), std::vector<std::string>{"Map animation imported: 2 doors."});
}

// A door that another entity opens has no sensor; the opener's output reaches it.
TEST(DoorsTest, TargetedDoorWithoutMessageHasNoSensor)
{
    EntityTestMap map(R"({"classname" "func_door" "model" "*1" "target" "inner"})"
                      R"({"classname" "func_door" "model" "*2" "targetname" "inner"})",
                      doorMap());
    const std::string text = animatedWorld(map);
    // Ids: the targeting door and the target from the driver, then the sensor.
    EXPECT_EQ(occurrences(text, "ProximitySensor {"), 1u);
    EXPECT_NE(text.find("DEF L3 ProximitySensor {\ncenter -4 48 -32\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DEF L2 Door {\t# submodel 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ROUTE L3.isActive TO L1.lock\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ROUTE L1.output TO L2.input\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("TO L2.lock"), std::string::npos) << text;
}

// A targeted door with a message shows it when the viewer comes near, until
// the door first opens; its output does not show it.
TEST(DoorsTest, TargetedDoorWithMessageShowsItOnApproach)
{
    EntityTestMap map(R"({"classname" "func_door" "model" "*1" "target" "inner"})"
                      R"({"classname" "func_door" "model" "*2" "targetname" "inner" "message" "Locked"})",
                      doorMap());
    map.job.doMessages = 1;
    const std::string text = animatedWorld(map);
    const std::size_t first = text.find(" Door {\t# submodel 1\n");
    const std::size_t second = text.find(" Door {\t# submodel 2\n");
    ASSERT_NE(second, std::string::npos) << text;
    const std::string door = idOf(text, "Door", first - 1);
    const std::string target = idOf(text, "Door", second - 1);
    const std::string message = idOf(text, "Message");
    // Its sensor, the last one written ahead of it.
    const std::string sensor = idOf(text, "ProximitySensor", text.rfind("ProximitySensor {", second) - 1);
    EXPECT_NE(text.find("ROUTE " + sensor + ".enterTime TO " + message + ".input\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ROUTE " + target + ".deact TO " + sensor + ".enabled\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("ROUTE " + target + ".output TO " + message), std::string::npos) << text;
    EXPECT_NE(text.find("ROUTE " + door + ".output TO " + target + ".input\n"), std::string::npos) << text;
}

// A shootable door opens when clicked, and so does its whole team; the team
// gets its ids before its first member is written, so that a click sensor
// on a follower names defined nodes.
TEST(DoorsTest, ShootableDoorsOpenByClick)
{
    {
        EntityTestMap map(R"({"classname" "func_door" "model" "*1" "health" "5"})", doorMap());
        const std::string text = animatedWorld(map);
        EXPECT_EQ(text.find("ProximitySensor"), std::string::npos) << text;
        EXPECT_NE(text.find("DEF L2 Door {\t# submodel 1\ncycle 0.56\nrange [-0 0 -0, -0 0 -56]\nchildren [\n"
                            "DEF L1 TouchSensor {\n}\nShape {"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("ROUTE L1.touchTime TO L2.input\n"), std::string::npos) << text;
    }
    {
        EntityTestMap map(R"({"classname" "func_door" "model" "*1" "team" "t"})"
                          R"({"classname" "func_door" "model" "*2" "team" "t" "health" "5"})",
                          doorMap());
        const std::string text = animatedWorld(map);
        EXPECT_NE(text.find("DEF L1 Door {\t# submodel 1\n"), std::string::npos) << text;
        EXPECT_NE(text.find("DEF L2 Door {\t# submodel 2\n"), std::string::npos) << text;
        // The follower's click sensor, inside its children, opens both.
        const std::string id = idOf(text, "TouchSensor", text.find("DEF L2 Door {"));
        EXPECT_NE(text.find("ROUTE " + id + ".touchTime TO L1.input\nROUTE " + id + ".touchTime TO L2.input\n"),
                  std::string::npos)
            << text;
    }
}

TEST(DoorsTest, RotatingDoorTurnsAboutItsHinge)
{
    // Stored around its origin point, as a compiler leaves a rotating brush.
    BspBuilder b;
    b.room({-256, -256, 0}, {256, 256, 128}, "e1u1/floor1_3");
    b.submodel({b.brush({0, -4, -48}, {64, 4, 48}, "e1u1/door1")});
    struct Case {
        const char* flags;
        const char* range;
    };
    const Case cases[] = {
        {"0", "range [-0 1 -0 0, -0 1 -0 1.5708]\n"},
        // Reverse about map x: the axis is map -x, VRML +z; start open swaps the ends.
        {"66", "range [-0 0 1 0, -0 0 1 1.5708]\n"},
        {"67", "range [-0 0 1 1.5708, -0 0 1 0]\n"},
        {"128", "range [-1 0 -0 0, -1 0 -0 1.5708]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EntityTestMap map(std::string(R"({"classname" "func_door_rotating" "model" "*1" "origin" "100 200 48" )")
                              + R"("spawnflags" ")" + c.flags + "\"}",
                          b);
        const std::string text = animatedWorld(map);
        EXPECT_EQ(instanceFields(text, "DEF L2 DoorRotating"),
                  std::string("DEF L2 DoorRotating {\t# submodel 1\ncycle 0.9\ncenter -200 48 -100\n") + c.range);
        // The sensor stands where the door is, not where its geometry is stored.
        EXPECT_NE(text.find("DEF L1 ProximitySensor {\ncenter -200 48 -132\nsize 128.5 96 184.5\n}\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("PROTO DoorRotating [\n"), std::string::npos);
        EXPECT_EQ(map.logTexts('i'), std::vector<std::string>{"Map animation imported: 1 rotating door."});
    }
}

TEST(DoorsTest, SpeakerPlaysTheDoorSoundsUnlessSoundsIsOne)
{
    for (const char* sounds : {"", R"("sounds" "2")", R"("sounds" "1")"}) {
        SCOPED_TRACE(sounds);
        EntityTestMap map(std::string(R"({"classname" "func_door" "model" "*1" )") + sounds + "}", doorMap());
        map.job.doSounds = 1;
        map.job.doModelSnds = 1;
        const std::string text = animatedWorld(map);
        if (std::string(sounds).find('1') != std::string::npos) {
            EXPECT_EQ(text.find("DoorSpeaker"), std::string::npos);
            EXPECT_TRUE(map.job.sounds.empty());
            continue;
        }
        // After the door's geometry (whose coordinates took L3), at the centre of its box.
        EXPECT_NE(text.find("}\nDEF L4 DoorSpeaker {\nlocation -4 48 -32\n}\n"), std::string::npos) << text;
        EXPECT_NE(text.find("ROUTE L2.isActive TO L4.activate\n"), std::string::npos) << text;
        EXPECT_EQ(map.job.sounds, (std::vector<std::string>{"doors/dr1_strt.wav", "doors/dr1_end.wav"}));
        // At scale 1: heard to 400 units, at full level within 100.
        EXPECT_NE(text.find("DEF SND Sound {\nlocation IS location\npriority .8\nmaxBack 400\nmaxFront 400\n"
                            "minBack 100\nminFront 100\n}\n"),
                  std::string::npos)
            << text;
    }
}

// The PROTO's script: a pending close is put off by a start far ahead (never
// by a start of 0, which starts the move at once); a close that ends with
// the viewer near opens again; the script may write the timer it holds.
TEST(DoorsTest, DoorScriptKeepsTheDoorOpenForAViewerNearIt)
{
    EntityTestMap map(R"({"classname" "func_door" "model" "*1"})", doorMap());
    const std::string text = animatedWorld(map);
    EXPECT_NE(text.find("DEF SC Script {\ndirectOutput TRUE\nfield SFTime wait IS wait\n"), std::string::npos);
    EXPECT_NE(text.find("\ntimer.startTime = val ? ts + 1e6 : ts + wait;\n"), std::string::npos);
    EXPECT_NE(text.find("if (locked && !inTop)\ninput(ts);\n"), std::string::npos);
    EXPECT_EQ(text.find("? 0 :"), std::string::npos);
}

} // namespace
} // namespace brushlight

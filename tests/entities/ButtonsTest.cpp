#include "entities/Buttons.h"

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

// A room, a button 8 x 16 x 16 at the map origin (*1) and a door it opens
// (*2). The door's row comes first: it gets L1, the first button L2.
BspBuilder buttonMap()
{
    return test::roomWithSubmodels({{{0, 0, 0}, {8, 16, 16}}, {{100, 0, 0}, {164, 8, 96}}});
}

constexpr const char* kDoor = R"({"classname" "func_door" "model" "*2" "targetname" "d"})";

std::string button(const std::string& keys)
{
    return std::string(R"({"classname" "func_button" "model" "*1" "target" "d" )") + keys + "}";
}

// The sensor stands in front of the button, stretched against the way it goes
// in; stepping in presses it, and its output opens the door.
TEST(ButtonsTest, SensorInFrontOfTheButtonPressesIt)
{
    struct Case {
        const char* keys;
        const char* sensor;
        const char* range;
    };
    const Case cases[] = {
        // Moves along map +x: the box goes 2.5 towards -x and 12.5 up, 5 + margin
        // wider in x, margin in y, 25 + margin taller.
        {"", "center -8 20.5 -1.5\nsize 16.5 41.5 13.5\n", "range [-0 0 -0, -0 0 -4]\n"},
        // A floor button that goes down: 27.5 up, 55 + margin taller.
        {R"("angle" "-2")", "center -8 35.5 -4\nsize 16.5 71.5 8.5\n", "range [-0 0 -0, -0 -12 -0]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EntityTestMap map(button(c.keys) + kDoor, buttonMap());
        const std::string text = animatedWorld(map);
        const std::string sensor = idOf(text, "ProximitySensor");
        EXPECT_NE(text.find("DEF " + sensor + " ProximitySensor {\n" + c.sensor + "}\nDEF L2 Button {\t# submodel 1\n"
                            + c.range + "children [\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("ROUTE " + sensor + ".enterTime TO L2.input\n"), std::string::npos) << text;
        EXPECT_NE(text.find("ROUTE L2.output TO L1.input\n"), std::string::npos) << text;
        EXPECT_EQ(map.logTexts('i'), std::vector<std::string>{"Map animation imported: 1 door, 1 button."});
    }
}

TEST(ButtonsTest, ShootableButtonIsPressedByAClick)
{
    EntityTestMap map(button(R"("health" "1" "wait" "-1")") + kDoor, buttonMap());
    const std::string text = animatedWorld(map);
    EXPECT_EQ(text.find("ProximitySensor"), std::string::npos) << text;
    const std::string touch = idOf(text, "TouchSensor");
    EXPECT_NE(text.find("DEF L2 Button {\t# submodel 1\nwait -1\nrange [-0 0 -0, -0 0 -4]\nchildren [\nDEF " + touch
                        + " TouchSensor {\n}\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("ROUTE " + touch + ".touchTime TO L2.input\n"), std::string::npos) << text;
}

// A targeted button has no sensor: only its targeters press it.
TEST(ButtonsTest, TargetedButtonHasNoSensor)
{
    EntityTestMap map(button(R"("targetname" "b")") + kDoor + R"({"classname" "func_button" "model" "*1" "target" "b"})",
                      buttonMap());
    const std::string text = animatedWorld(map);
    EXPECT_EQ(occurrences(text, "ProximitySensor {"), 1u) << text;
}

TEST(ButtonsTest, ButtonThatFiresNothingIsDropped)
{
    EntityTestMap map(R"({"classname" "func_button" "model" "*1" "target" "nothing"})", buttonMap());
    const std::string text = animatedWorld(map);
    EXPECT_EQ(text.find("Button"), std::string::npos) << text;
    EXPECT_EQ(text.find("# submodel 1"), std::string::npos) << text;
    EXPECT_EQ(text.find("ProximitySensor"), std::string::npos) << text;
}

// Every button plays one shared click sound, written after the first.
TEST(ButtonsTest, ButtonsShareOneClickSound)
{
    EntityTestMap map(button("") + button("") + button("") + button(R"("sounds" "1")") + kDoor, buttonMap());
    map.job.doSounds = 1;
    map.job.doModelSnds = 1;
    const std::string text = animatedWorld(map);
    std::erase(map.job.sounds, "doors/dr1_strt.wav");
    std::erase(map.job.sounds, "doors/dr1_end.wav");
    EXPECT_EQ(occurrences(text, "Sound {\npriority .8\nmaxBack 10000\nmaxFront 10000\nminBack 10000\nminFront 10000\n"
                                "intensity .8\nspatialize FALSE\nsource DEF "),
              1u)
        << text;
    const std::string clip = idOf(text, "AudioClip", text.find("maxBack 10000"));
    EXPECT_NE(text.find("DEF " + clip + " AudioClip {\nurl \"switches/butn2.wav\"\n}\n}\n"), std::string::npos);
    EXPECT_EQ(occurrences(text, "TO " + clip + ".startTime\n"), 3u) << text;
    EXPECT_EQ(map.job.sounds, std::vector<std::string>(3, "switches/butn2.wav"));
}

} // namespace
} // namespace brushlight

#include "entities/Trains.h"

#include "MoverTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brushlight {
namespace {

using test::BspBuilder;
using test::EntityTestMap;
using test::animatedWorld;
using test::instanceFields;

// A room, a train 32 units on a side at the map origin (*1) and a door (*2).
BspBuilder trainMap()
{
    return test::roomWithSubmodels({{{0, 0, 0}, {32, 32, 32}}, {{-300, 0, 0}, {-236, 8, 96}}}, 512, 256);
}

// The corners A 100 0 0, B 200 0 0, C 200 100 0, D 100 100 0, each targeting
// the next named in `path` (a string of corner letters after A), with keys.
std::string corner(char name, const char* origin, char next, const char* keys = "")
{
    std::string text = std::string(R"({"classname" "path_corner" "targetname" ")") + name + "\" \"origin\" \"" + origin
                       + "\" " + keys;
    if (next)
        text += std::string(R"("target" ")") + next + "\"";
    return text + "}";
}

const char* origin(char name)
{
    switch (name) {
    case 'A': return "100 0 0";
    case 'B': return "200 0 0";
    case 'C': return "200 100 0";
    default: return "100 100 0";
    }
}

// A train on the path "ABC..." (each corner targets the next letter); keys
// per corner by letter.
std::string trainOn(const std::string& path, const std::string& trainKeys = "", char waitCorner = 0,
                    const char* waitKeys = "")
{
    std::string text = R"({"classname" "func_train" "model" "*1" "target" "A" )" + trainKeys + "}";
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char name = path[i];
        if (path.find(name) < i)
            continue; // a corner reached again is the same entity
        text += corner(name, origin(name), i + 1 < path.size() ? path[i + 1] : 0, name == waitCorner ? waitKeys : "");
    }
    return text;
}

TEST(TrainsTest, PathBecomesOneInterpolatorPerSegment)
{
    struct Case {
        const char* name;
        std::string entities;
        const char* expected;
    };
    const Case cases[] = {
        {"closed loop A B C A", trainOn("ABCA"),
         "positions [\nPositionInterpolator {\nkey [0, 0.2929, 0.5858, 1]\n"
         "keyValue [-0 0 -0, -0 0 -100, -100 0 -100, -0 0 -0]\n}\n]\ncycles [3.4142]\nbreaks [0]\nenabled TRUE\n"},
        {"open path A B C", trainOn("ABC"),
         "positions [\nPositionInterpolator {\nkey [0, 0.5, 1]\nkeyValue [-0 0 -0, -0 0 -100, -100 0 -100]\n}\n]\n"
         "cycles [2]\nbreaks [1]\nenabled TRUE\n"},
        {"loop back to B", trainOn("ABCDB"),
         "positions [\nPositionInterpolator {\nkey [0, 1]\nkeyValue [-0 0 -0, -0 0 -100]\n}\n"
         "PositionInterpolator {\nkey [0, 0.2929, 0.5858, 1]\nkeyValue [-0 0 -100, -100 0 -100, -100 0 -0, -0 0 -100]\n"
         "}\n]\ncycles [1, 3.4142]\nbreaks [0, 0]\nenabled TRUE\nindLoop 1\n"},
        {"a pause of 2 at B", trainOn("ABC", "", 'B', R"("wait" "2")"),
         "positions [\nPositionInterpolator {\nkey [0, 0.25, 0.75, 1]\n"
         "keyValue [-0 0 -0, -0 0 -100, -0 0 -100, -100 0 -100]\n}\n]\ncycles [4]\nbreaks [1]\nenabled TRUE\n"},
        {"a stop at B", trainOn("ABC", "", 'B', R"("wait" "-1")"),
         "positions [\nPositionInterpolator {\nkey [0, 1]\nkeyValue [-0 0 -0, -0 0 -100]\n}\n"
         "PositionInterpolator {\nkey [0, 1]\nkeyValue [-0 0 -100, -100 0 -100]\n}\n]\n"
         "cycles [1, 1]\nbreaks [1, 1]\nenabled TRUE\n"},
        // Twice as fast and toggled; a speed of 0 takes the default.
        {"speed and toggle", trainOn("ABC", R"("speed" "200" "spawnflags" "2")"),
         "positions [\nPositionInterpolator {\nkey [0, 0.5, 1]\nkeyValue [-0 0 -0, -0 0 -100, -100 0 -100]\n}\n]\n"
         "cycles [1]\nbreaks [1]\nenabled TRUE\ntoggle TRUE\n"},
        {"speed 0", trainOn("ABC", R"("speed" "0")"),
         "positions [\nPositionInterpolator {\nkey [0, 0.5, 1]\nkeyValue [-0 0 -0, -0 0 -100, -100 0 -100]\n}\n]\n"
         "cycles [2]\nbreaks [1]\nenabled TRUE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntityTestMap map(c.entities, trainMap());
        const std::string text = animatedWorld(map);
        EXPECT_EQ(instanceFields(text, "DEF L1 Train"), std::string("DEF L1 Train {\t# submodel 1\n") + c.expected);
        EXPECT_EQ(map.logTexts('i'), std::vector<std::string>{"Map animation imported: 1 train."});
    }
}

// The train stands with its lowest corner on the first path corner; its
// interpolators move it from there.
TEST(TrainsTest, TrainStandsOnItsFirstCorner)
{
    EntityTestMap map(trainOn("ABC"), trainMap());
    const std::string text = animatedWorld(map);
    // Map x 0 .. 32 moved by 100: VRML z -100 .. -132.
    EXPECT_NE(text.find("-132"), std::string::npos) << text;
    EXPECT_NE(text.find("Train {"), std::string::npos);
}

TEST(TrainsTest, TargetedTrainWaitsForItsInput)
{
    EntityTestMap map(trainOn("ABC", R"("targetname" "t")") + R"({"classname" "func_door" "model" "*2" "target" "t"})",
                      trainMap());
    const std::string text = animatedWorld(map);
    const std::string fields = instanceFields(text, "Train {\t#");
    EXPECT_EQ(fields.find("enabled"), std::string::npos) << fields;
    EXPECT_NE(text.find("TO L2.input\n"), std::string::npos) << text;
    // With start on it moves from the load all the same.
    EntityTestMap on(trainOn("ABC", R"("targetname" "t" "spawnflags" "1")") + R"({"classname" "func_door" "model" "*2" "target" "t"})",
                     trainMap());
    EXPECT_NE(instanceFields(animatedWorld(on), "Train {\t#").find("enabled TRUE\n"), std::string::npos);
}

TEST(TrainsTest, TrainOnOneCornerStandsThereAsAGroup)
{
    EntityTestMap map(trainOn("A"), trainMap());
    const std::string text = animatedWorld(map);
    EXPECT_NE(text.find("Group {\t# submodel 1\nchildren [\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Train"), std::string::npos) << text;
    EXPECT_EQ(text.find("DEF L1 "), std::string::npos) << text;
    EXPECT_NE(text.find("-132"), std::string::npos) << text;
}

TEST(TrainsTest, TrainWithoutPathIsDropped)
{
    const std::string cases[] = {
        R"({"classname" "func_train" "model" "*1"})",
        R"({"classname" "func_train" "model" "*1" "target" "nothing"})",
        // The first target is not a path corner.
        R"({"classname" "func_train" "model" "*1" "target" "x"}{"classname" "info_null" "targetname" "x" "origin" "0 0 0"})",
        // The first corner has no place.
        R"({"classname" "func_train" "model" "*1" "target" "A"}{"classname" "path_corner" "targetname" "A"})",
    };
    for (const std::string& entities : cases) {
        SCOPED_TRACE(entities);
        EntityTestMap map(entities, trainMap());
        const std::string text = animatedWorld(map);
        EXPECT_EQ(text.find("# submodel 1"), std::string::npos) << text;
    }
}

} // namespace
} // namespace brushlight

// The number keys of every converter, given texts that are no number ("x",
// ""), a number no float holds ("1e999"), a negative and a zero: a text that
// does not parse counts as an absent key, so the instance carries the key's
// default; the others are used as they are or as the converter clamps them.

#include "LogicTestSupport.h"
#include "MoverTestSupport.h"
#include "support/WorldText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

namespace brushlight {
namespace {

using test::kSink;

// The room and one brush model *1 from (0 0 0) to (64 8 96), at scale 1
// around the map origin.
test::BspBuilder numberMap()
{
    return test::roomWithSubmodels({{{0, 0, 0}, {64, 8, 96}}});
}

// A train on the path A (0 0 0), B (100 0 0), C (100 100 0); the train's
// keys stand for trainKey, corner B's for cornerKey.
std::string trainPath(const std::string& trainKey, const std::string& cornerKey)
{
    return R"({"classname" "func_train" "model" "*1" "target" "A" )" + trainKey + "}"
           + R"({"classname" "path_corner" "targetname" "A" "origin" "0 0 0" "target" "B"})"
           + R"({"classname" "path_corner" "targetname" "B" "origin" "100 0 0" "target" "C" )" + cornerKey + "}"
           + R"({"classname" "path_corner" "targetname" "C" "origin" "100 100 0"})";
}

// One entity carrying the key (in place of "%K"), with what it needs to be
// converted, and where its instance's fields are in the world.
struct Kind {
    const char* classname;
    std::string entities;
    const char* head; // the instance's first line; null: the whole world
    const char* end;  // what follows its fields
};

const Kind kKinds[] = {
    {"func_door", R"({"classname" "func_door" "model" "*1" %K})", "Door {\t# submodel 1\n", "children [\n"},
    {"func_door_rotating", R"({"classname" "func_door_rotating" "model" "*1" %K})", "DoorRotating {\t# submodel 1\n",
     "children [\n"},
    {"func_button", std::string(R"({"classname" "func_button" "model" "*1" "target" "s" %K})") + kSink,
     "Button {\t# submodel 1\n", "children [\n"},
    {"func_plat", R"({"classname" "func_plat" "model" "*1" %K})", "Plat {\t# submodel 1\n", "children [\n"},
    {"func_water", R"({"classname" "func_water" "model" "*1" %K})", "Door {\t# submodel 1\n", "children [\n"},
    {"func_rotating", R"({"classname" "func_rotating" "model" "*1" %K})", "Rotating {\t# submodel 1\n", "children [\n"},
    {"func_train", trainPath("%K", ""), "Train {\t# submodel 1\n", "children [\n"},
    {"path_corner", trainPath("", "%K"), "Train {\t# submodel 1\n", "children [\n"},
    {"func_timer", std::string(R"({"classname" "func_timer" "spawnflags" "1" "target" "s" %K})") + kSink, "Timer {\n",
     "}\n"},
    {"trigger_multiple", std::string(R"({"classname" "trigger_multiple" "model" "*1" "target" "s" %K})") + kSink,
     "Trigger {\t# submodel 1\n", "}\n"},
    {"trigger_once", std::string(R"({"classname" "trigger_once" "model" "*1" "target" "s" %K})") + kSink,
     "Trigger {\t# submodel 1\n", "}\n"},
    {"trigger_counter",
     std::string(R"({"classname" "trigger_once" "model" "*1" "target" "c"})"
                 R"({"classname" "trigger_counter" "targetname" "c" "target" "s" %K})")
         + kSink,
     "Counter {\n", "}\n"},
    // A relay is a Relay only with a delay above 0, else a Router.
    {"trigger_relay",
     std::string(R"({"classname" "trigger_once" "model" "*1" "target" "c"})"
                 R"({"classname" "trigger_relay" "targetname" "c" "target" "s" %K})")
         + kSink,
     nullptr, nullptr},
    {"target_speaker",
     R"({"classname" "target_speaker" "noise" "world/amb.wav" "origin" "0 0 32" "spawnflags" "1" %K})",
     "SimpleSpeaker {\n", "}\n"},
    {"info_player_start", R"({"classname" "info_player_start" "origin" "0 0 32" %K})", "Viewpoint {\n", "}\n"},
    {"target_splash",
     R"({"classname" "trigger_once" "model" "*1" "target" "sp"})"
     R"({"classname" "target_splash" "targetname" "sp" "sounds" "1" "origin" "0 0 32" %K})",
     "Splash {\n", "color "},
};

const Kind& kindOf(const char* classname)
{
    for (const Kind& kind : kKinds)
        if (std::strcmp(kind.classname, classname) == 0)
            return kind;
    throw std::runtime_error(std::string("no kind ") + classname);
}

// The kind's entities with the pair key = text, or without it (key null).
std::string withKey(const Kind& kind, const char* key, const char* text)
{
    std::string entities = kind.entities;
    const std::string pair = key ? std::string("\"") + key + "\" \"" + text + "\"" : std::string();
    entities.replace(entities.find("%K"), 2, pair);
    return entities;
}

// The world without layout and PROTO declarations, converted with every
// option these converters read (no model sounds).
std::string world(const std::string& entities)
{
    test::EntityTestMap map(entities, numberMap());
    map.job.doSubmodels = 1;
    map.job.doAnimation = 1;
    map.job.doEffects = 1;
    map.job.doSounds = 1;
    map.job.doStaticSnds = 1;
    map.job.doAnimSnds = 1;
    map.job.palette = test::greyPalette();
    return test::withoutProtos(test::withoutLayout(map.convert(test::tableWithSink())));
}

std::string instanceOf(const std::string& text, const Kind& kind)
{
    if (!kind.head)
        return text;
    const std::size_t at = text.find(kind.head);
    if (at == std::string::npos)
        return "(no " + std::string(kind.head) + ")";
    return text.substr(at, text.find(kind.end, at + std::strlen(kind.head)) - at);
}

// The line of the fields that begins with field and a blank; empty when none does.
std::string fieldLine(const std::string& fields, const std::string& field)
{
    std::istringstream lines(fields);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(field + " ", 0) == 0)
            return line;
    return "";
}

TEST(NumberKeysTest, TextThatDoesNotParseGivesTheDefaultOthersTheirValue)
{
    struct KeyCase {
        const char* classname;
        const char* key;
        const char* field;      // the field line the key shows in
        const char* byDefault;  // that line without the key ("": no line)
        const char* minusThree; // with "-3"
        const char* zero;       // with "0"
        const char* huge = nullptr; // with "1e999" when not the default: an integer key reads its digits, 1
    };
    const KeyCase cases[] = {
        // 64 units along map +x less the lip 8, at 100 units a second.
        {"func_door", "wait", "wait", "", "wait -3", "wait 0"},
        {"func_door", "speed", "cycle", "cycle 0.56", "cycle 0.56", "cycle 0.56"}, // a speed must be above 0
        {"func_door", "lip", "range", "range [-0 0 -0, -0 0 -56]", "range [-0 0 -0, -0 0 -67]",
         "range [-0 0 -0, -0 0 -64]"},
        // At -3 degrees: (cos, sin) times 64 cos + 8 |sin| - 8.
        {"func_door", "angle", "range", "range [-0 0 -0, -0 0 -56]", "range [-0 0 -0, 2.9481 0 -56.2538]",
         "range [-0 0 -0, -0 0 -56]"},
        {"func_door_rotating", "distance", "range", "range [-0 1 -0 0, -0 1 -0 1.5708]",
         "range [-0 1 -0 0, -0 1 -0 -0.0524]", "range [-0 1 -0 0, -0 1 -0 0]"},
        {"func_door_rotating", "speed", "cycle", "cycle 0.9", "cycle 0.9", "cycle 0.9"},
        {"func_button", "wait", "wait", "", "wait -3", "wait 0"},
        {"func_button", "lip", "range", "range [-0 0 -0, -0 0 -60]", "range [-0 0 -0, -0 0 -67]",
         "range [-0 0 -0, -0 0 -64]"},
        // 96 units tall: height 96 less the lip 8, at a tenth of the speed 200.
        {"func_plat", "speed", "cycle", "cycle 4.4", "cycle 4.4", "cycle 4.4"},
        {"func_plat", "lip", "range", "range [-0 0 -0, -0 -88 -0]", "range [-0 0 -0, -0 -99 -0]",
         "range [-0 0 -0, -0 -96 -0]"},
        {"func_plat", "height", "range", "range [-0 0 -0, -0 -88 -0]", "range [-0 0 -0, -0 3 -0]",
         "range [-0 0 -0, -0 0 -0]"},
        // The whole 64 units at 25 units a second; by default it stays where it went.
        {"func_water", "wait", "wait", "wait -1", "wait -3", "wait 0"},
        {"func_water", "lip", "range", "range [-0 0 -0, -0 0 -64]", "range [-0 0 -0, -0 0 -67]",
         "range [-0 0 -0, -0 0 -64]"},
        {"func_water", "speed", "cycle", "cycle 2.56", "cycle 2.56", "cycle 2.56"},
        {"func_rotating", "speed", "cycle", "cycle 3.6", "cycle 3.6", "cycle 3.6"},
        // An origin needs three numbers: none of these texts moves the centre.
        {"func_rotating", "origin", "center", "center -0 0 -0", "center -0 0 -0", "center -0 0 -0", "center -0 0 -0"},
        // 200 units at 100 a second; a negative wait at B stops the train there.
        {"func_train", "speed", "cycles", "cycles [2]", "cycles [2]", "cycles [2]"},
        {"path_corner", "wait", "cycles", "cycles [2]", "cycles [1, 1]", "cycles [2]"},
        // A timer's period of no time or less keeps the default second.
        {"func_timer", "wait", "wait", "", "", ""},
        {"func_timer", "random", "random", "", "random -3", ""},
        {"func_timer", "delay", "delay", "", "delay -3", ""},
        {"func_timer", "pausetime", "pausetime", "", "pausetime -3", ""},
        // A wait of 0 repeats after 0.2 seconds; a negative one fires once.
        {"trigger_multiple", "wait", "wait", "wait 0.2", "wait -3", "wait 0.2"},
        {"trigger_multiple", "delay", "delay", "", "delay -3", ""},
        {"trigger_once", "delay", "delay", "", "delay -3", ""},
        {"trigger_counter", "count", "count", "", "count -3", "count 0", "count 1"},
        {"trigger_relay", "delay", "delay", "", "", ""},
        // An intensity lies between 0 and 1.
        {"target_speaker", "volume", "intensity", "", "intensity 0", "intensity 0"},
        {"target_speaker", "attenuation", "location", "location -0 32 -0", "location -0 32 -0", "location -0 32 -0",
         "location -0 32 -0"},
        {"info_player_start", "angle", "orientation", "", "orientation 0 1 0 -0.0524", ""},
        // Between 0 and 1024 sparks; 32 by default.
        {"target_splash", "count", "count", "", "count 0", "count 0", "count 1"},
        {"target_splash", "angle", "direction", "direction -0 0 -1", "direction 0.0523 0 -0.9986",
         "direction -0 0 -1"},
    };
    for (const KeyCase& c : cases) {
        const Kind& kind = kindOf(c.classname);
        const std::string keyless = instanceOf(world(withKey(kind, nullptr, nullptr)), kind);
        ASSERT_EQ(fieldLine(keyless, c.field), c.byDefault) << c.classname << " " << c.key << "\n" << keyless;
        const struct {
            const char* text;
            const char* expected; // null: the instance is the one without the key
        } texts[] = {{"x", nullptr}, {"", nullptr}, {"1e999", c.huge}, {"-3", c.minusThree}, {"0", c.zero}};
        for (const auto& t : texts) {
            SCOPED_TRACE(std::string(c.classname) + " \"" + c.key + "\" \"" + t.text + "\"");
            const std::string fields = instanceOf(world(withKey(kind, c.key, t.text)), kind);
            EXPECT_EQ(fieldLine(fields, c.field), t.expected ? t.expected : c.byDefault) << fields;
            if (!t.expected) {
                EXPECT_EQ(fields, keyless);
            }
        }
    }
}

} // namespace
} // namespace brushlight

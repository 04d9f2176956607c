/*
 * Converts short entity lists to VRML text through convertLogic and compares that text, piece by
 * piece, with what splashes and lasers should turn into. The helpers splash and laser build one
 * entity each from a fixed part plus the keys under test, and kTimer is appended where something
 * has to fire them. Ids such as L1 are numbered in the order the entities are listed, so
 * reordering a test's entities changes the expected strings. Most numbers in those strings are map
 * units times the scale 0.05, with map x, y, z written as VRML -z, -x, y.
 */
#include "entities/Effects.h"

#include "LogicTestSupport.h"
#include "support/WorldText.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace brushlight {
namespace {

using test::convertLogic;
using test::withoutProtos;

// A timer that fires the splashes named "sp"; splashes come first in the table.
constexpr const char* kTimer = R"({"classname" "func_timer" "spawnflags" "1" "target" "sp"})";

// The keys are pasted in as they are, so they must be complete quoted pairs. Every splash shares
// the name "sp", so a single kTimer fires all the splashes in a test.
std::string splash(const std::string& keys)
{
    return R"({"classname" "target_splash" "targetname" "sp" "origin" "64 -32 16" )" + keys + "}";
}

// There is no targetname here: a laser that should be fired must bring its own in the keys, and
// otherwise needs spawnflags bit 1 to be on.
std::string laser(const std::string& keys)
{
    return R"({"classname" "target_laser" "origin" "0 0 0" )" + keys + "}";
}

TEST(EffectsTest, WhichSplashesAndLasersAreConverted)
{
    struct Case {
        const char* what;
        std::string entities;
        test::LogicOptions options;
        const char* present; // null: neither a Splash nor a Laser is written
    };
    // The spark cases differ from the first in one condition each: the palette, the effects
    // option, the kind in "sounds", or something that fires it. A laser needs bit 1 or a firer;
    // spawnflags 2 only picks a colour, so that one is dropped. A target at the laser's own origin
    // leaves the beam no direction.
    const Case cases[] = {
        {"spark", splash(R"("sounds" "1")") + kTimer, {}, "Splash {"},
        {"spark without a palette", splash(R"("sounds" "1")") + kTimer, {.palette = false}, nullptr},
        {"spark with effects off", splash(R"("sounds" "1")") + kTimer, {.effects = false}, nullptr},
        {"other splash kind", splash(R"("sounds" "2")") + kTimer, {}, nullptr},
        {"splash without kind", splash("") + kTimer, {}, nullptr},
        {"spark nothing fires", splash(R"("sounds" "1")"), {}, nullptr},
        {"laser on from the start", laser(R"("spawnflags" "1")"), {}, "Laser {"},
        {"laser fired by a timer", laser(R"("targetname" "sp")") + kTimer, {}, "Laser {"},
        {"laser neither on nor fired", laser(R"("spawnflags" "2")"), {}, nullptr},
        {"laser without a palette", laser(R"("spawnflags" "1")"), {.palette = false}, nullptr},
        {"laser aiming at what is not converted", laser(R"("spawnflags" "1" "target" "x")"), {}, nullptr},
        {"laser aiming at its own place", laser(R"("spawnflags" "1" "target" "s")")
                                              + R"({"classname" "test_sink" "targetname" "s" "origin" "0 0 0"})",
         {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = convertLogic(c.entities, c.options).text;
        if (c.present) {
            EXPECT_NE(text.find(c.present), std::string::npos) << text;
        } else {
            // The brace matters: a PROTO declaration has a square bracket after its name, so only
            // an instance matches.
            EXPECT_EQ(text.find("Splash {"), std::string::npos);
            EXPECT_EQ(text.find("Laser {"), std::string::npos);
        }
    }
}

// Origin 64 -32 16 at scale 0.05 is written 1.6 0.8 -3.2; the colour list of the
// default count is shared (L5 after three splashes L1 to L3 and the timer L4).
TEST(EffectsTest, SplashesOfTheDefaultCountShareOneColourList)
{
    // Angle -2 points down, a missing angle means map +x (VRML -z), and 90 means map +y (VRML -x),
    // which gives the three directions expected below.
    const std::string text =
        withoutProtos(convertLogic(splash(R"("sounds" "1" "angle" "-2")") + splash(R"("sounds" "1")")
                                       + splash(R"("sounds" "1" "angle" "90")") + kTimer)
                          .text);
    EXPECT_EQ(test::occurrences(text, "color DEF L5 Color {\n\t\tcolor [\n"), 1u) << text;
    EXPECT_NE(text.find("DEF L1 Splash {\n\tlocation 1.6 0.8 -3.2\n\tdirection -0 -1 -0\n\tcolor DEF L5 Color {"),
              std::string::npos)
        << text;
    // USE is valid only after the DEF in the text, so the first splash has to carry the list and
    // the later ones refer to it.
    EXPECT_NE(text.find("DEF L2 Splash {\n\tlocation 1.6 0.8 -3.2\n\tdirection -0 0 -1\n\tcolor USE L5\n}\n"),
              std::string::npos);
    EXPECT_NE(text.find("DEF L3 Splash {\n\tlocation 1.6 0.8 -3.2\n\tdirection -1 0 -0\n\tcolor USE L5\n}\n"),
              std::string::npos);
    // 32 colours of the spark entries 222 .. 229 of the grey palette, eight to a line.
    const std::string open = "color DEF L5 Color {\n\t\tcolor [\n";
    const std::size_t from = text.find(open) + open.size();
    // The slice stops before the closing bracket's tabs, so the list keeps its last newline, which
    // the regex below requires.
    const std::string list = text.substr(from, text.find("\t\t]\n\t}\n}\n", from) - from);
    EXPECT_EQ(test::occurrences(list, "0."), 3u * 32) << list;
    EXPECT_EQ(test::occurrences(list, ",\n"), 3u);
    // Entry 222 is 222/255 = 0.87 and entry 229 is 229/255 = 0.898, written 0.9 without a trailing
    // zero. Each component may therefore be 0.87, 0.88, 0.89 or 0.9, and nothing else may stand in
    // the list.
    EXPECT_TRUE(std::regex_match(list, std::regex(R"(((\t\t\t|, |,\n\t\t\t)0\.(8[7-9]|9) 0\.(8[7-9]|9) 0\.(8[7-9]|9)){32}\n)")))
        << list;
}

TEST(EffectsTest, SplashWithItsOwnCountHasItsOwnColours)
{
    // Only the first element names the pair type; the bare braces after it take no part in
    // deducing it. A negative count is treated as 0.
    const auto cases = {
        std::pair<const char*, std::size_t>{"10", 10},
        {"1", 1},
        {"0", 0},
        {"-5", 0},
    };
    for (const auto& [count, colours] : cases) {
        SCOPED_TRACE(count);
        const std::string text =
            withoutProtos(convertLogic(splash(std::string(R"("sounds" "1" "count" ")") + count + "\"") + kTimer).text);
        const std::string head = "DEF L1 Splash {\n\tlocation 1.6 0.8 -3.2\n\tdirection -0 0 -1\n\tcount "
                                 + std::to_string(colours) + "\n\tcolor Color {\n\t\tcolor [\n";
        // A fatal check, because the slice below skips head.size() characters and means nothing if
        // the text starts differently.
        ASSERT_EQ(text.rfind(head, 0), 0u) << text;
        const std::string list = text.substr(head.size(), text.find("\t\t]\n") - head.size());
        EXPECT_EQ(test::occurrences(list, "0."), 3 * colours) << list;
        // Ten colours: a line break after the second (n = 9), the list closed after the tenth.
        if (colours == 10) {
            // Lines break where a multiple of eight colours is left: 10 - 2 = 8 gives a line of
            // two and a line of eight, while 32 splits evenly.
            EXPECT_TRUE(std::regex_match(list, std::regex(R"(\t\t\t[^\n,]+, [^\n,]+,\n\t\t\t([^\n,]+, ){7}[^\n,]+\n)")))
                << list;
        }
        // With no colours the brackets are still written, with an empty line between them.
        if (colours == 0) {
            EXPECT_EQ(list, "\n");
        }
    }
}

// c = scale x 1.5 x 0.2 = 0.015 at scale 0.05.
TEST(EffectsTest, SplashProtoNumbersFollowTheScaleAndTheSoundVariantAddsTheSpark)
{
    for (const bool sounds : {false, true}) {
        SCOPED_TRACE(sounds);
        const auto r = convertLogic(splash(R"("sounds" "1")") + kTimer, {.sounds = sounds, .stereo = false});
        const std::string text = test::withoutLayout(r.text);
        // The expected strings hold no tabs because withoutLayout is applied first, so indentation
        // is not checked here.
        EXPECT_NE(text.find("DEF TM TimeSensor {\ncycleInterval 1.5\nstartTime IS input\n}\n"), std::string::npos);
        // In terms of c, 0.06 is 4c, the spread 0.15 below is 10c and the drop 0.135 is 9c. The
        // five steps get the keys 0, 0.25, 0.5, 0.75 and 1.
        EXPECT_NE(text.find("function initialize () {\ndir = dir.multiply(0.06);\npv = new MFVec3f;\npv.length = 5*count;\n"),
                  std::string::npos);
        EXPECT_NE(text.find("\nps[i][j] = (2*Math.random()-1)*0.15;\nfor (i = 0, k = 0; i < 5; i++) {\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("dir.y -= 0.135;\npk[i] = i / 4;\n}\n"), std::string::npos);
        const std::string sound = "Sound {\nlocation IS location\npriority .6\nspatialize FALSE\nmaxBack 10\nmaxFront 10\n"
                                  "minBack 2\nminFront 2\nsource AudioClip {\nurl \"world/spark1.wav\"\n"
                                  "startTime IS input\n}\n}\nDEF SC Script {\n";
        // Both runs search for the same block, which must be there with sounds on and absent with
        // sounds off; the list of sound files has to agree with it.
        EXPECT_EQ(text.find(sound) != std::string::npos, sounds);
        EXPECT_EQ(r.sounds, sounds ? std::vector<std::string>{"world/spark1.wav"} : std::vector<std::string>{});
    }
}

// The laser is L1, the sink it aims at L2.
std::string aimedLaser(const std::string& sinkOrigin, const std::string& keys = R"("spawnflags" "1")")
{
    // The laser stands at the map origin, so the sink's origin is also the vector of the beam.
    return laser(keys + R"( "target" "s")") + R"({"classname" "test_sink" "targetname" "s" "origin" ")" + sinkOrigin
           + "\"}";
}

// The five colours of a laser whose spawnflags set no colour bit.
const std::string kBlack = "colors [0 0 0, 0 0 0, 0 0 0, 0 0 0, 0 0 0]\n";

TEST(EffectsTest, LaserBeamRunsFromItsOriginToItsTargetOrWhereItsRayEnds)
{
    struct Case {
        const char* what;
        std::string entities;
        std::string expected;
    };
    // The location is the middle of the beam: 256 units up is 256 x 0.05 = 12.8 long, centred at
    // 6.4. A ray that hits nothing ends after 100 units, which is length 5. Flags 66 are 64 (fat,
    // radius 0.4) plus 2 (a colour); without bit 1 the beam starts with enabled FALSE and waits
    // for the timer's route.
    const Case cases[] = {
        // A vertical beam keeps the default rotation.
        {"straight up", aimedLaser("0 0 256"),
         "DEF L1 Laser {\n\tlocation -0 6.4 -0\n\tlength 12.8\n\t" + kBlack + "}\nDEF L2 Sink {\n}\n"},
        // 135 degrees about the VRML axis (-1, 0, 0); no route to what it aims at.
        {"along +x and down", aimedLaser("100 0 -100"),
         "DEF L1 Laser {\n\tlocation -0 -2.5 -2.5\n\tlength 7.0711\n\trotation -1 0 0 2.3562\n\t" + kBlack
             + "}\nDEF L2 Sink {\n}\n"},
        {"no target, angle 0, nothing hit", laser(R"("spawnflags" "1" "angle" "0")"),
         "Laser {\n\tlocation -0 0 -2.5\n\tlength 5\n\trotation -1 0 0 1.5708\n\t" + kBlack + "}\n"},
        {"red and fat, fired", laser(R"("spawnflags" "66" "targetname" "sp" "angle" "-1")") + kTimer,
         "DEF L1 Laser {\n\tlocation -0 2.5 -0\n\tlength 5\n\tradius 0.4\n\tcolors [0.94 0.94 0.94, 0.94 0.94 0.94, "
         "0.95 0.95 0.95, 0.95 0.95 0.95, 0.94 0.94 0.94]\n\tenabled FALSE\n}\nDEF L2 Timer {\n}\n"
         "ROUTE L2.output TO L1.input\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(withoutProtos(convertLogic(c.entities).text), c.expected);
    }
    // Four of the five colours are listed for each bit, enough to tell the rows apart; the search
    // adds the comma that leads to the fifth.
    const std::string colours[] = {"0.94 0.94 0.94, 0.94 0.94 0.94, 0.95 0.95 0.95, 0.95 0.95 0.95",
                                   "0.83 0.83 0.83, 0.82 0.82 0.82, 0.82 0.82 0.82, 0.82 0.82 0.82",
                                   "0.95 0.95 0.95, 0.95 0.95 0.95, 0.95 0.95 0.95, 0.95 0.95 0.95",
                                   "0.87 0.87 0.87, 0.87 0.87 0.87, 0.87 0.87 0.87, 0.86 0.86 0.86",
                                   "0.89 0.89 0.89, 0.89 0.89 0.89, 0.88 0.88 0.88, 0.88 0.88 0.88"};
    for (int i = 0; i < 5; ++i) {
        const int bit = 2 << i;
        SCOPED_TRACE(bit);
        // The next higher bit is set as well, to show that the lowest colour bit wins: flags 7 (1,
        // 2 and 4) give the first row. For 32 the extra bit is 64, which makes the beam fat and
        // leaves its colours alone.
        const std::string text = convertLogic(laser("\"spawnflags\" \"" + std::to_string(bit | 1 | (bit << 1)) + "\"")).text;
        EXPECT_NE(text.find("\tcolors [" + colours[i] + ", "), std::string::npos) << text;
    }
}

TEST(EffectsTest, LaserProtoRadiusFollowsTheScale)
{
    const std::string text = test::withoutLayout(convertLogic(laser(R"("spawnflags" "1")")).text);
    // Searching backwards from position 0 makes this a prefix test, so the PROTO must open the
    // output. Its default radius 0.1 is 2 map units at scale 0.05.
    EXPECT_EQ(text.rfind("PROTO Laser [\nfield SFVec3f location 0 0 0\nfield SFRotation rotation 0 1 0 0\n"
                         "field SFFloat length 0\nfield SFFloat radius 0.1\nfield MFColor colors []\n"
                         "field SFBool enabled TRUE\neventIn SFTime input\n]{\n",
                         0),
              0u);
    // The event's value is ignored: each input flips the timer, so firing a laser twice returns it
    // to the state it started in.
    EXPECT_NE(text.find("function input (val) {\ntimer.enabled = !timer.enabled;\n}\n"), std::string::npos);
}

} // namespace
} // namespace brushlight

/*
 * Turns short entity strings into VRML text and compares it with the Viewpoint nodes expected for
 * player starts. A local helper builds a new map for each conversion, so deathmatch numbering
 * begins at 0 again each time. Most checks compare the whole output, so an extra node or field
 * fails them as surely as a missing one.
 */
#include "entities/Viewpoints.h"

#include "EntityTestMap.h"

#include <gtest/gtest.h>

#include <string>

namespace brushlight {
namespace {

using test::EntityTestMap;

std::string convert(const std::string& entities, bool crossLevel = false)
{
    EntityTestMap map(entities);
    map.job.doCrossLevel = crossLevel;
    return map.convert();
}

// The writer starts with centre 0 0 0 and scale 1: map (x, y, z) is written -y z -x.
TEST(ViewpointsTest, SinglePlayerStartComesFirstAndDeathmatchStartsAreNumbered)
{
    const std::string text = convert(R"({"classname" "info_player_deathmatch" "origin" "10 20 30"})"
                                     R"({"classname" "info_player_start" "origin" "64 -32 16"})"
                                     R"({"classname" "info_player_deathmatch" "origin" "0 0 0" "targetname" "dm"})");
    // The single-player start is second in the input but first in the output, while the deathmatch
    // starts keep their map order. For 64 -32 16 the position is -(-32), 16, -64. Negating a zero
    // coordinate gives the -0 seen in the last node.
    EXPECT_EQ(text, "Viewpoint {\n\tposition 32 16 -64\n\tdescription \"Start\"\n}\n"
                    "Viewpoint {\n\tposition -20 30 -10\n\tdescription \"Deathmatch 0\"\n}\n"
                    "Viewpoint {\n\tposition -0 0 -0\n\tdescription \"Deathmatch 1\"\n}\n");
}

TEST(ViewpointsTest, NamedStartIsDefinedUnderItsNameOnlyWithCrossLevelLinks)
{
    const std::string start = R"({"classname" "info_player_start" "origin" "0 0 8" "targetname" "e1m1"})";
    const std::string body = "Viewpoint {\n\tposition -0 8 -0\n\tdescription \"From e1m1\"\n}\n";
    EXPECT_EQ(convert(start), body);
    EXPECT_EQ(convert(start, true), "DEF e1m1 " + body);

    // A deathmatch start's target name plays no part.
    EXPECT_EQ(convert(R"({"classname" "info_player_deathmatch" "origin" "0 0 8" "targetname" "e1m1"})", true),
              "Viewpoint {\n\tposition -0 8 -0\n\tdescription \"Deathmatch 0\"\n}\n");
}

// A name from the map is a valid DEF name and an escaped VRML string; a long
// one is cut to the 63-character description.
TEST(ViewpointsTest, TargetNamesAreMadeSafe)
{
    // The raw string holds one backslash. In the DEF name the leading digit gets an underscore
    // before it, and the space and backslash each become one; the description keeps the name and
    // doubles the backslash.
    EXPECT_EQ(convert(R"({"classname" "info_player_start" "origin" "0 0 0" "targetname" "2 a\b"})", true),
              "DEF _2_a_b Viewpoint {\n\tposition -0 0 -0\n\tdescription \"From 2 a\\\\b\"\n}\n");

    const std::string longName(70, 'n');
    const std::string text =
        convert(R"({"classname" "info_player_start" "origin" "0 0 0" "targetname" ")" + longName + "\"}");
    // "From " takes 5 of the 63 characters, which leaves 58 of the 70 letters.
    EXPECT_NE(text.find("description \"From " + std::string(58, 'n') + "\"\n"), std::string::npos) << text;
}

TEST(ViewpointsTest, OrientationOnlyForANonZeroAngle)
{
    struct Case {
        const char* angleKey;
        const char* orientation;
    };
    // An empty or unreadable angle counts as 0, and 0 writes no orientation line. Other angles
    // become radians with their sign kept: -90 gives -1.5708.
    const Case cases[] = {
        {"", ""},
        {R"("angle" "0")", ""},
        {R"("angle" "")", ""},
        {R"("angle" "x")", ""},
        {R"("angle" "-90")", "\torientation 0 1 0 -1.5708\n"},
        {R"("angle" "180")", "\torientation 0 1 0 3.1416\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angleKey);
        EXPECT_EQ(convert(std::string(R"({"classname" "info_player_start" "origin" "0 0 0" )") + c.angleKey + "}"),
                  std::string("Viewpoint {\n\tposition -0 0 -0\n") + c.orientation
                      + "\tdescription \"Start\"\n}\n");
    }
}

TEST(ViewpointsTest, StartWithoutUsableOriginIsNotConverted)
{
    // One origin has an unreadable third number and the other is absent; either is enough to drop
    // the start.
    EXPECT_EQ(convert(R"({"classname" "info_player_start" "origin" "0 0 abc"})"
                      R"({"classname" "info_player_deathmatch"})"),
              "");
}

} // namespace
} // namespace brushlight

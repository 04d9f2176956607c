/*
 * Checks the filling of PROTO text templates by running the real writer and reading back the world
 * it produced. The first two tests feed small templates through a VrmlWriter on a temporary file:
 * one compares the filled text, the other expects a ProtoTextError and no output from the failed
 * call. The last test takes the folder's real PROTO writers and has a parser read a small world
 * made with each, in both layouts.
 */
#include "vrml/ProtoText.h"

#include "support/ProtoCheck.h"
#include "support/TempFiles.h"
#include "support/WorldText.h"
#include "vrml/ClusterWriter.h"
#include "vrml/EmbeddedProtos.h"
#include "vrml/LightStyleNodes.h"
#include "vrml/VrmlWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

namespace brushlight {
namespace {

// What writeProtoText writes for text and values, through a writer of either layout.
std::string filled(std::string_view text, std::initializer_list<ProtoValue> values, bool compress = false)
{
    test::TempDir dir;
    const std::string path = dir.file("fill.wrl");
    {
        // The inner block ends the writer's life after finish and before the file is read, while
        // the folder outlives both.
        VrmlWriter writer(path, compress);
        writeProtoText(writer, text, values);
        writer.finish();
    }
    return test::worldText(path, compress);
}

TEST(ProtoTextTest, NumbersInTheWritersFormatAndPartsByTheirFlags)
{
    const std::string_view text = "size ${EDGE} ${EDGE}\n${begin MONO}spatialize FALSE\n${end MONO}max ${MAX}\n";
    EXPECT_EQ(filled(text, {{"EDGE", 40.0}, {"MAX", 0.5}, {"MONO", true}}), "size 40 40\nspatialize FALSE\nmax 0.5\n");
    // With MONO false the markers and the line between them go, and the compressed layout writes
    // 0.5 as .5.
    EXPECT_EQ(filled(text, {{"EDGE", 40.0}, {"MAX", 0.5}, {"MONO", false}}, true), "size 40 40\nmax .5\n");
    EXPECT_EQ(filled("no placeholders {}\n", {}), "no placeholders {}\n");
    // Parts nest; a dropped part drops what it holds.
    const std::string_view nested = "a${begin OUTER}b${begin INNER}c${end INNER}d${end OUTER}e\n";
    EXPECT_EQ(filled(nested, {{"OUTER", true}, {"INNER", false}}), "abde\n");
    EXPECT_EQ(filled(nested, {{"OUTER", false}, {"INNER", true}}), "ae\n");
    EXPECT_EQ(filled(nested, {{"OUTER", true}, {"INNER", true}}), "abcde\n");
}

TEST(ProtoTextTest, AFaultOfTheTextWritesNothing)
{
    // In order: a name with no value, a placeholder never closed, a flag used as a number, a
    // number used as a flag, a part left open, an end with no begin, and parts that cross.
    const std::string_view faults[] = {
        "a ${MISSING} b\n", "a ${UNCLOSED\n", "${FLAG}\n", "${begin NUMBER}x${end NUMBER}\n",
        "${begin FLAG}x\n", "x${end FLAG}\n", "${begin FLAG}${begin OTHER}${end FLAG}${end OTHER}\n",
    };
    for (const std::string_view text : faults) {
        SCOPED_TRACE(text);
        test::TempDir dir;
        const std::string path = dir.file("fault.wrl");
        {
            VrmlWriter writer(path, false);
            writer.putText("before\n");
            // Several faults come after good text, such as the x before a stray end, so the whole
            // text has to be checked before its first byte is put.
            EXPECT_THROW(writeProtoText(writer, text, {{"NUMBER", 1.0}, {"FLAG", true}, {"OTHER", true}}),
                         ProtoTextError);
            writer.finish();
        }
        EXPECT_EQ(test::worldText(path, false), "before\n");
    }
}

// The PROTOs of this folder (the Cluster, the light styles' clock), declared
// and instanced in a world of either layout, parse, and every embedded text
// is one of them.
TEST(ProtoTextTest, FolderProtosParseInASmallWorld)
{
    const std::pair<const char*, ProtoWriter> protos[] = {{"Cluster", writeClusterProto},
                                                         {"LightStyles", writeLightStylesProto}};
    // Equal counts catch a row here with no embedded text, and the name search below catches a
    // text with no row, so a new PROTO needs its own row.
    ASSERT_EQ(vrmlProtos().size(), std::size(protos));
    for (const EmbeddedProto& text : vrmlProtos())
        EXPECT_TRUE(std::any_of(std::begin(protos), std::end(protos), [&](const auto& p) { return text.name == p.first; }))
            << text.name;
    for (const auto& [name, writer] : protos)
        for (const bool compress : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << (compress ? " compressed" : ""));
            const test::ProtoWorld world = test::writeProtoWorld(writer, name, {.compress = compress});
            EXPECT_NE(world.text.find(std::string("PROTO ") + name + " ["), std::string::npos);
            EXPECT_EQ(world.text.find("${"), std::string::npos);
            EXPECT_EQ(world.parserErrors, "");
        }
}

} // namespace
} // namespace brushlight

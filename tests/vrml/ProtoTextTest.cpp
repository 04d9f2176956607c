#include "vrml/ProtoText.h"

#include "support/ProtoCheck.h"
#include "support/TempFiles.h"
#include "support/WorldText.h"
#include "vrml/ClusterWriter.h"
#include "vrml/EmbeddedProtos.h"
#include "vrml/VrmlWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace brushlight {
namespace {

// What writeProtoText writes for text and values, through a writer of either layout.
std::string filled(std::string_view text, std::initializer_list<ProtoValue> values, bool compress = false)
{
    test::TempDir dir;
    const std::string path = dir.file("fill.wrl");
    {
        VrmlWriter writer(path, compress);
        writeProtoText(writer, text, values);
        writer.finish();
    }
    return test::worldText(path, compress);
}

TEST(ProtoTextTest, PlaceholdersTakeNumbersInTheWritersFormatAndTexts)
{
    const std::string_view text = "size ${EDGE} ${EDGE} ${EDGE}\n${LINE}max ${MAX}\n";
    EXPECT_EQ(filled(text, {{"EDGE", 40.0}, {"MAX", 0.5}, {"LINE", "spatialize FALSE\n"}}),
              "size 40 40 40\nspatialize FALSE\nmax 0.5\n");
    EXPECT_EQ(filled(text, {{"EDGE", 40.0}, {"MAX", 0.5}, {"LINE", ""}}, true), "size 40 40 40\nmax .5\n");
    EXPECT_EQ(filled("no placeholders {}\n", {}), "no placeholders {}\n");
}

TEST(ProtoTextTest, PlaceholderWithoutValueIsAFaultOfTheText)
{
    for (const std::string_view text : {"a ${MISSING} b\n", "a ${UNCLOSED\n"}) {
        SCOPED_TRACE(text);
        test::TempDir dir;
        VrmlWriter writer(dir.file("fault.wrl"), false);
        EXPECT_THROW(writeProtoText(writer, text, {{"OTHER", 1.0}}), ProtoTextError);
    }
}

// The Cluster PROTO, the one of this folder, declared and instanced in a
// world of either layout, parses, and its embedded text is the one written.
TEST(ProtoTextTest, ClusterProtoParsesInASmallWorld)
{
    ASSERT_EQ(vrmlProtos().size(), 1u);
    EXPECT_EQ(vrmlProtos()[0].name, "Cluster");
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        const test::ProtoWorld world = test::writeProtoWorld(writeClusterProto, "Cluster", {.compress = compress});
        EXPECT_NE(world.text.find("PROTO Cluster ["), std::string::npos);
        EXPECT_EQ(world.text.find("${"), std::string::npos);
        EXPECT_EQ(world.parserErrors, "");
    }
}

} // namespace
} // namespace brushlight

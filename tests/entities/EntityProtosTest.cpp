// Every PROTO text of the entity converters (src/entities/protos/*.wrl),
// written by its PROTO writer into a small world with one instance: its
// placeholders are filled and a VRML parser accepts it, in both layouts, with
// stereo on and off.

#include "entities/EmbeddedProtos.h"
#include "entities/Speakers.h"
#include "support/ProtoCheck.h"
#include "support/WorldText.h"

#include <gtest/gtest.h>

#include <string>

namespace brushlight {
namespace {

struct ProtoRow {
    const char* name;
    ProtoWriter writer;
};

// One row per embedded text; a new text needs its row here.
const ProtoRow kProtos[] = {
    {"LocalSpeaker", writeLocalSpeakerProto},
    {"SimpleSpeaker", writeSimpleSpeakerProto},
    {"WorldSpeaker", writeWorldSpeakerProto},
};

TEST(EntityProtosTest, EveryEmbeddedTextHasARow)
{
    for (const EmbeddedProto& text : entityProtos()) {
        bool found = false;
        for (const ProtoRow& row : kProtos)
            found = found || text.name == row.name;
        EXPECT_TRUE(found) << "no row for " << text.name;
    }
}

TEST(EntityProtosTest, EveryProtoIsFilledAndParsesInASmallWorld)
{
    for (const ProtoRow& row : kProtos)
        for (const bool compress : {false, true})
            for (const bool stereo : {true, false}) {
                SCOPED_TRACE(testing::Message() << row.name << (compress ? " compressed" : "") << (stereo ? "" : " mono"));
                const test::ProtoWorld world = test::writeProtoWorld(row.writer, row.name, {compress, stereo});
                EXPECT_NE(world.text.find(std::string("PROTO ") + row.name + " ["), std::string::npos);
                EXPECT_EQ(world.text.find("${"), std::string::npos) << world.text;
                EXPECT_EQ(world.parserErrors, "");
            }
}

// At the default scale the audible range is 20 units, the full level 2 and
// the proximity box 40 on a side; the positioned speakers are spatialized
// unless stereo is off, the world speaker never.
TEST(EntityProtosTest, SpeakerRangesFollowTheScaleAndStereo)
{
    for (const ProtoWriter writer : {writeSimpleSpeakerProto, writeLocalSpeakerProto})
        for (const bool stereo : {true, false}) {
            const std::string text = test::withoutLayout(test::writeProtoWorld(writer, "SimpleSpeaker", {.stereo = stereo}).text);
            EXPECT_NE(text.find("size 40 40 40\n"), std::string::npos) << text;
            EXPECT_NE(text.find("maxBack 20\nmaxFront 20\nminBack 2\nminFront 2\n"), std::string::npos) << text;
            EXPECT_EQ(test::occurrences(text, "spatialize FALSE\nmaxBack"), stereo ? 0u : 1u) << text;
        }
    const std::string large = test::withoutLayout(test::writeProtoWorld(writeSimpleSpeakerProto, "SimpleSpeaker", {.scale = 1}).text);
    EXPECT_NE(large.find("size 800 800 800\n"), std::string::npos) << large;
    EXPECT_NE(large.find("maxBack 400\n"), std::string::npos) << large;
    EXPECT_EQ(test::occurrences(test::withoutLayout(test::writeProtoWorld(writeWorldSpeakerProto, "WorldSpeaker", {}).text),
                                "spatialize FALSE\n"),
              1u);
}

} // namespace
} // namespace brushlight

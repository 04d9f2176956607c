// Every PROTO text of the entity converters (src/entities/protos/*.wrl),
// written by its PROTO writer into a small world with one instance: its
// placeholders are filled and a VRML parser accepts it, in both layouts, with
// stereo on and off.

#include "entities/Buttons.h"
#include "entities/Doors.h"
#include "entities/Effects.h"
#include "entities/Explosives.h"
#include "entities/EmbeddedProtos.h"
#include "entities/Lights.h"
#include "entities/LogicEntities.h"
#include "entities/Messages.h"
#include "entities/Platforms.h"
#include "entities/Rotating.h"
#include "entities/Speakers.h"
#include "entities/Trains.h"
#include "entities/Walls.h"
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

// Every PROTO writer, by the PROTO it declares (a text with optional parts
// has a writer for each kind); every embedded text needs a row here.
const ProtoRow kProtos[] = {
    {"LocalSpeaker", writeLocalSpeakerProto},
    {"SimpleSpeaker", writeSimpleSpeakerProto},
    {"WorldSpeaker", writeWorldSpeakerProto},
    {"Timer", writeTimerProto},
    {"Trigger", writeTriggerProto},
    {"Counter", writeCounterProto},
    {"CounterMsg", writeCounterMsgProto},
    {"Relay", writeRelayProto},
    {"Router", writeRouterProto},
    {"ChangeLevel", writeChangeLevelProto},
    {"Console", writeConsoleProto},
    {"Console", writeConsoleSoundProto},
    {"Message", writeMessageProto},
    {"Splash", writeSplashProto},
    {"Splash", writeSplashSoundProto},
    {"Laser", writeLaserProto},
    {"Door", writeDoorProto},
    {"DoorRotating", writeDoorRotatingProto},
    {"DoorSpeaker", writeDoorSpeakerProto},
    {"Button", writeButtonProto},
    {"Plat", writePlatProto},
    {"PlatSpeaker", writePlatSpeakerProto},
    {"Train", writeTrainProto},
    {"Wall", writeWallProto},
    {"Explosive", writeExplosiveProto},
    {"Rotating", writeRotatingProto},
    {"SwitchedLight", writeSwitchedLightProto},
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
    const std::pair<ProtoWriter, const char*> speakers[] = {{writeSimpleSpeakerProto, "SimpleSpeaker"},
                                                            {writeLocalSpeakerProto, "LocalSpeaker"}};
    for (const auto& [writer, name] : speakers)
        for (const bool stereo : {true, false}) {
            const std::string text = test::withoutLayout(test::writeProtoWorld(writer, name, {.stereo = stereo}).text);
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

// The splash's spark sound and the console's talk sound are parts of their
// texts, kept only by the writers with sound; the splash's numbers follow the
// scale, and its sound is not spatialized without stereo.
TEST(EntityProtosTest, OptionalPartsAndSplashNumbers)
{
    const auto text = [](ProtoWriter writer, const char* name, test::ProtoWorldOptions options = {}) {
        return test::withoutLayout(test::writeProtoWorld(writer, name, options).text);
    };
    EXPECT_EQ(text(writeConsoleProto, "Console").find("misc/talk1.wav"), std::string::npos);
    EXPECT_NE(text(writeConsoleSoundProto, "Console").find("url \"misc/talk1.wav\"\n"), std::string::npos);
    const std::string silent = text(writeSplashProto, "Splash");
    EXPECT_EQ(silent.find("Sound {"), std::string::npos);
    // Scale 0.05: each point spreads 0.15 on every axis, flies 0.06 per frame and falls 0.135.
    EXPECT_NE(silent.find("dir = dir.multiply(0.06);\n"), std::string::npos) << silent;
    EXPECT_NE(silent.find("ps[i][j] = (2*Math.random()-1)*0.15;\n"), std::string::npos) << silent;
    EXPECT_NE(silent.find("dir.y -= 0.135;\n"), std::string::npos) << silent;
    for (const bool stereo : {true, false}) {
        const std::string sound = text(writeSplashSoundProto, "Splash", {.stereo = stereo});
        EXPECT_NE(sound.find(std::string("priority .6\n") + (stereo ? "" : "spatialize FALSE\n")
                             + "maxBack 10\nmaxFront 10\nminBack 2\nminFront 2\n"),
                  std::string::npos)
            << sound;
    }
    EXPECT_NE(text(writeLaserProto, "Laser").find("field SFFloat radius 0.1\n"), std::string::npos);
}

} // namespace
} // namespace brushlight

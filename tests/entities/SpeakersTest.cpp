#include "entities/Speakers.h"

#include "EntityTestMap.h"
#include "entities/EntityHandlerTable.h"
#include "input/Entity.h"
#include "support/ExternalTools.h"
#include "support/TempFiles.h"
#include "support/WorldText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace brushlight {
namespace {

using test::EntityTestMap;

// Each PROTO declaration, as collapseProtos cuts it down; their texts, with
// the placeholders filled at this scale and with stereo off, are checked by
// the PROTO tests.
const std::string kSimpleProto = "PROTO SimpleSpeaker\n";
const std::string kLocalProto = "PROTO LocalSpeaker\n";
const std::string kWorldProto = "PROTO WorldSpeaker\n";

// Fires its targets, as a button or trigger does; writes nothing itself.
bool acceptSource(ConversionEntry&, EntityContext&) { return true; }
void writeNothing(ConversionEntry&, EntityContext&, VrmlWriter&) {}
constexpr EntityConverter fireTargets{acceptSource, writeNothing};

const HandlerRow& speakerRow()
{
    for (const HandlerRow& row : entityHandlerTable())
        if (std::strcmp(row.classname, "target_speaker") == 0)
            return row;
    static const HandlerRow none{"", {nullptr, nullptr}, 0, nullptr};
    return none;
}

// The program's speaker row and a source that can target.
const HandlerRow kTable[] = {
    speakerRow(),
    {"test_source", fireTargets, kAlwaysAllowed | kNeedsAnimation | kCanTarget, nullptr},
};

// A source that targets the speaker named "s"; the speaker comes first in the
// table, so it is L1 and the source L2.
constexpr const char* kSource = R"({"classname" "test_source" "target" "s"})";
constexpr const char* kRoute = "ROUTE L2.output TO L1.input\n";

struct Options {
    bool staticSounds = true;
    bool animSounds = true;
    bool animation = true;
    bool stereo = true;
};

struct Result {
    std::string text; // with the PROTO declarations collapsed
    std::string raw;  // as written
    std::vector<std::string> sounds;
    std::vector<std::string> infos;
};

Result convert(const std::string& entities, Options options = {})
{
    EntityTestMap map(entities);
    map.job.doSounds = 1;
    map.job.doStaticSnds = options.staticSounds;
    map.job.doAnimSnds = options.animSounds;
    map.job.doAnimation = options.animation;
    Result result;
    result.raw = map.convert(kTable, [&](VrmlWriter& w) {
        w.scale = 0.05f;
        w.stereo = options.stereo;
    });
    result.text = test::collapseProtos(result.raw);
    result.sounds = map.job.sounds;
    result.infos = map.logTexts('i');
    return result;
}

std::string speaker(const std::string& keys)
{
    return R"({"classname" "target_speaker" "noise" "world/hum.wav" )" + keys + "}";
}

// Origin "64 -32 16" at scale 0.05 is written 1.6 0.8 -3.2.
constexpr const char* kAt = R"("origin" "64 -32 16")";
const std::string kSimple = "SimpleSpeaker {\n\tlocation 1.6 0.8 -3.2\n\turl \"world/hum.wav\"\n}\n";
const std::string kLocal = "DEF L1 LocalSpeaker {\n\tlocation 1.6 0.8 -3.2\n\turl \"world/hum.wav\"\n}\n";

TEST(SpeakersTest, GatesChooseWhichSpeakersAreWrittenAndAsWhat)
{
    struct Case {
        const char* what;
        std::string entities;
        Options options;
        std::string expected; // empty: nothing written, no sound added
    };
    const std::string looping = std::string(kAt) + R"( "spawnflags" "1")";
    const std::string named = std::string(kAt) + R"( "targetname" "s")";
    const Case cases[] = {
        {"untargeted looping, static sounds on", speaker(looping), {}, kSimpleProto + kSimple},
        {"untargeted looping, static sounds off", speaker(looping), {.staticSounds = false}, ""},
        {"untargeted with a target name nothing fires", speaker(looping + R"( "targetname" "x")"), {}, ""},
        {"untargeted, initially off", speaker(std::string(kAt) + R"( "spawnflags" "2")"), {}, ""},
        {"untargeted, no spawnflags", speaker(kAt), {}, ""},
        {"targeted", speaker(named) + kSource, {.staticSounds = false}, kLocalProto + kLocal + kRoute},
        {"targeted, animated sounds off", speaker(named) + kSource, {.animSounds = false}, ""},
        {"animation off: nothing is targeted", speaker(looping + R"( "targetname" "s")") + kSource,
         {.animation = false}, ""},
        {"no noise", R"({"classname" "target_speaker" "origin" "0 0 0" "spawnflags" "1"})", {}, ""},
        {"no origin", speaker(R"("spawnflags" "1")"), {}, ""},
        {"broken origin", speaker(R"("spawnflags" "1" "origin" "1 2 x")"), {}, ""},
        {"attenuation other than -1 needs an origin", speaker(R"("spawnflags" "1" "attenuation" "2")"), {}, ""},
        {"unreadable attenuation counts as 0", speaker(R"("spawnflags" "1" "attenuation" "x")"), {}, ""},
        // Its clip loops on "start": an untargeted world speaker is started, or it would never play.
        {"attenuation -1 without origin, untargeted", speaker(R"("spawnflags" "1" "attenuation" "-1")"), {},
         kWorldProto + "WorldSpeaker {\n\turl \"world/hum.wav\"\n\tstart TRUE\n}\n"},
        {"attenuation -1, targeted and looping", speaker(R"("spawnflags" "1" "attenuation" "-1" "targetname" "s")")
             + kSource,
         {}, kWorldProto + "DEF L1 WorldSpeaker {\n\turl \"world/hum.wav\"\n\tstart TRUE\n\ttrigger TRUE\n}\n" + kRoute},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = convert(c.entities, c.options);
        EXPECT_EQ(r.text, c.expected);
        EXPECT_EQ(r.sounds, c.expected.empty() ? std::vector<std::string>{}
                                               : std::vector<std::string>{"world/hum.wav"});
    }
}

TEST(SpeakersTest, TargetedSpeakerStartsAndTogglesByItsSpawnflags)
{
    const std::string head = "DEF L1 LocalSpeaker {\n\tlocation 1.6 0.8 -3.2\n\turl \"world/hum.wav\"\n";
    const std::pair<const char*, std::string> cases[] = {
        {"0", ""},
        {"1", "\tstart TRUE\n\ttrigger TRUE\n"},
        {"2", "\ttrigger TRUE\n"},
        {"3", "\tstart TRUE\n\ttrigger TRUE\n"},
        {"4", ""},
    };
    for (const auto& [flags, lines] : cases) {
        SCOPED_TRACE(flags);
        const Result r =
            convert(speaker(std::string(kAt) + R"( "targetname" "s" "spawnflags" ")" + flags + "\"") + kSource);
        EXPECT_EQ(r.text, kLocalProto + head + lines + "}\n" + kRoute);
    }
}

TEST(SpeakersTest, VolumeBelowOneIsTheIntensity)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0.5", "\tintensity 0.5\n"}, {"0", "\tintensity 0\n"}, {"-0.5", "\tintensity 0\n"}, {"1", ""}, {"2", ""}, {"loud", ""},
    };
    for (const auto& [volume, line] : cases) {
        SCOPED_TRACE(volume);
        const Result r = convert(speaker(std::string(kAt) + R"( "spawnflags" "1" "volume" ")" + volume + "\""));
        EXPECT_EQ(r.text, kSimpleProto + "SimpleSpeaker {\n\tlocation 1.6 0.8 -3.2\n" + line
                              + "\turl \"world/hum.wav\"\n}\n");
    }
}

// A backslash in the sound name is a separator: the url names the file the
// sound stage writes, percent-encoded where a url needs it, and the sound list
// gets the name as the map spells it.
TEST(SpeakersTest, UrlUsesTheSoundFileName)
{
    const Result r = convert(R"({"classname" "target_speaker" "noise" "world\hum.wav" "origin" "64 -32 16")"
                             R"( "spawnflags" "1"})");
    EXPECT_NE(r.text.find("\turl \"world/hum.wav\"\n"), std::string::npos) << r.text;
    EXPECT_EQ(r.sounds, std::vector<std::string>{"world\\hum.wav"});

    const Result odd = convert("{\"classname\" \"target_speaker\" \"noise\" \"world/d\x85r 50%\" \"origin\" \"0 0 0\""
                               " \"spawnflags\" \"1\"}");
    EXPECT_NE(odd.text.find("\turl \"world/d%85r%2050%25.wav\"\n"), std::string::npos) << odd.text;
    EXPECT_EQ(odd.sounds, std::vector<std::string>{"world/d\x85r 50%"});
}

// One speaker of each kind, fired by a source that writes no node of its own.
const std::string kAllKinds = speaker(std::string(kAt) + R"( "spawnflags" "1")")
                              + speaker(std::string(kAt) + R"( "targetname" "s")")
                              + speaker(R"("spawnflags" "1" "attenuation" "-1")") + kSource;

// The text as a world file (without the ROUTE to the source, which has no
// node) read by a VRML parser, when one is installed.
void expectParses(const std::string& text)
{
    if (!test::haveTool("tovrmlx3d"))
        return;
    std::string world = "#VRML V2.0 utf8\n";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("ROUTE L", 0) != 0)
            world += line + "\n";
    test::TempDir dir;
    const std::string path = dir.file("speakers.wrl");
    test::writeFile(path, world);
    EXPECT_EQ(test::vrmlParserErrors(path), "");
}

TEST(SpeakersTest, AllThreeKindsParseWithStereoOnAndOff)
{
    for (const bool stereo : {true, false}) {
        SCOPED_TRACE(stereo);
        const Result r = convert(kAllKinds, {.stereo = stereo});
        EXPECT_NE(r.text.find("LocalSpeaker {"), std::string::npos);
        expectParses(r.raw);
    }
}

TEST(SpeakersTest, StereoOffTurnsOffSpatializationOfThePositionedSpeakers)
{
    const Result r = convert(kAllKinds, {.stereo = false});
    EXPECT_NE(r.raw.find("PROTO SimpleSpeaker [\n"), std::string::npos);
    EXPECT_NE(r.raw.find("\t\t\t\tintensity IS intensity\n\t\t\t\tspatialize FALSE\n\t\t\t\tmaxBack 20\n"),
              std::string::npos)
        << r.raw;
    EXPECT_NE(r.raw.find("\t\t\t\tpriority .6\n\t\t\t\tspatialize FALSE\n\t\t\t\tmaxBack 20\n"), std::string::npos)
        << r.raw;
    EXPECT_NE(r.text.find(kWorldProto), std::string::npos) << r.text;
    // Spatialization is turned off once in each positioned PROTO and once in WorldSpeaker.
    EXPECT_EQ(test::occurrences(r.raw, "spatialize FALSE"), 3u);
}

// Every speaker adds its sound, duplicates included; each PROTO is declared
// once, before its first instance; a sound without a dot is referred to by the
// file the sound stage writes for it; the summary counts the speakers.
TEST(SpeakersTest, ProtoOncePerFileAndEverySpeakerAddsItsSound)
{
    const std::string entities =
        speaker(std::string(kAt) + R"( "spawnflags" "1")") + speaker(std::string(kAt) + R"( "spawnflags" "1")")
        + R"({"classname" "target_speaker" "noise" "world/chime" "origin" "64 -32 16" "spawnflags" "1"})";
    const Result r = convert(entities);
    EXPECT_EQ(r.text, kSimpleProto + kSimple + kSimple
                          + "SimpleSpeaker {\n\tlocation 1.6 0.8 -3.2\n\turl \"world/chime.wav\"\n}\n");
    EXPECT_EQ(r.sounds, (std::vector<std::string>{"world/hum.wav", "world/hum.wav", "world/chime"}));
    EXPECT_EQ(r.infos, std::vector<std::string>{"Map animation imported: 3 speakers."});
}

// The program's table dispatches speakers only with sounds on.
TEST(SpeakersTest, ProgramTableConvertsSpeakersOnlyWithSounds)
{
    for (const bool sounds : {false, true}) {
        SCOPED_TRACE(sounds);
        EntityTestMap map(speaker(std::string(kAt) + R"( "spawnflags" "1")"));
        map.job.doSounds = sounds;
        map.job.doStaticSnds = 1;
        const std::string text = test::collapseProtos(map.convert({}, [](VrmlWriter& w) { w.scale = 0.05f; }));
        EXPECT_EQ(text, sounds ? kSimpleProto + kSimple : "");
        EXPECT_EQ(map.job.sounds.size(), sounds ? 1u : 0u);
    }
}

} // namespace
} // namespace brushlight

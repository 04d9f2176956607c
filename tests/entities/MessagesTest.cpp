/*
 * Converts short entity texts with messages switched on and compares the VRML that comes out with
 * literal expected text. A title on the world entity and the messages on triggers both end in one
 * Console node: the title is its initial text, while a trigger routes to a Message node that
 * overwrites that text and starts the timer. The expected declarations are kept as string pieces,
 * because the console's sound block is present only with sounds on. One case calls the field
 * writer directly, for a character that entity text cannot carry.
 */
#include "entities/Messages.h"

#include "LogicTestSupport.h"
#include "support/WorldText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brushlight {
namespace {

using test::convertLogic;
using test::withoutProtos;

// The console shows five seconds from the load on and five seconds after each
// message; a later message restarts the stopped sensor by its startTime.
const std::string kConsoleHead =
    "PROTO Console [\nexposedField MFString text []\neventIn SFTime startTime\n]{\nGroup {\nchildren [\n"
    "DEF SW Switch {\nchoice [\nDEF TR Transform {\nchildren [\nTransform {\ntranslation 0 0 -.25\nchildren [\n"
    "Shape {\ngeometry Text {\nstring IS text\nfontStyle FontStyle {\nfamily \"TYPEWRITER\"\n"
    "justify [\"MIDDLE\", \"MIDDLE\"]\nstyle \"BOLD\"\nsize .012\n}\n}\n}\n]\n}\n]\n}\n]\n}\n"
    "DEF PS ProximitySensor {\nsize 10000 10000 10000\nenabled FALSE\n}\n";
// Goes between head and tail, which are not balanced alone: the head leaves the Group's children
// list open and the tail closes it. The clip takes the same startTime event as the script, so it
// plays with each message.
const std::string kConsoleSound = "Sound {\npriority .8\nmaxBack 10000\nmaxFront 10000\nminBack 10000\nminFront 10000\n"
                                  "intensity .8\nspatialize FALSE\nsource DEF AC AudioClip {\nurl \"misc/talk1.wav\"\n"
                                  "startTime IS startTime\n}\n}\n";
// At load the looping sensor starts by itself, and hit then sets its stopTime, without which the
// title would never go away. A message at time 10 sets stopTime to 15. If the sensor is still
// running, it ignores the new startTime and sends no new isActive, so only the stopTime set in
// start prolongs the display.
const std::string kConsoleTail =
    "DEF TM TimeSensor {\nloop TRUE\n}\nDEF SC Script {\ndirectOutput TRUE\nfield SFNode timer USE TM\n"
    "eventIn SFTime start IS startTime\neventIn SFBool hit\neventOut SFInt32 choice\nurl \"javascript:\n"
    "function start (val) {\ntimer.startTime = val;\ntimer.stopTime = val + 5;\n}\nfunction hit (val, ts) {\n"
    "choice = val ? 0 : -1;\nif (val)\ntimer.stopTime = ts + 5;\n}\"\n}\n]\n}\n"
    "ROUTE PS.position_changed TO TR.set_translation\nROUTE PS.orientation_changed TO TR.set_rotation\n"
    "ROUTE TM.isActive TO SC.hit\nROUTE TM.isActive TO PS.enabled\nROUTE SC.choice TO SW.whichChoice\n}\n";
// The script writes straight into the console node, which needs directOutput TRUE. It sets the
// text before startTime, so the display starts with the new message.
const std::string kMessageProto =
    "PROTO Message [\nfield SFNode console NULL\nfield MFString text []\neventIn SFTime input\n]{\nScript {\n"
    "directOutput TRUE\nfield MFString text IS text\nfield SFNode console IS console\neventIn SFTime input IS input\n"
    "url \"javascript:\nfunction input (val) {\nconsole.text = text;\nconsole.startTime = val;\n}\"\n}\n}\n";

// The message is pasted in unescaped, so it must not hold a double quote. The model *1 requires a
// map with a submodel, as triggerMap() builds.
std::string trigger(const std::string& message)
{
    return R"({"classname" "trigger_multiple" "model" "*1" "message" ")" + message + "\"}";
}

test::BspBuilder triggerMap()
{
    test::BspBuilder b;
    b.room({-256, -256, -64}, {256, 256, 192}, "w");
    b.submodel({b.brush({0, 0, 0}, {64, 32, 16}, "t")});
    return b;
}

TEST(MessagesTest, ConsoleWithoutTitleOrMessages)
{
    for (const bool sounds : {false, true}) {
        SCOPED_TRACE(sounds);
        const auto r = convertLogic(R"({"classname" "worldspawn"})", {.messages = true, .sounds = sounds});
        // With neither title nor messages the console is still written, just without a text field.
        EXPECT_EQ(test::withoutLayout(r.text),
                  kConsoleHead + (sounds ? kConsoleSound : "") + kConsoleTail + "DEF L1 Console {\n}\n");
        EXPECT_EQ(r.sounds, sounds ? std::vector<std::string>{"misc/talk1.wav"} : std::vector<std::string>{});
    }
}

// Texts sort by bytes; equal texts share one Message; each trigger routes to its own.
TEST(MessagesTest, OneMessagePerDistinctTextSortedByBytes)
{
    // The order differs from the map's: "Z" is byte 0x5A and "b" is 0x62, so "Zeta" comes last in
    // the entities but gets L2, ahead of "beta" as L3.
    const std::string entities =
        R"({"classname" "worldspawn" "message" "The Base"})" + trigger("beta") + trigger("beta") + trigger("Zeta");
    const auto r = convertLogic(entities, {.messages = true}, triggerMap());
    EXPECT_EQ(test::occurrences(r.text, "PROTO Message ["), 1u);
    EXPECT_NE(test::withoutLayout(r.text).find(kMessageProto + "DEF L2 Message {"), std::string::npos);
    // At scale 0.05 the 64 x 32 footprint becomes 3.2 along z and 1.6 along x, centred at -1.6 and
    // -0.8.
    const std::string box = "\tcenter -0.8 1.4 -1.6\n\tsize 1.6 3.3 3.2\n\twait 0.2\n}\n";
    EXPECT_EQ(withoutProtos(r.text),
              "DEF L1 Console {\n\ttext \"The Base\"\n}\n"
              "DEF L2 Message {\n\tconsole USE L1\n\ttext \"Zeta\"\n}\n"
              "DEF L3 Message {\n\tconsole USE L1\n\ttext \"beta\"\n}\n"
              "DEF L4 Trigger {\t# submodel 1\n" + box + "DEF L5 Trigger {\t# submodel 1\n" + box
                  + "DEF L6 Trigger {\t# submodel 1\n" + box
                  + "ROUTE L4.output TO L3.input\nROUTE L5.output TO L3.input\nROUTE L6.output TO L2.input\n");
}

TEST(MessagesTest, TextFieldSplitsAtBackslashNAndEscapesForVrml)
{
    // In the raw strings \n is a backslash and a letter, while "line\nfeed" holds a real line
    // feed; both split. A backslash before another letter stays and is doubled. A lone \n yields
    // two empty strings. In the last case 0xC7 without bit 7 is 0x47, "G", and 27 and 26 become
    // "9" and "8".
    const std::pair<const char*, const char*> cases[] = {
        {R"(Welcome\nto Base)", "\ttext [\n\t\t\"Welcome\",\n\t\t\"to Base\"\n\t]\n"},
        {R"(one\ntwo\nthree)", "\ttext [\n\t\t\"one\",\n\t\t\"two\",\n\t\t\"three\"\n\t]\n"},
        {R"(\n)", "\ttext [\n\t\t\"\",\n\t\t\"\"\n\t]\n"},
        {R"(C:\quake\ttwo)", "\ttext \"C:\\\\quake\\\\ttwo\"\n"},
        {R"(end\)", "\ttext \"end\\\\\"\n"},
        {"plain", "\ttext \"plain\"\n"},
        {"line\nfeed", "\ttext [\n\t\t\"line\",\n\t\t\"feed\"\n\t]\n"},
        // The game's character set: bit 7 is a colour, 18 to 27 the digits.
        {"\xC7o \x1B\x1A", "\ttext \"Go 98\"\n"},
    };
    for (const auto& [message, field] : cases) {
        SCOPED_TRACE(message);
        const auto r = convertLogic(std::string(R"({"classname" "worldspawn" "message" ")") + message + "\"}",
                                    {.messages = true});
        EXPECT_EQ(withoutProtos(r.text), std::string("DEF L1 Console {\n") + field + "}\n");
    }
    // A quote cannot stand in entity text, but the field escapes it like the rest.
    test::TempDir dir;
    // The file is read back as written, so its line ends are \r\n, and with no enclosing node the
    // field starts without a tab.
    const std::string path = dir.file("text.wrl");
    {
        VrmlWriter writer(path, false);
        writeTextField(writer, "say \"hi\"\\n\\bye");
        writer.finish();
    }
    EXPECT_EQ(test::readFile(path), "text [\r\n\t\"say \\\"hi\\\"\",\r\n\t\"\\\\bye\"\r\n]\r\n");
}

TEST(MessagesTest, NoConsoleWithMessagesOff)
{
    // The trigger has a message but no target, so with messages off nothing is left for it to do
    // and not even a Trigger is written.
    const auto r = convertLogic(R"({"classname" "worldspawn" "message" "Title"})" + trigger("Hi"), {}, triggerMap());
    EXPECT_EQ(r.text, "");
}

} // namespace
} // namespace brushlight

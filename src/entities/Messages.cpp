#include "entities/Messages.h"

#include "base/MapText.h"
#include "entities/EntityContext.h"
#include "entities/EntityConverter.h"
#include "extract/SoundList.h"
#include "input/Entity.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "vrml/VrmlWriter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace brushlight {

namespace {

// The PROTO texts of messages and the console, each written once per file.

// The console's text hangs a quarter unit in front of the viewer and follows
// it through a proximity sensor that runs only while the text shows. The
// looping sensor shows the text while it is active and stops five seconds
// after it became active or after the last startTime; a stopped sensor only
// restarts on a new startTime, so a later message sets it before the stop.
constexpr const char* kConsoleHead = "PROTO Console [\n"
                                     "exposedField MFString text []\n"
                                     "eventIn SFTime startTime\n"
                                     "]{\n"
                                     "Group {\n"
                                     "children [\n"
                                     "DEF SW Switch {\n"
                                     "choice [\n"
                                     "DEF TR Transform {\n"
                                     "children [\n"
                                     "Transform {\n"
                                     "translation 0 0 -.25\n"
                                     "children [\n"
                                     "Shape {\n"
                                     "geometry Text {\n"
                                     "string IS text\n"
                                     "fontStyle FontStyle {\n"
                                     "family \"TYPEWRITER\"\n"
                                     "justify [\"MIDDLE\", \"MIDDLE\"]\n"
                                     "style \"BOLD\"\n"
                                     "size .012\n"
                                     "}\n"
                                     "}\n"
                                     "}\n"
                                     "]\n"
                                     "}\n"
                                     "]\n"
                                     "}\n"
                                     "]\n"
                                     "}\n"
                                     "DEF PS ProximitySensor {\n"
                                     "size 10000 10000 10000\n"
                                     "enabled FALSE\n"
                                     "}\n";

// The talk sound, heard everywhere at full level when a message arrives.
constexpr const char* kConsoleSound = "Sound {\n"
                                      "priority .8\n"
                                      "maxBack 10000\n"
                                      "maxFront 10000\n"
                                      "minBack 10000\n"
                                      "minFront 10000\n"
                                      "intensity .8\n"
                                      "spatialize FALSE\n"
                                      "source DEF AC AudioClip {\n"
                                      "url \"misc/talk1.wav\"\n"
                                      "startTime IS startTime\n"
                                      "}\n"
                                      "}\n";

constexpr const char* kConsoleTail = "DEF TM TimeSensor {\n"
                                     "loop TRUE\n"
                                     "}\n"
                                     "DEF SC Script {\n"
                                     "directOutput TRUE\n"
                                     "field SFNode timer USE TM\n"
                                     "eventIn SFTime start IS startTime\n"
                                     "eventIn SFBool hit\n"
                                     "eventOut SFInt32 choice\n"
                                     "url \"javascript:\n"
                                     "function start (val) {\n"
                                     "timer.startTime = val;\n"
                                     "timer.stopTime = val + 5;\n"
                                     "}\n"
                                     "function hit (val, ts) {\n"
                                     "choice = val ? 0 : -1;\n"
                                     "if (val)\n"
                                     "\ttimer.stopTime = ts + 5;\n"
                                     "}\"\n"
                                     "}\n"
                                     "]\n"
                                     "}\n"
                                     "ROUTE PS.position_changed TO TR.set_translation\n"
                                     "ROUTE PS.orientation_changed TO TR.set_rotation\n"
                                     "ROUTE TM.isActive TO SC.hit\n"
                                     "ROUTE TM.isActive TO PS.enabled\n"
                                     "ROUTE SC.choice TO SW.whichChoice\n"
                                     "}\n";

// An input puts the message's text on the console and shows it.
constexpr const char* kMessageProto = "PROTO Message [\n"
                                      "field SFNode console NULL\n"
                                      "field MFString text []\n"
                                      "eventIn SFTime input\n"
                                      "]{\n"
                                      "Script {\n"
                                      "directOutput TRUE\n"
                                      "field MFString text IS text\n"
                                      "field SFNode console IS console\n"
                                      "eventIn SFTime input IS input\n"
                                      "url \"javascript:\n"
                                      "function input (val) {\n"
                                      "console.text = text;\n"
                                      "console.startTime = val;\n"
                                      "}\"\n"
                                      "}\n"
                                      "}\n";

constexpr const char* kTalkSound = "misc/talk1.wav";

// A line break inside a message's text, as the map spells it.
constexpr std::string_view kLineBreak = "\\n";

} // namespace

void writeConsoleProto(VrmlWriter& writer)
{
    writer.putText(kConsoleHead).putText(kConsoleTail);
}

void writeConsoleSoundProto(VrmlWriter& writer)
{
    writer.putText(kConsoleHead).putText(kConsoleSound).putText(kConsoleTail);
}

void writeMessageProto(VrmlWriter& writer) { writer.putText(kMessageProto); }

// The text decoded to UTF-8; each line is one VRML string, its quotes and
// backslashes escaped. A line ends at a backslash-n or at a line feed.
void writeTextField(VrmlWriter& writer, std::string_view text)
{
    const std::string decoded = decodeMapText(text, MapTextBreaks::keep);
    std::vector<std::string_view> lines;
    std::string_view rest = decoded;
    for (std::size_t i = 0; i < rest.size();) {
        if (rest[i] == '\n' || rest.substr(i, kLineBreak.size()) == kLineBreak) {
            lines.push_back(rest.substr(0, i));
            rest.remove_prefix(i + (rest[i] == '\n' ? 1 : kLineBreak.size()));
            i = 0;
        } else {
            ++i;
        }
    }
    lines.push_back(rest);
    writer.putText("text ");
    if (lines.size() == 1) {
        writer.putString(lines.front()).putText("\n");
        return;
    }
    writer.putText("[\n");
    for (std::size_t i = 0; i < lines.size(); ++i)
        writer.putString(lines[i]).putText(i + 1 < lines.size() ? ",\n" : "\n]\n");
}

void writeMessages(EntityContext& context, VrmlWriter& writer, std::span<ConversionEntry> entries)
{
    const ConversionJob& job = context.job;
    const bool withSound = job.doSounds && job.doModelSnds;
    context.consoleId = writer.newNodeId();
    writer.requireProto(withSound ? writeConsoleSoundProto : writeConsoleProto);
    writer.defName(context.consoleId).putText("Console {\n");
    if (withSound)
        addSound(context.job, kTalkSound);
    if (const Entity* world = context.map.findEntity("worldspawn"))
        if (const char* title = world->value("message"))
            writeTextField(writer, title);
    writer.putText("}\n");

    struct Pair {
        const char* text;
        ConversionEntry* entry;
    };
    std::vector<Pair> pairs;
    for (ConversionEntry& entry : entries)
        if (entry.hasMessage)
            if (const char* text = entry.entity->value("message"))
                pairs.push_back({text, &entry});
    // Byte order, unsigned: capitals before small letters.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair& a, const Pair& b) { return std::strcmp(a.text, b.text) < 0; });
    std::int32_t id = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i == 0 || std::strcmp(pairs[i].text, pairs[i - 1].text) != 0) {
            id = writer.newNodeId();
            writer.requireProto(writeMessageProto).defName(id).putText("Message {\nconsole ");
            writer.useName(context.consoleId);
            writeTextField(writer, pairs[i].text);
            writer.putText("}\n");
        }
        pairs[i].entry->messageId = id;
    }
}

} // namespace brushlight

/*
 * Writes the console node and the message nodes that feed it, and gives each messaging entry the
 * id of its node. The console comes first, because the messages refer to it by name. Entries are
 * gathered, sorted by text and walked once, so equal texts end up side by side and share a node.
 * Both kinds of node get their text through the same line-splitting writer.
 */
#include "entities/Messages.h"

#include "base/MapText.h"
#include "entities/EmbeddedProtos.h"
#include "entities/EntityContext.h"
#include "entities/EntityConverter.h"
#include "extract/SoundList.h"
#include "input/Entity.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "vrml/ProtoText.h"
#include "vrml/VrmlWriter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace brushlight {

namespace {

constexpr const char* kTalkSound = "misc/talk1.wav";

// A line break inside a message's text, as the map spells it.
constexpr std::string_view kLineBreak = "\\n";

} // namespace

void writeConsoleProto(VrmlWriter& writer)
{
    writeProtoText(writer, kConsoleProto, {{"SOUND", false}});
}

void writeConsoleSoundProto(VrmlWriter& writer)
{
    writeProtoText(writer, kConsoleProto, {{"SOUND", true}});
}

void writeMessageProto(VrmlWriter& writer) { writeProtoText(writer, kMessageProto); }

// The text decoded to UTF-8; each line is one VRML string, its quotes and
// backslashes escaped. A line ends at a backslash-n or at a line feed.
void writeTextField(VrmlWriter& writer, std::string_view text)
{
    // The decoded string must outlive the loop, since the lines are views into it.
    const std::string decoded = decodeMapText(text, MapTextBreaks::keep);
    std::vector<std::string_view> lines;
    std::string_view rest = decoded;
    for (std::size_t i = 0; i < rest.size();) {
        if (rest[i] == '\n' || rest.substr(i, kLineBreak.size()) == kLineBreak) {
            lines.push_back(rest.substr(0, i));
            // Cutting the line and its break off the front makes the index start again at 0. For
            // a, backslash, n, b the break is found at index 1: "a" is stored, three characters go
            // and "b" remains.
            rest.remove_prefix(i + (rest[i] == '\n' ? 1 : kLineBreak.size()));
            i = 0;
        } else {
            ++i;
        }
    }
    // The remainder is stored even when empty, so an empty text gives one empty string and a
    // trailing break gives a last empty line.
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
    // The same flag picks the PROTO with sound and lists the sound file, so the two must change
    // together.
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
    // The pointers lead into the caller's entries, which is how messageId reaches them.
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
        // Comparing with the text before is enough only because the list is sorted. The texts hi,
        // bye, hi become bye, hi, hi: two nodes are written and both hi entries get the second id.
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

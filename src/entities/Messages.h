#pragma once
// Messages and the console: one heads-up Console node per file shows a text in
// front of the viewer for five seconds (the level's title when the world
// loads), and one Message node per distinct message text puts its text on the
// console when an event arrives. The driver writes them before any entity
// instance and then routes each messaging entity's "output" to its Message.

#include <span>
#include <string_view>

namespace brushlight {

class EntityContext;
class VrmlWriter;
struct ConversionEntry;

// Writes the Console (with the worldspawn's "message" as its text) and one
// Message per distinct text of the entries with a message, and sets those
// entries' messageId; entries with equal texts share one node. The Console's
// id goes to the context, for the counters that show their countdown.
void writeMessages(EntityContext& context, VrmlWriter& writer, std::span<ConversionEntry> entries);

// A "text" field from a message: one VRML string, or a list of strings, one
// per line, where the text holds the two characters backslash and "n".
void writeTextField(VrmlWriter& writer, std::string_view text);

// The PROTO declarations (through requireProto).
void writeConsoleProto(VrmlWriter& writer);
void writeConsoleSoundProto(VrmlWriter& writer);
void writeMessageProto(VrmlWriter& writer);

} // namespace brushlight

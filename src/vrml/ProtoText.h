#pragma once
// PROTO texts: every PROTO declaration is a .wrl file embedded at build time
// (see <floor>/EmbeddedProtos.h). A few of its numbers follow the scale and a
// few lines the options; the text names them by ${NAME} placeholders, and
// writeProtoText fills them while it writes the text.

#include <initializer_list>
#include <stdexcept>
#include <string_view>

namespace brushlight {

class VrmlWriter;

// One embedded text: its file name (the PROTO's name) and its text.
struct EmbeddedProto {
    std::string_view name;
    std::string_view text;
};

// The value of one placeholder: a number, written by the writer's number
// format (so it follows the precision and the compact layout), or a fixed
// text (whole lines, ending in a line feed, or nothing).
struct ProtoValue {
    ProtoValue(std::string_view name, double number) : name(name), number(number), isNumber(true) {}
    ProtoValue(std::string_view name, std::string_view text) : name(name), text(text) {}
    ProtoValue(std::string_view name, const char* text) : name(name), text(text) {}

    std::string_view name;
    double number = 0;
    std::string_view text;
    bool isNumber = false;
};

// A text with a placeholder that no value names, or an unclosed one: a fault
// of the program's own texts, never of a map.
class ProtoTextError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Writes text through the writer with every ${NAME} replaced by its value.
// Throws ProtoTextError for a placeholder without a value.
void writeProtoText(VrmlWriter& writer, std::string_view text, std::initializer_list<ProtoValue> values = {});

} // namespace brushlight

#pragma once
// PROTO texts: every PROTO declaration is a .wrl file embedded at build time
// (see <floor>/EmbeddedProtos.h). A few of its numbers follow the scale and a
// few of its parts the options; the text names them, and writeProtoText fills
// them in while it writes the text:
//
//   ${NAME}                          a number
//   ${begin NAME} .. ${end NAME}     a part written only when NAME is true
//
//   writeProtoText(writer, kLaserProto, {{"RADIUS", writer.scale * 2.0f}});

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

// The value of one name: a number, written in the writer's number format (so
// it follows the precision and the compact layout), or whether a part is kept.
struct ProtoValue {
    ProtoValue(std::string_view name, double number) : name(name), number(number), isNumber(true) {}
    ProtoValue(std::string_view name, bool keep) : name(name), keep(keep) {}
    ProtoValue(std::string_view name, const char*) = delete; // not a flag

    std::string_view name;
    double number = 0;
    bool keep = false;
    bool isNumber = false;
};

// A text that names something no value names, a number used as a part or a
// flag as a number, or a part without its end: a fault of the program's own
// texts, never of a map.
class ProtoTextError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Writes text through the writer with every name filled in from values.
// Throws ProtoTextError (before writing anything) for a fault of the text.
void writeProtoText(VrmlWriter& writer, std::string_view text, std::initializer_list<ProtoValue> values = {});

} // namespace brushlight

/*
 * Expands a text with marks in two passes. The first cuts it into pieces that view the caller's
 * text, checking names, kinds and nesting as it goes. The second walks the finished pieces in
 * order and hands text and numbers to the writer, skipping those inside a part whose flag is
 * false.
 */
#include "vrml/ProtoText.h"

#include "vrml/VrmlWriter.h"

#include <string>
#include <vector>

namespace brushlight {

namespace {

// One piece of a text: plain text, a number, or the start or end of a part.
struct Piece {
    enum Kind { Text, Number, Begin, End } kind;
    std::string_view text; // Text: the text; else the name
};

// The first value of that name wins. The reference points into the caller's list, so it must not
// outlive it.
const ProtoValue& valueOf(std::string_view name, std::initializer_list<ProtoValue> values, bool number)
{
    for (const ProtoValue& value : values)
        if (value.name == name) {
            if (value.isNumber != number)
                throw ProtoTextError("${" + std::string(name) + "} of a PROTO text used as the wrong kind");
            return value;
        }
    throw ProtoTextError("no value for ${" + std::string(name) + "} of a PROTO text");
}

// The text cut into pieces, every name checked against the values and every
// part closed, so that a faulty text writes nothing.
std::vector<Piece> pieces(std::string_view text, std::initializer_list<ProtoValue> values)
{
    std::vector<Piece> out;
    std::vector<std::string_view> open;
    std::size_t done = 0;
    // For "a${N}b", at is 1, close 4 and done 5: the pieces are "a", N and "b".
    for (std::size_t at = text.find("${"); at != std::string_view::npos; at = text.find("${", done)) {
        const std::size_t close = text.find('}', at + 2);
        if (close == std::string_view::npos)
            throw ProtoTextError("unclosed ${ in a PROTO text");
        out.push_back({Piece::Text, text.substr(done, at - done)});
        std::string_view name = text.substr(at + 2, close - at - 2);
        if (name.starts_with("begin ")) {
            name.remove_prefix(6);
            // Called only for its throw; the value is looked up again when writing.
            valueOf(name, values, false);
            open.push_back(name);
            out.push_back({Piece::Begin, name});
        } else if (name.starts_with("end ")) {
            name.remove_prefix(4);
            // Parts must nest, innermost closed first; the writing pass relies on this to match
            // ends by depth alone.
            if (open.empty() || open.back() != name)
                throw ProtoTextError("${end " + std::string(name) + "} of a PROTO text closes no part");
            open.pop_back();
            out.push_back({Piece::End, name});
        } else {
            valueOf(name, values, true);
            out.push_back({Piece::Number, name});
        }
        done = close + 1;
    }
    if (!open.empty())
        throw ProtoTextError("${begin " + std::string(open.back()) + "} of a PROTO text has no end");
    out.push_back({Piece::Text, text.substr(done)});
    return out;
}

} // namespace

void writeProtoText(VrmlWriter& writer, std::string_view text, std::initializer_list<ProtoValue> values)
{
    int dropped = 0; // depth of the parts being left out
    for (const Piece& piece : pieces(text, values)) {
        switch (piece.kind) {
        case Piece::Begin:
            // Inside a dropped part every begin counts, whatever its flag, so that its end
            // balances it: a true part within a false one takes dropped through 1, 2, 1, 0.
            if (dropped > 0 || !valueOf(piece.text, values, false).keep)
                ++dropped;
            break;
        case Piece::End:
            if (dropped > 0)
                --dropped;
            break;
        case Piece::Number:
            if (dropped == 0)
                writer.putNumber(valueOf(piece.text, values, true).number);
            break;
        case Piece::Text:
            if (dropped == 0)
                writer.putText(piece.text);
            break;
        }
    }
}

} // namespace brushlight

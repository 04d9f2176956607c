#include "vrml/VrmlNames.h"

#include <algorithm>
#include <array>

namespace brushlight {

namespace {

// Characters no identifier may hold anywhere.
bool forbiddenAnywhere(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7F)
        return true;
    switch (c) {
    case '"': case '#': case '\'': case ',': case '.':
    case '[': case '\\': case ']': case '{': case '}':
        return true;
    default:
        return false;
    }
}

// The words of the file syntax, which cannot name a node.
constexpr std::array<std::string_view, 14> kReservedWords = {
    "DEF", "EXTERNPROTO", "FALSE", "IS", "NULL", "PROTO", "ROUTE", "TO", "TRUE", "USE",
    "eventIn", "eventOut", "exposedField", "field",
};

// True for "L" followed by digits only: the form of the writer's own node
// names, which a map's name must not take over.
bool isNodeName(std::string_view id)
{
    return id.size() > 1 && id[0] == 'L'
        && std::all_of(id.begin() + 1, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string vrmlIdentifier(std::string_view name)
{
    std::string id;
    id.reserve(name.size() + 1);
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        id.push_back(forbiddenAnywhere(c) ? '_' : ch);
    }
    if (id.empty() || (id[0] >= '0' && id[0] <= '9'))
        id.insert(id.begin(), '_');
    else if (id[0] == '+' || id[0] == '-')
        id[0] = '_';
    else if (isNodeName(id) || std::find(kReservedWords.begin(), kReservedWords.end(), id) != kReservedWords.end())
        id.insert(id.begin(), '_');
    return id;
}

} // namespace brushlight

#pragma once
// What the tests of the brush-entity converters share: a map converted with
// submodels and animation on (at scale 1 around the map origin, without
// layout) and the field lines of one instance.

#include "EntityTestMap.h"
#include "support/WorldText.h"

#include <string>

namespace brushlight::test {

inline std::string animatedWorld(EntityTestMap& map)
{
    map.job.doSubmodels = 1;
    map.job.doAnimation = 1;
    return withoutLayout(map.convert());
}

// The text from the line that begins with head up to its instance's
// "children [" line.
inline std::string instanceFields(const std::string& text, const std::string& head)
{
    const std::size_t at = text.find(head);
    if (at == std::string::npos)
        return "(no " + head + ")";
    return text.substr(at, text.find("children [\n", at) - at);
}

// The node id (as "L<n>") DEF'd on the first node of the given type after from.
inline std::string idOf(const std::string& text, const std::string& type, std::size_t from = 0)
{
    const std::size_t at = text.find(" " + type + " {", from);
    if (at == std::string::npos)
        return "(no " + type + ")";
    const std::size_t def = text.rfind("DEF L", at);
    return text.substr(def + 4, at - def - 4);
}

} // namespace brushlight::test

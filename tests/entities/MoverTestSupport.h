#pragma once
// What the tests of the brush-entity converters share: a room with brush
// submodels, a map converted with submodels and animation on (at scale 1
// around the map origin, without layout) and the field lines of one instance.

#include "EntityTestMap.h"
#include "support/WorldText.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace brushlight::test {

// A room from (-half, -half, 0) to (half, half, height), the world, and one
// brush submodel per box, *1, *2, ... in order.
inline BspBuilder roomWithSubmodels(std::initializer_list<std::pair<Vec3, Vec3>> boxes, float half = 256,
                                    float height = 128)
{
    BspBuilder b;
    b.room({-half, -half, 0}, {half, half, height}, "e1u1/floor1_3");
    for (const auto& [lo, hi] : boxes)
        b.submodel({b.brush(lo, hi, "e1u1/brush1")});
    return b;
}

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

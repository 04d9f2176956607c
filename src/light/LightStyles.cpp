/*
 * Supplies the fixed letter patterns of the animated light styles, turns a pattern letter into a
 * brightness factor, and works out from a map's entities which styles can change while the world
 * is shown. The resulting table is indexed by style number, as LightTable::read uses it to choose
 * a face's layer.
 */
#include "light/LightStyles.h"

#include "input/BspFile.h"
#include "input/Entity.h"

#include <cstring>
#include <string_view>
#include <unordered_set>

namespace brushlight {

namespace {

// The game's patterns, style by style from 1.
constexpr const char* kPatterns[kLastAnimatedStyle] = {
    "mmnmmommommnonmmonqnmmo",                             // 1 flicker
    "abcdefghijklmnopqrstuvwxyzyxwvutsrqponmlkjihgfedcba", // 2 slow strong pulse
    "mmmmmaaaaammmmmaaaaaabcdefgabcdefg",                  // 3 candle
    "mamamamamama",                                        // 4 fast strobe
    "jklmnopqrstuvwxyzyxwvutsrqponmlkj",                   // 5 gentle pulse
    "nmonqnmomnmomomno",                                   // 6 flicker
    "mmmaaaabcdefgmmmmaaaammmaamm",                        // 7 candle
    "mmmaaammmaaammmabcdefaaaammmmabcdefmmmaaaa",          // 8 candle
    "aaaaaaaazzzzzzzz",                                    // 9 slow strobe
    "mmamammmmammamamaaamammma",                           // 10 fluorescent flicker
    "abcdefghijklmnopqrrqponmlkjihgfedcba",                // 11 slow pulse, never dark
};

} // namespace

const char* lightStylePattern(int style)
{
    // Style 1 sits at index 0, so style 11 reads kPatterns[10], while 0, 12 and negative numbers
    // give null.
    return style >= 1 && style <= kLastAnimatedStyle ? kPatterns[style - 1] : nullptr;
}

float lightStyleLetterLevel(char letter)
{
    if (letter < 'a' || letter > 'z')
        return 1.0f;
    // 'a' gives 0, 'm' 12/12 = 1 and 'z' 25/12, about 2.08.
    return static_cast<float>(letter - 'a') / static_cast<float>('m' - 'a');
}

std::array<bool, 256> layeredLightStyles(const BspFile& map)
{
    std::array<bool, 256> layered{};
    for (int style = 1; style <= kLastAnimatedStyle; ++style)
        layered[style] = true;
    // The views point at the entities' own text without copying it, so the map must stay unchanged
    // while the set is in use.
    std::unordered_set<std::string_view> targeted;
    for (const Entity& entity : map.entities())
        if (const char* target = entity.value("target"))
            targeted.insert(target);
    for (const Entity* light = map.findEntity("light"); light; light = map.findEntity("light", light)) {
        std::int32_t style = 0;
        const char* name = light->value("targetname");
        // The range check also keeps the index inside the array, whatever number the map holds;
        // one targeted light is enough to mark a style that several share.
        if (name && light->getInt("style", style) && style >= kFirstSwitchedStyle && style <= kLastSwitchedStyle
            && targeted.count(name) > 0)
            layered[style] = true;
    }
    return layered;
}

} // namespace brushlight

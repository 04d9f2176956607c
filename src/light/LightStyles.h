#pragma once
// The game's light styles: a face's light is the sum over its style slots of
// the slot's block times its style's level. Style 0 is steady; styles 1 to 11
// follow fixed letter patterns, ten letters a second ('a' dark, 'm' normal,
// 'z' about twice normal); styles 32 to 63 belong to switchable lights, full
// when on and dark when off. An animated world draws each style that changes
// (an animated one, or a switchable one that some entity toggles) as its own
// lightmap layer, scaled by a script.

#include <array>
#include <cstdint>

namespace brushlight {

class BspFile;

// Styles from 32 to 63 are switched by their light entities.
inline constexpr int kFirstSwitchedStyle = 32;
inline constexpr int kLastSwitchedStyle = 63;
// spawnflags bit of a light that starts off.
inline constexpr std::int32_t kLightStartOff = 1;
// Pattern letters a second.
inline constexpr int kLightStyleRate = 10;
// The last style with a pattern of its own.
inline constexpr int kLastAnimatedStyle = 11;

// The letter pattern of an animated style (1 to kLastAnimatedStyle); null for
// every other style (steady at 'm', or switched).
const char* lightStylePattern(int style);

// The level of a pattern letter: ('letter' - 'a') / ('m' - 'a'); 1 for a
// byte that is no lower-case letter.
float lightStyleLetterLevel(char letter);

// The styles an animated world draws as their own layers: every animated
// style, and every switchable style of a "light" entity with a "targetname"
// that some entity's "target" names (nothing else can switch it).
std::array<bool, 256> layeredLightStyles(const BspFile& map);

} // namespace brushlight

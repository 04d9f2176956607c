#pragma once
// Entity: one entity of a map's entity text, its key/value pairs and the typed
// getters every converter reads keys through. The texts point into the entity
// text that the owning EntityList keeps; an Entity is valid as long as that list.
//
// Keys compare without regard to (ASCII) letter case and the first matching pair
// wins. "classname" is never among the pairs: it only sets `classname`.
// The getters never throw; they report a missing key or an unparsable number
// through their result. A number that does not parse counts as missing: the
// getter leaves its out value as it was, so a converter presets the key's
// default and keeps it for "", "abc" or "1e999" as for an absent key.
//
// A value parses as a number when, after leading white space, it begins with
// one; text after the number is ignored ("12abc" is 12), as the game reads it.
// An integer is an optional sign and at least one digit, held to the 32-bit
// range. A float is what the C library's strtod reads in the "C" locale, and
// only when a float holds it: "inf", "nan" and numbers beyond the float range
// ("1e39", "1e999") do not parse, so no infinity reaches the world.

#include "input/BspTypes.h"

#include <cstdint>

namespace brushlight {

// One key/value pair; both texts are NUL-ended in place in the entity text.
struct KeyValue {
    const char* key;
    const char* value;
};

class Entity {
public:
    // The value of the entity's "classname" key; never null (may be empty).
    const char* classname;
    // The first of this entity's pairs; pairCount consecutive pairs follow.
    const KeyValue* pairs;
    std::int32_t pairCount;

    const KeyValue* begin() const noexcept { return pairs; }
    const KeyValue* end() const noexcept { return pairs + pairCount; }

    // The value of the first pair whose key equals `key` ignoring case; null if none.
    const char* value(const char* key) const noexcept;

    // Missing key or a value that does not begin with an integer: false, out
    // untouched. Otherwise out = that integer (leading white space, optional
    // sign, digits) and true.
    bool getInt(const char* key, std::int32_t& out) const noexcept;

    // Missing key or a value that does not begin with a number a float holds:
    // false, out untouched. Otherwise out = that number and true.
    bool getFloat(const char* key, float& out) const noexcept;

    // "origin" as three numbers x y z, each read as getFloat reads a value and
    // followed by the next blank. Missing: false, nothing written. A component
    // that does not parse ends the reading with false; the ones before it stay
    // written, it and the ones after it are left as they were.
    bool getOrigin(Vec3& out) const noexcept;
    // The same reading of three numbers for any key ("angles").
    bool getVector(const char* key, Vec3& out) const noexcept;

    // "model" of the form "*N": out = N and true when N > 0. A missing "model" or
    // one that does not begin with '*' gives false with out untouched.
    bool getSubmodel(std::int32_t& out) const noexcept;

    // The integer of "spawnflags"; 0 if missing or unparsable.
    std::int32_t spawnflags() const noexcept;

    // The unit direction of "angle" in map axes: -1 straight up (0, 0, 1), -2
    // straight down (0, 0, -1), any other angle a (degrees) (cos a, sin a, 0);
    // a missing or unparsable angle counts as 0.
    Vec3 angleDirection() const noexcept;
};

// The integer at the start of text as the C library's atoi reads it (leading
// white space, optional sign, decimal digits, 0 if none), held to the 32-bit
// range instead of overflowing.
std::int32_t leadingInt(const char* text) noexcept;

// The number at the start of text as the C library's atof reads it in the "C"
// locale, whatever the process locale is; 0 if none.
double leadingFloat(const char* text) noexcept;

// An angle of the map's entities (degrees, as "angle" holds it) in radians.
double degreesToRadians(float degrees) noexcept;

} // namespace brushlight

#pragma once
// EntityList: the entities of a map's entity text (lump 0 of a BSP file).
//
// parse keeps its own copy of the text and ends every key and value in place
// with a NUL, so no string is copied; Entity records and their pairs point into
// that copy. The text, pairs and entities live in heap blocks that a move hands
// over unchanged, so pointers stay valid for as long as the list (moved or not)
// lives. The list cannot be copied.
//
// Syntax: only '"', '{' and '}' have meaning. An entity is '{', quoted strings
// alternating key and value, '}'. A quote outside an entity is ignored, braces
// inside a string are text, there is no escape, and every other character
// outside a string (a NUL included) is ignored. An entity without a
// "classname" is dropped together with its pairs.

#include "base/GrowableArray.h"
#include "input/Entity.h"

#include <cstdint>
#include <string_view>

namespace brushlight {

class EntityList {
public:
    EntityList() = default;
    EntityList(const EntityList&) = delete;
    EntityList& operator=(const EntityList&) = delete;
    EntityList(EntityList&&) noexcept = default;
    EntityList& operator=(EntityList&&) noexcept = default;

    // Replaces the list with the entities of text (the lump's bytes, its whole
    // length). Throws, before anything is replaced:
    //   "Parsing entities error: } not found"          an opening brace inside an entity
    //   "Parsing entities error: unexpected closing brace"  a closing brace outside any entity
    //   "Parsing entities error: odd number of strings"     a closing brace after an odd number of strings
    //   "Parsing entities error: EOF without closing brace" the text ends inside an entity or a string
    // and "Out of memory".
    void parse(std::string_view text);
    void clear();

    std::int32_t count() const noexcept { return entities_.count(); }
    bool empty() const noexcept { return entities_.empty(); }
    const Entity& operator[](std::int32_t i) const noexcept { return entities_[i]; }
    const Entity* begin() const noexcept { return entities_.begin(); }
    const Entity* end() const noexcept { return entities_.end(); }

    // All kept pairs, entity after entity.
    std::int32_t keyValueCount() const noexcept { return keyValues_.count(); }
    const KeyValue* keyValues() const noexcept { return keyValues_.data(); }

    // The first entity after `after` (from the first when null; `after` must be an
    // entity of this list) whose classname equals `classname` exactly; null if none.
    const Entity* findEntity(const char* classname, const Entity* after = nullptr) const noexcept;
    // The same walk, for classnames that begin with `prefix` followed by '_'
    // ("monster" finds "monster_soldier", not "monsters" or "monster").
    const Entity* findEntityByPrefix(const char* prefix, const Entity* after = nullptr) const noexcept;
    // The entities of exactly that classname; with missingKey, only those without that key.
    std::int32_t countEntities(const char* classname, const char* missingKey = nullptr) const noexcept;
    // The entities findEntityByPrefix visits.
    std::int32_t countEntitiesByPrefix(const char* prefix) const noexcept;
    // "message" of the first "worldspawn"; null without worldspawn or message.
    const char* mapTitle() const noexcept;

private:
    Table<char> text_;  // the parsed copy, NUL-ended strings; one NUL after the last byte
    Table<KeyValue> keyValues_;
    Table<Entity> entities_;
};

} // namespace brushlight

// Fuzzes the entity parser: parse the bytes as an entity text, then run every
// lookup and every getter on every entity, and check what the lookups return.

#include "base/ErrorText.h"
#include "input/EntityList.h"

#include <cstdint>
#include <cstring>
#include <string_view>

using namespace brushlight;

namespace {

const char* const kKeys[] = {"origin", "angle", "model", "spawnflags", "message", "target", "classname", ""};
const char* const kClassnames[] = {"worldspawn", "func_door", "info_player_start", "", "x"};
const char* const kPrefixes[] = {"info_player", "monster", "func", "", "x"};

// Traps instead of using assert, so the checks also hold in builds that define NDEBUG.
void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Reads every byte of a text, so a missing NUL shows up under the sanitizer.
std::size_t touch(const char* text)
{
    return text ? std::strlen(text) : 0;
}

void exerciseEntity(const EntityList& list, const Entity& entity)
{
    touch(entity.classname);
    check(entity.pairCount >= 0);
    // An entity does not own its pairs: they are a run inside the list's one array of key values.
    // This is checked before the loop below walks them.
    check(entity.pairs >= list.keyValues() && entity.end() <= list.keyValues() + list.keyValueCount());
    for (const KeyValue& pair : entity) {
        touch(pair.key);
        touch(pair.value);
    }
    // The getters run whether or not the key is there or its value is a number; their results are
    // dropped, as only a crash or a sanitizer report matters here.
    for (const char* key : kKeys) {
        if (const char* value = entity.value(key))
            touch(value);
        std::int32_t n = 0;
        entity.getInt(key, n);
        float f = 0;
        entity.getFloat(key, f);
    }
    Vec3 origin{0, 0, 0};
    entity.getOrigin(origin);
    // Starts at a value the check refuses, so a getter that returns true without storing a number
    // is caught.
    std::int32_t submodel = -5;
    if (entity.getSubmodel(submodel))
        check(submodel > 0);
    entity.spawnflags();
    entity.angleDirection();
}

void exerciseLookups(const EntityList& list)
{
    for (const char* name : kClassnames) {
        std::int32_t found = 0;
        // Each search continues from the match before it, with null to begin at the start. The
        // matches counted this way must agree with countEntities, so a skipped or repeated entity
        // shows up as a difference.
        for (const Entity* e = nullptr; (e = list.findEntity(name, e)); ++found)
            check(e >= list.begin() && e < list.end() && std::strcmp(e->classname, name) == 0);
        check(found == list.countEntities(name));
        // Asking for a key as well can only narrow the matches, never add to them.
        check(list.countEntities(name, "target") <= found);
    }
    for (const char* prefix : kPrefixes) {
        std::int32_t found = 0;
        // The same chain for prefixes, comparing only the prefix's length, so that "func" accepts
        // "func_door".
        for (const Entity* e = nullptr; (e = list.findEntityByPrefix(prefix, e)); ++found)
            check(e >= list.begin() && e < list.end()
                  && std::strncmp(e->classname, prefix, std::strlen(prefix)) == 0);
        check(found == list.countEntitiesByPrefix(prefix));
    }
    touch(list.mapTitle());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    EntityList list;
    try {
        // The view carries its length and no closing NUL, so reading past the end of the input is
        // an error a sanitizer can see.
        list.parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const ErrorText&) {
        // A refused text must leave no half-parsed entities behind.
        check(list.empty());
        return 0;
    }
    for (const Entity& entity : list)
        exerciseEntity(list, entity);
    exerciseLookups(list);
    // A moved list keeps its pointers.
    EntityList moved = std::move(list);
    touch(moved.mapTitle());
    return 0;
}

/*
 * Cuts a map's entity text into entities with key/value pairs and answers lookups over them. parse
 * first runs validate, whose counts size the tables, then a second walk fills local tables that
 * replace the members only once complete. Entities point into the pairs and the pairs into the
 * text copy, so the three tables are replaced and cleared together. Lookups are linear walks in
 * map order, and the counting methods step through them.
 */
#include "input/EntityList.h"

#include "base/ErrorText.h"

#include <cstring>

namespace brushlight {

namespace {

// A key shorter than the name stops the loop at its own NUL, which matches no letter, so nothing
// past its end is read; "classnames" fails only at the last test.
bool isClassnameKey(const char* key) noexcept
{
    static constexpr char kClassname[] = "classname";
    for (const char* k = kClassname; *k; ++k, ++key) {
        const char c = *key >= 'A' && *key <= 'Z' ? static_cast<char>(*key - 'A' + 'a') : *key;
        if (c != *k)
            return false;
    }
    return *key == '\0';
}

// Pass 1: checks the structure and counts what pass 2 stores, so that nothing
// is stored for a text that breaks the syntax.
struct TextCounts {
    std::size_t strings = 0;  // strings closed inside entities
    std::size_t entities = 0; // entities closed
};

TextCounts validate(std::string_view text)
{
    TextCounts counts;
    bool inEntity = false;
    bool inString = false;
    for (const char c : text) {
        if (c == '"') {
            if (inEntity) {
                inString = !inString;
                if (!inString)
                    ++counts.strings;
            }
        } else if (inString) {
        } else if (c == '{') {
            if (inEntity)
                throwError("Parsing entities error: } not found");
            inEntity = true;
        } else if (c == '}') {
            if (!inEntity)
                throwError("Parsing entities error: unexpected closing brace");
            // The count runs over the whole text, yet its parity speaks for this entity alone,
            // since every entity before it closed on an even total: 4 strings before and 3 here
            // make 7, which is refused.
            if (counts.strings % 2 != 0)
                throwError("Parsing entities error: odd number of strings");
            ++counts.entities;
            inEntity = false;
        }
    }
    if (inEntity || inString)
        throwError("Parsing entities error: EOF without closing brace");
    return counts;
}

std::int32_t tableSize(std::size_t n)
{
    // Table sizes are signed 32-bit, so a larger count would not survive the cast below.
    if (n > 0x7FFFFFFFu)
        throwOutOfMemory();
    return static_cast<std::int32_t>(n);
}

bool startsWithPrefix(const char* classname, const char* prefix) noexcept
{
    // Equality over the whole prefix means classname has at least that many characters, so reading
    // the one after them stays in bounds, at worst on its NUL.
    const std::size_t length = std::strlen(prefix);
    return std::strncmp(classname, prefix, length) == 0 && classname[length] == '_';
}

} // namespace

void EntityList::parse(std::string_view text)
{
    const TextCounts counts = validate(text);

    // Pass 2 over the copy, which the same walk as pass 1 cuts into strings.
    Table<char> copy;
    char* chars = copy.resize(tableSize(text.size() + 1));
    if (!text.empty())
        std::memcpy(chars, text.data(), text.size());
    // Sized once for the most there can be, so the pointers entities keep into
    // the pairs never move.
    Table<KeyValue> keyValues;
    KeyValue* pairs = keyValues.resize(tableSize(counts.strings / 2));
    Table<Entity> entities;
    Entity* kept = entities.resize(tableSize(counts.entities));

    std::int32_t pairCount = 0;
    std::int32_t entityCount = 0;
    std::int32_t firstPair = 0;
    const char* classname = nullptr;
    const char* key = nullptr;
    const char* stringStart = nullptr;
    bool inEntity = false;
    bool inString = false;
    bool atKey = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = chars[i];
        if (c == '"') {
            if (!inEntity)
                continue;
            if (!inString) {
                inString = true;
                stringStart = chars + i + 1;
                continue;
            }
            inString = false;
            // The closing quote becomes the string's terminator. It was already read into c, so
            // the walk still sees every later character as validate did.
            chars[i] = '\0';
            if (atKey) {
                key = stringStart;
            } else if (isClassnameKey(key)) {
                // A repeated classname overwrites the earlier one, so the last wins, unlike
                // ordinary keys, where the first pair is found.
                classname = stringStart;
            } else {
                pairs[pairCount++] = KeyValue{key, stringStart};
            }
            atKey = !atKey;
        } else if (inString) {
        } else if (c == '{') {
            inEntity = true;
            atKey = true;
            classname = nullptr;
            firstPair = pairCount;
        } else if (c == '}') {
            inEntity = false;
            // Pairs are stored before it is known whether the entity has a classname. Without one
            // the count falls back, say from 8 to 5, and the next entity overwrites those slots.
            if (classname)
                kept[entityCount++] = Entity{classname, pairs + firstPair, pairCount - firstPair};
            else
                pairCount = firstPair;
        }
    }
    keyValues.truncate(pairCount);
    entities.truncate(entityCount);

    text_ = std::move(copy);
    keyValues_ = std::move(keyValues);
    entities_ = std::move(entities);
}

void EntityList::clear()
{
    entities_.clear();
    keyValues_.clear();
    text_.clear();
}

const Entity* EntityList::findEntity(const char* classname, const Entity* after) const noexcept
{
    const Entity* last = end();
    for (const Entity* e = after ? after + 1 : begin(); e < last; ++e)
        if (std::strcmp(e->classname, classname) == 0)
            return e;
    return nullptr;
}

const Entity* EntityList::findEntityByPrefix(const char* prefix, const Entity* after) const noexcept
{
    const Entity* last = end();
    for (const Entity* e = after ? after + 1 : begin(); e < last; ++e)
        if (startsWithPrefix(e->classname, prefix))
            return e;
    return nullptr;
}

std::int32_t EntityList::countEntities(const char* classname, const char* missingKey) const noexcept
{
    std::int32_t n = 0;
    // A key with an empty value still counts as present, because value returns null only when no
    // pair matches.
    for (const Entity* e = nullptr; (e = findEntity(classname, e));)
        if (!missingKey || !e->value(missingKey))
            ++n;
    return n;
}

std::int32_t EntityList::countEntitiesByPrefix(const char* prefix) const noexcept
{
    std::int32_t n = 0;
    for (const Entity* e = nullptr; (e = findEntityByPrefix(prefix, e));)
        ++n;
    return n;
}

const char* EntityList::mapTitle() const noexcept
{
    const Entity* world = findEntity("worldspawn");
    return world ? world->value("message") : nullptr;
}

} // namespace brushlight

/*
 * Runs literal map text through EntityList::parse and checks the entities, the error messages and
 * the lookups and getters that work on the result. The helpers parsed and withPair turn text into
 * a list, while parseError turns a failed parse into its message, so a test is mostly a table of
 * texts and expected values. Entity names are compared exactly, but the keys of pairs are matched
 * without regard to case, and many cases pin that difference. Several tests also fix what a getter
 * does to its out argument when it returns false, because callers may put a default there first.
 */
#include "input/EntityList.h"
#include "base/ErrorText.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace brushlight;

namespace {

// A malformed text makes this throw ErrorText out of the calling test. The list is returned by
// value, so a test that wants to keep pointers into it has to keep the list.
EntityList parsed(std::string_view text)
{
    EntityList list;
    list.parse(text);
    return list;
}

// Copies the names into strings, so a comparison looks at the characters and not at the pointers
// an Entity holds.
std::vector<std::string> classnames(const EntityList& list)
{
    std::vector<std::string> names;
    for (const Entity& e : list)
        names.emplace_back(e.classname);
    return names;
}

// Gives the message of a failed parse. The empty string stands for a parse that went through,
// which can't match a row that expects an error.
std::string parseError(std::string_view text)
{
    try {
        EntityList list;
        list.parse(text);
    } catch (const ErrorText& e) {
        return e.text();
    }
    return "";
}

// ---------------------------------------------------------------- parser

TEST(EntityParser, MalformedTextGivesTheParserError)
{
    // A closing brace inside an unfinished string doesn't count: in the last row the quote before
    // a swallows the brace, so the text ends inside the entity and the EOF message is expected.
    // The row with a second entity holds three strings in all, hence an odd number.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"classname" "a" {)", "Parsing entities error: } not found"},
        {R"({"classname" "a"}})", "Parsing entities error: unexpected closing brace"},
        {"}", "Parsing entities error: unexpected closing brace"},
        {R"({"classname"})", "Parsing entities error: odd number of strings"},
        // The count runs over the whole text, not per entity.
        {R"({"classname" "a"}{"k"})", "Parsing entities error: odd number of strings"},
        {"{", "Parsing entities error: EOF without closing brace"},
        {R"({"classname" "a")", "Parsing entities error: EOF without closing brace"},
        {R"({"classname" "a} )", "Parsing entities error: EOF without closing brace"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseError(c.text), c.message) << c.text;
}

TEST(EntityParser, FailedParseKeepsThePreviousEntities)
{
    EntityList list = parsed(R"({"classname" "worldspawn"})");
    // The text fails only at its second opening brace, after one complete pair has been read. The
    // old list must still be there, so parse may not clear or overwrite it before the new text has
    // proved good.
    EXPECT_THROW(list.parse(R"({"classname" "a" {)"), ErrorText);
    EXPECT_EQ(classnames(list), std::vector<std::string>{"worldspawn"});
}

TEST(EntityParser, OnlyQuotesAndBracesHaveMeaning)
{
    using namespace std::string_literals;
    // The s suffix builds a std::string with its full length of five characters. A plain char
    // pointer would end at the NUL, and the parser would never see that byte.
    EXPECT_EQ(parsed(" \r\n\t\0"s).count(), 0);
    EXPECT_EQ(parsed(""s).count(), 0);

    // Stray quotes outside entities, a NUL between entities, braces inside strings.
    // A quote outside an entity opens no string, so the brace after it is structure.
    const EntityList list = parsed("\"stray\" x \"{\"classname\" \"a{b}c\" \"message\" \"}\"}\0"
                                   "junk { \"classname\" \"b\" \"k\" \"{\" }\""s);
    // The first entity starts at the brace right after a lone quote. If that quote opened a
    // string, the brace would be text and every later quote would change its role.
    ASSERT_EQ(classnames(list), (std::vector<std::string>{"a{b}c", "b"}));
    EXPECT_STREQ(list[0].value("message"), "}");
    EXPECT_STREQ(list[1].value("k"), "{");
}

TEST(EntityParser, ClassnameIsTheLastOneAndNeverAPair)
{
    // The key ClassName also counts as a classname, since case is ignored, and it replaces the
    // earlier a. Neither of the two is stored as a pair, which leaves k = v as the single one.
    const EntityList list = parsed(R"({"classname" "a" "k" "v" "ClassName" "b"})");
    ASSERT_EQ(list.count(), 1);
    EXPECT_STREQ(list[0].classname, "b");
    ASSERT_EQ(list[0].pairCount, 1);
    EXPECT_STREQ(list[0].pairs[0].key, "k");
    EXPECT_STREQ(list[0].pairs[0].value, "v");
    // The class name is reached through the classname field. Looking it up as a key gives null in
    // either spelling.
    EXPECT_EQ(list[0].value("classname"), nullptr);
    EXPECT_EQ(list[0].value("CLASSNAME"), nullptr);
}

TEST(EntityParser, EntityWithoutClassnameIsDroppedWithItsPairs)
{
    // The first and third entities have no classname and go. The second has an empty one, which is
    // enough to be kept: what matters is that the key is present.
    const EntityList list = parsed(R"({"origin" "1 2 3" "k" "x"}{"classname" "" "k" "v"}{"a" "b"})");
    ASSERT_EQ(list.count(), 1);
    EXPECT_STREQ(list[0].classname, "");
    ASSERT_EQ(list[0].pairCount, 1);
    EXPECT_STREQ(list[0].value("k"), "v");
    // The first entity's two pairs come before the kept one in the text, yet the total is 1 and
    // the kept pair stands at the start of the shared array. Dropping an entity therefore also
    // takes back the pairs it had added.
    EXPECT_EQ(list.keyValueCount(), 1);
    EXPECT_EQ(list.keyValues(), list[0].pairs);
}

TEST(EntityParser, PointersSurviveAMoveAndTheSourceText)
{
    std::string text = R"({"classname" "worldspawn" "message" "Title"})";
    EntityList list = parsed(text);
    const char* title = list.mapTitle();
    // Assigning the same length overwrites the characters in place, so a list that pointed into
    // the source text would now read x's.
    text.assign(text.size(), 'x');
    EntityList moved = std::move(list);
    // Compares addresses, not characters: the move has to hand over the storage itself. A move
    // that copied the strings would leave earlier pointers such as title dangling once the old
    // list is gone.
    EXPECT_EQ(moved.mapTitle(), title);
    EXPECT_STREQ(title, "Title");
}

// ---------------------------------------------------------------- lookups

class EntityLookup : public ::testing::Test {
protected:
    // Index order matters to the tests below: 0 worldspawn, 1 monster_soldier with a targetname, 2
    // monsters, 3 monster, 4 info_player_start, 5 info_player_deathmatch, 6 info_player, 7
    // monster_soldier, 8 Monster_tank. Inserting an entity anywhere but at the end shifts the
    // expected numbers.
    const EntityList list = parsed(
        R"({"classname" "worldspawn" "message" "The Base"})"
        R"({"classname" "monster_soldier" "targetname" "t1"})"
        R"({"classname" "monsters"})"
        R"({"classname" "monster"})"
        R"({"classname" "info_player_start"})"
        R"({"classname" "info_player_deathmatch"})"
        R"({"classname" "info_player"})"
        R"({"classname" "monster_soldier"})"
        R"({"classname" "Monster_tank"})");

    // Collects the indices of all matches. A null start means the beginning of the list, each hit
    // is passed back in to continue behind it, and a null result ends the loop. A lookup that
    // returned its own start entity again would never finish.
    std::vector<std::int32_t> walk(const char* name, bool byPrefix) const
    {
        std::vector<std::int32_t> found;
        for (const Entity* e = nullptr; (e = byPrefix ? list.findEntityByPrefix(name, e) : list.findEntity(name, e));)
            found.push_back(static_cast<std::int32_t>(e - list.begin()));
        return found;
    }
};

TEST_F(EntityLookup, FindWalksInFileOrderComparingExactly)
{
    EXPECT_EQ(walk("monster_soldier", false), (std::vector<std::int32_t>{1, 7}));
    EXPECT_EQ(walk("monster", false), (std::vector<std::int32_t>{3}));
    EXPECT_EQ(walk("Worldspawn", false), std::vector<std::int32_t>{});
    // A prefix has to be followed by an underscore: monsters (2) and monster (3) don't match, and
    // Monster_tank (8) fails on its capital letter. In the same way info_player finds 4 and 5 but
    // not 6, while info finds all three.
    EXPECT_EQ(walk("monster", true), (std::vector<std::int32_t>{1, 7}));
    EXPECT_EQ(walk("info_player", true), (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(walk("info", true), (std::vector<std::int32_t>{4, 5, 6}));
}

TEST_F(EntityLookup, Counts)
{
    EXPECT_EQ(list.countEntities("monster_soldier"), 2);
    EXPECT_EQ(list.countEntities("monster_soldier", "targetname"), 1);
    // The second argument names a key the entity must have. Its case is ignored, whereas the class
    // name is compared exactly, so monster_tank counts 0 below.
    EXPECT_EQ(list.countEntities("monster_soldier", "TargetName"), 1);
    EXPECT_EQ(list.countEntities("monster_tank"), 0);
    EXPECT_EQ(list.countEntitiesByPrefix("monster"), 2);
    EXPECT_EQ(list.countEntitiesByPrefix("info_player"), 2);
}

TEST(EntityMapTitle, IsTheMessageOfTheFirstWorldspawn)
{
    EXPECT_STREQ(parsed(R"({"classname" "light"}{"classname" "worldspawn" "Message" "Base"})").mapTitle(), "Base");
    EXPECT_EQ(parsed(R"({"classname" "light" "message" "x"})").mapTitle(), nullptr);
    // The search ends at the first worldspawn even if that one has no message; the second one's x
    // is not used as a fallback.
    EXPECT_EQ(parsed(R"({"classname" "worldspawn"}{"classname" "worldspawn" "message" "x"})").mapTitle(), nullptr);
    EXPECT_EQ(EntityList().mapTitle(), nullptr);
}

// ---------------------------------------------------------------- getters

// An entity with a "classname" and, unless value is null, one pair key = value.
EntityList withPair(const char* key, const char* value)
{
    std::string text = R"({"classname" "x")";
    // The value goes in without escaping, so it must not contain a double quote. The closing brace
    // is added on return, in both cases.
    if (value)
        text += std::string(" \"") + key + "\" \"" + value + "\"";
    return parsed(text + "}");
}

// Start value of the out arguments. No row expects 77 as a real result, so finding it afterwards
// shows that the getter wrote nothing. It converts exactly to both int32 and float.
constexpr double kUntouched = 77;

TEST(EntityGetters, ScalarRules)
{
    enum Getter { Int, Float, Submodel, Spawnflags };
    // Numbers out of range are treated differently: an integer is clamped to the int32 limits,
    // while a float that is too large counts as missing. Submodel writes its number even when it
    // returns false, as with *0 and *-1, but leaves the out value alone if the text has no star.
    const struct {
        Getter getter;
        const char* value; // null: key missing
        bool result;
        // A double holds every int32 and every float exactly, so one column serves all getters and
        // can be compared without a tolerance.
        double out;
    } cases[] = {
        {Int, "12", true, 12},
        {Int, " \t-7x", true, -7},
        {Int, "+5", true, 5},
        // A value that does not begin with an integer counts as missing.
        {Int, "abc", false, kUntouched},
        {Int, "", false, kUntouched},
        {Int, "-", false, kUntouched},
        {Int, "+x1", false, kUntouched},
        {Int, "0", true, 0},
        {Int, "00", true, 0},
        {Int, " 0", true, 0},
        {Int, "-0", true, 0},
        {Int, "99999999999", true, std::numeric_limits<std::int32_t>::max()},
        {Int, "-99999999999", true, std::numeric_limits<std::int32_t>::min()},
        {Int, nullptr, false, kUntouched},
        {Float, "1.5", true, 1.5},
        {Float, "  2e3", true, 2000},
        {Float, " 0.0", true, 0},
        {Float, "-0", true, 0},
        {Float, "3.5abc", true, 3.5},
        {Float, "\t1", true, 1},
        {Float, "\t0", true, 0},
        {Float, "-3", true, -3},
        {Float, "1e-60", true, 0}, // below the float range: as good as 0
        {Float, "3.4e38", true, 3.4e38f},
        // No number, or none a float holds: missing, the out value kept.
        {Float, "-abc", false, kUntouched},
        {Float, "abc", false, kUntouched},
        {Float, "", false, kUntouched},
        {Float, "-", false, kUntouched},
        {Float, ".", false, kUntouched},
        {Float, "1e999", false, kUntouched},
        {Float, "-1e999", false, kUntouched},
        {Float, "1e39", false, kUntouched},
        {Float, "inf", false, kUntouched},
        {Float, "-Infinity", false, kUntouched},
        {Float, "nan", false, kUntouched},
        {Float, nullptr, false, kUntouched},
        {Submodel, "*3", true, 3},
        {Submodel, "*0", false, 0},
        {Submodel, "*-1", false, -1},
        {Submodel, "*abc", false, 0},
        {Submodel, "models/box.md2", false, kUntouched},
        {Submodel, nullptr, false, kUntouched},
        {Spawnflags, "2049", true, 2049},
        {Spawnflags, "letters", true, 0},
        {Spawnflags, " 12abc", true, 12},
        {Spawnflags, nullptr, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "getter " << c.getter << " value " << (c.value ? c.value : "(missing)"));
        // spawnflags() returns only the number and no success flag, so this stays true for its
        // rows, including the one whose key is missing.
        bool result = true;
        double out = 0;
        if (c.getter == Int) {
            std::int32_t n = static_cast<std::int32_t>(kUntouched);
            // The temporary list lives until the end of this statement, long enough for the
            // getter, which copies its number into n. The different spellings of the key check
            // that case is ignored here too.
            result = withPair("Key", c.value)[0].getInt("kEY", n);
            out = n;
        } else if (c.getter == Float) {
            float f = static_cast<float>(kUntouched);
            result = withPair("Key", c.value)[0].getFloat("key", f);
            out = f;
        } else if (c.getter == Submodel) {
            std::int32_t n = static_cast<std::int32_t>(kUntouched);
            result = withPair("Model", c.value)[0].getSubmodel(n);
            out = n;
        } else {
            out = withPair("spawnflags", c.value)[0].spawnflags();
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out, c.out);
    }
}

TEST(EntityGetters, Origin)
{
    // After a number the rest of its word is skipped: 1x2 gives 1 and the next component is 3. A
    // fourth number is ignored. Reading stops at the first bad component, so those before it are
    // already written and the others keep their 7.
    const struct {
        const char* value;
        bool result;
        Vec3 out;
    } cases[] = {
        {"1 2 3", true, {1, 2, 3}},
        {"  -4.5   0  8", true, {-4.5f, 0, 8}},
        {"1x2 3 4 5", true, {1, 3, 4}},
        {"a 2 3", false, {7, 7, 7}},
        {"1 1e999 3", false, {1, 7, 7}},
        {"1 2 nan", false, {1, 2, 7}},
        {nullptr, false, {7, 7, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        Vec3 out{7, 7, 7};
        EXPECT_EQ(withPair("Origin", c.value)[0].getOrigin(out), c.result);
        EXPECT_EQ(out, c.out);
    }
    // Two numbers: the two read stay written.
    Vec3 out{7, 7, 7};
    EXPECT_FALSE(withPair("origin", "1 2")[0].getOrigin(out));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
}

TEST(EntityGetters, AngleDirection)
{
    // The angles -1 and -2 mean straight up and straight down, and they are compared as numbers,
    // since -1.0 works too. Other values are degrees in the xy plane: 90 gives (cos 90, sin 90, 0)
    // = (0, 1, 0). A missing or unusable value acts like 0 and gives (1, 0, 0).
    const struct {
        const char* value;
        Vec3 direction;
    } cases[] = {
        {"-1", {0, 0, 1}}, {"-1.0", {0, 0, 1}}, {"-2", {0, 0, -1}}, {"90", {0, 1, 0}},
        {"180", {-1, 0, 0}}, {"-90", {0, -1, 0}}, {nullptr, {1, 0, 0}}, {"abc", {1, 0, 0}},
        {"1e999", {1, 0, 0}}, {"nan", {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        const Vec3 d = withPair("angle", c.value)[0].angleDirection();
        // The sine and cosine of a right angle don't come out as exact zeros and ones, hence the
        // tolerance.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(d[i], c.direction[i], 1e-6);
    }
}

TEST(EntityGetters, ValueIgnoresCaseAndTheFirstPairWins)
{
    // With a repeated key the first value wins, the opposite of the rule for classname. Keys must
    // match over their whole length, so origi and origins find nothing.
    const EntityList list = parsed(R"({"classname" "x" "origin" "1 2 3" "ORIGIN" "4 5 6" "é" "accent"})");
    EXPECT_STREQ(list[0].value("Origin"), "1 2 3");
    EXPECT_STREQ(list[0].value("é"), "accent");
    EXPECT_EQ(list[0].value("origi"), nullptr);
    EXPECT_EQ(list[0].value("origins"), nullptr);
}

} // namespace

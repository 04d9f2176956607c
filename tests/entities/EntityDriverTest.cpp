/*
 * Runs the entity driver with a small handler table whose converters write nothing and just record
 * how they were called, so the driver's own work is tested apart from the real converters. Each
 * test builds a map from entity text, converts it, and compares the validating calls, the writing
 * calls, the ROUTE lines or the log. The records are shared by the whole file, because converters
 * are plain functions without state. They must be reset before a conversion whose records are
 * examined, which some tests do by calling SetUp again.
 */
#include "entities/EntityDriver.h"

#include "EntityTestMap.h"
#include "entities/EntityContext.h"
#include "input/Entity.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace brushlight {
namespace {

using test::EntityTestMap;

// What a converter saw in its writing call. Entities are told apart by an
// "id" key of their own.
struct Seen {
    std::string id;
    // Index into kTable, found by pointer difference, so it means something only while tableStart
    // points to the table the driver was given.
    std::ptrdiff_t row;
    std::int32_t nodeId;
    std::vector<std::string> targets;
    const void* targetList;
    std::string teamMaster;
    bool isTarget;
    bool isTeamFollower;
};

std::vector<Seen> seen;
// One id per call, so an entity checked in three rounds appears three times.
std::vector<std::string> validated;
const HandlerRow* tableStart = nullptr;

// Gives "" for a null entry, as for an entity without a team, and "?" for an entity that carries
// no id key, so the two can be told apart.
std::string idOf(const ConversionEntry* entry)
{
    if (!entry)
        return "";
    const char* id = entry->entity->value("id");
    return id ? id : "?";
}

void record(ConversionEntry& entry)
{
    Seen s{idOf(&entry), entry.row - tableStart, entry.nodeId, {}, entry.targets, idOf(entry.teamMaster),
           entry.isTarget, entry.isTeamFollower};
    // A null list means no targets; otherwise the array ends with a null pointer instead of
    // carrying a length.
    if (entry.targets)
        for (ConversionEntry* const* t = entry.targets; *t; ++t)
            s.targets.push_back(idOf(*t));
    seen.push_back(s);
}

bool validateAll(ConversionEntry& entry, EntityContext&)
{
    validated.push_back(idOf(&entry));
    return true;
}

void writeRecorded(ConversionEntry& entry, EntityContext&, VrmlWriter&)
{
    record(entry);
}

constexpr EntityConverter acceptAll{validateAll, writeRecorded};

// Keeps only entities that have targets, as a relay or a button does.
bool validateWithTargets(ConversionEntry& entry, EntityContext&)
{
    // Logged before the decision, so a refused entry still shows up in the round that drops it.
    validated.push_back(idOf(&entry));
    return entry.targets != nullptr;
}

constexpr EntityConverter needsTargets{validateWithTargets, writeRecorded};

// Claims a Message node for itself while it is written.
void writeWithMessage(ConversionEntry& entry, EntityContext&, VrmlWriter&)
{
    record(entry);
    // Set during the writing call, so the driver can add the route to the message only after the
    // converter returns; the test of message routes expects L99.
    entry.messageId = 99;
}

constexpr EntityConverter withMessage{validateAll, writeWithMessage};

// Row order is both search order and writing order. func_door stands twice: row 5 takes it when
// animation is on, row 8 when only submodels are. The tests refer to rows by index, so an inserted
// row shifts their expected values.
constexpr HandlerRow kTable[] = {
    {"info_player_start", acceptAll, 0x2, nullptr},                    // 0
    {"trigger_relay", needsTargets, 0x308, "relay trigger"},           // 1
    {"trigger_once", withMessage, 0x308, "one-time trigger"},          // 2
    {"target_help", withMessage, 0x108, nullptr},                      // 3
    {"func_button", needsTargets, 0x309, "button"},                    // 4
    {"func_door", acceptAll, 0x309, "door"},                           // 5
    {"func_door_rotating", acceptAll, 0x309, "rotating door"},         // 6
    {"path_corner", acceptAll, 0xB08, nullptr},                        // 7
    {"func_door", acceptAll, 0x1, nullptr},                            // 8: the static fallback
    {"target_speaker", acceptAll, 0x104, "speaker"},                   // 9
};

class EntityDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        seen.clear();
        validated.clear();
        tableStart = kTable;
    }

    static std::string entity(const std::string& pairs) { return "{" + pairs + "}\n"; }

    std::vector<std::string> ids() const
    {
        std::vector<std::string> out;
        for (const Seen& s : seen)
            out.push_back(s.id + "@" + std::to_string(s.row));
        return out;
    }

    const Seen& find(const std::string& id) const
    {
        for (const Seen& s : seen)
            if (s.id == id)
                return s;
        ADD_FAILURE() << "not written: " << id;
        // Static, so the returned reference outlives the call and the test can go on after the
        // recorded failure.
        static const Seen none{};
        return none;
    }

    static std::vector<std::string> routes(const std::string& text)
    {
        std::vector<std::string> out;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("ROUTE ", 0) == 0)
                out.push_back(line);
        return out;
    }
};

// Which entities are chosen, by which row, in which order, under which options.
TEST_F(EntityDriverTest, CollectsByFirstUsableRowSkipsSpawnflagsAndSortsByRow)
{
    // worldspawn has no row and "Func_door" differs in case, so neither is chosen. Spawnflags 256,
    // 512 and 1024 drop a door while 2048 does not. The named start stands before the plain one
    // here but is written after it: within a row, entities without a targetname come first.
    const std::string text = entity(R"("classname" "worldspawn")")
                             + entity(R"("classname" "func_door" "id" "d0" "model" "*1")")
                             + entity(R"("classname" "func_door" "id" "skip1" "spawnflags" "256")")
                             + entity(R"("classname" "func_door" "id" "skip2" "spawnflags" "512")")
                             + entity(R"("classname" "func_door" "id" "skip4" "spawnflags" "1024")")
                             + entity(R"("classname" "func_door" "id" "d8" "spawnflags" "2048")")
                             + entity(R"("classname" "Func_door" "id" "case")")
                             + entity(R"("classname" "info_player_start" "id" "named" "targetname" "x")")
                             + entity(R"("classname" "info_player_start" "id" "plain")")
                             + entity(R"("classname" "target_speaker" "id" "spk")");
    struct Case {
        bool submodels, animation, sounds;
        std::vector<std::string> expected;
    };
    // With animation off the doors move from row 5 to row 8; with submodels off neither door row
    // is usable.
    const Case cases[] = {
        {true, true, true, {"plain@0", "named@0", "d0@5", "d8@5", "spk@9"}},
        {true, false, false, {"plain@0", "named@0", "d0@8", "d8@8"}},
        {false, true, false, {"plain@0", "named@0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "submodels " << c.submodels << " animation " << c.animation);
        SetUp();
        EntityTestMap map(text);
        map.job.doSubmodels = c.submodels;
        map.job.doAnimation = c.animation;
        map.job.doSounds = c.sounds;
        map.convert(kTable);
        EXPECT_EQ(ids(), c.expected);
        // Without animation the driver skips validation, hands out no ids and logs no summary.
        if (!c.animation) {
            EXPECT_TRUE(validated.empty());
            for (const Seen& s : seen)
                EXPECT_EQ(s.nodeId, 0);
            EXPECT_TRUE(map.logTexts('i').empty());
        }
    }
}

// Shared target lists, a team of three whose master is targeted, node ids
// after an id already taken, and the routes that follow.
TEST_F(EntityDriverTest, LinksTargetsAndTeamsAndRoutesToEveryMember)
{
    const std::string text = entity(R"("classname" "func_button" "id" "b1" "target" "t1")")
                             + entity(R"("classname" "func_door" "id" "da" "targetname" "t1")")
                             + entity(R"("classname" "func_button" "id" "b2" "target" "t1")")
                             + entity(R"("classname" "func_door" "id" "db" "targetname" "t1")")
                             + entity(R"("classname" "func_door" "id" "m" "targetname" "t2" "team" "A")")
                             + entity(R"("classname" "func_door" "id" "f1" "targetname" "n1" "team" "A")")
                             + entity(R"("classname" "func_door" "id" "f2" "targetname" "n2" "team" "A")")
                             + entity(R"("classname" "func_button" "id" "b3" "target" "t2")")
                             + entity(R"("classname" "func_door" "id" "lone" "team" "B")")
                             + entity(R"("classname" "func_door" "id" "plain")");
    EntityTestMap map(text);
    map.job.doSubmodels = 1;
    map.job.doAnimation = 1;
    // Marks id 1 as already taken, so the first id handed out here is 2.
    const std::string out = map.convert(kTable, [](VrmlWriter& w) { w.lastNodeId = 1; });

    EXPECT_EQ(ids(), (std::vector<std::string>{"b1@4", "b2@4", "b3@4", "lone@5", "plain@5", "da@5", "db@5",
                                               "m@5", "f1@5", "f2@5"}));
    const Seen& b1 = find("b1");
    const Seen& b2 = find("b2");
    EXPECT_EQ(b1.targets, (std::vector<std::string>{"da", "db"}));
    // Equal addresses: entries with the same target name get one shared list instead of a copy
    // each.
    EXPECT_EQ(b1.targetList, b2.targetList);
    EXPECT_EQ(find("b3").targets, std::vector<std::string>{"m"});

    EXPECT_TRUE(find("m").isTarget);
    EXPECT_FALSE(find("m").isTeamFollower);
    EXPECT_EQ(find("f2").teamMaster, "m");
    EXPECT_TRUE(find("f2").isTeamFollower);
    // A team of one is its own master, yet it gets no node id, as nothing fires it.
    EXPECT_EQ(find("lone").teamMaster, "lone");

    // Ids in entry order from 2: buttons (they have targets), the targeted
    // doors, and the followers of a targeted master; nothing else.
    std::vector<std::int32_t> nodeIds;
    for (const Seen& s : seen)
        nodeIds.push_back(s.nodeId);
    // Read against the order above: b1 to b3 get 2 to 4, lone and plain stay 0, da and db get 5
    // and 6, m gets 7 and its followers 8 and 9.
    EXPECT_EQ(nodeIds, (std::vector<std::int32_t>{2, 3, 4, 0, 0, 5, 6, 7, 8, 9}));

    // b3 is L4 and names m alone, which is L7, yet it also gets routes to L8 and L9, because the
    // driver extends a route to a master to its followers.
    EXPECT_EQ(routes(out), (std::vector<std::string>{
                               "ROUTE L2.output TO L5.input", "ROUTE L2.output TO L6.input",
                               "ROUTE L3.output TO L5.input", "ROUTE L3.output TO L6.input",
                               "ROUTE L4.output TO L7.input", "ROUTE L4.output TO L8.input",
                               "ROUTE L4.output TO L9.input"}));
    EXPECT_EQ(map.logTexts('i'), std::vector<std::string>{"Map animation imported: 3 buttons, 7 doors."});
}

// A missing target name drops its button; a relay whose only target was that
// button goes in the next round; message routes only from rows that target.
TEST_F(EntityDriverTest, ValidationRepeatsUntilStableAndMessagesRouteFromTargetingRows)
{
    const std::string text = entity(R"("classname" "trigger_relay" "id" "r" "target" "btn")")
                             + entity(R"("classname" "func_button" "id" "b" "targetname" "btn" "target" "nowhere")")
                             + entity(R"("classname" "trigger_once" "id" "t" "target" "d")")
                             + entity(R"("classname" "target_help" "id" "h" "targetname" "d")")
                             + entity(R"("classname" "func_door" "id" "door" "targetname" "d")");
    EntityTestMap map(text);
    map.job.doSubmodels = 1;
    map.job.doAnimation = 1;
    const std::string out = map.convert(kTable);

    // Dropping an entry does not cut the round short: the door is still checked after b fails.
    // Each round that lost an entry is followed by another over the survivors, giving 5, 4 and 3
    // calls, and the last one drops nobody.
    EXPECT_EQ(validated, (std::vector<std::string>{"r", "t", "h", "b", "door", // b fails
                                                   "r", "t", "h", "door",      // r fails
                                                   "t", "h", "door"}));
    EXPECT_EQ(ids(), (std::vector<std::string>{"t@2", "h@3", "door@5"}));
    // Ids are assigned after validation, so the dropped r and b leave no gap: t is 1, h is 2 and
    // the door is 3. h also sets messageId 99 but has no targets, hence no route from it.
    EXPECT_EQ(routes(out), (std::vector<std::string>{"ROUTE L1.output TO L2.input", "ROUTE L1.output TO L3.input",
                                                     "ROUTE L1.output TO L99.input"}));
}

TEST_F(EntityDriverTest, SummaryCountsRowsWithDisplayNames)
{
    struct Case {
        std::string text;
        std::string summary;
    };
    // Counts are kept per row and listed in row order, with a plural for more than one.
    // path_corner has no display name, so it is left out, and with nothing to count the sentence
    // is still logged with an empty list.
    const Case cases[] = {
        {entity(R"("classname" "func_door")") + entity(R"("classname" "func_door_rotating")")
             + entity(R"("classname" "func_door")") + entity(R"("classname" "path_corner")")
             + entity(R"("classname" "func_door")"),
         "Map animation imported: 3 doors, 1 rotating door."},
        {entity(R"("classname" "func_door")"), "Map animation imported: 1 door."},
        {entity(R"("classname" "worldspawn")"), "Map animation imported: ."},
    };
    for (const Case& c : cases) {
        EntityTestMap map(c.text);
        map.job.doSubmodels = 1;
        map.job.doAnimation = 1;
        map.convert(kTable);
        EXPECT_EQ(map.logTexts('i'), std::vector<std::string>{c.summary});
    }

    // A cancelled run writes nothing and reports nothing.
    SetUp();
    EntityTestMap map(cases[0].text);
    map.job.doSubmodels = 1;
    map.job.doAnimation = 1;
    map.job.cancelCount = 1;
    map.convert(kTable);
    // Meaningful because SetUp emptied the list after the runs above had filled it.
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(map.logTexts('i').empty());
}

} // namespace
} // namespace brushlight

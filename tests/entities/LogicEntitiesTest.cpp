/*
 * Feeds short entity texts through the conversion of timers, triggers, counters, relays, messages
 * and level changes and compares the written world, and in places the log, with expected strings.
 * Many tests go through expectCases, which drops the PROTO declarations and compares all the rest
 * at once, so fields, node ids, order and routes are fixed together. Node ids follow the row order
 * of the handler table and not the order in the entity text. An entity that has nothing to fire is
 * dropped, and that can cascade to whatever targeted it.
 */
#include "entities/LogicEntities.h"

#include "LogicTestSupport.h"
#include "support/WorldText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brushlight {
namespace {

using test::convertLogic;
using test::kSink;
using test::LogicOptions;
using test::withoutProtos;

// A room and one brush model *1 from (0 0 0) to (64 32 16): a trigger on it has
// the box centre (32 16 28) and size (64 32 66), at scale 0.05 written
// "-0.8 1.4 -1.6" and "1.6 3.3 3.2".
test::BspBuilder triggerMap()
{
    test::BspBuilder b;
    b.room({-256, -256, -64}, {256, 256, 192}, "w");
    // The one submodel here, hence *1; a higher number is out of range, which a trigger case
    // relies on.
    b.submodel({b.brush({0, 0, 0}, {64, 32, 16}, "t")});
    return b;
}

std::string entity(const std::string& classname, const std::string& keys)
{
    return "{\"classname\" \"" + classname + "\" " + keys + "}";
}

// Map axes (x y z) become world axes (-y z -x) at 0.05: the centre 32 16 28 gives -16, 28, -32 and
// so -0.8 1.4 -1.6. The size is reordered the same way without signs, 64 32 66 to 32, 66, 64 and
// so 1.6 3.3 3.2.
const std::string kTriggerBox = "\tcenter -0.8 1.4 -1.6\n\tsize 1.6 3.3 3.2\n";

struct Case {
    const char* what;
    std::string entities;
    std::string expected; // the world without its PROTOs
};

void expectCases(const std::vector<Case>& cases, LogicOptions options = {})
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(withoutProtos(convertLogic(c.entities, options, triggerMap()).text), c.expected);
    }
}

TEST(LogicEntitiesTest, TimerRunsWhenItStartsOnOrIsFiredAndWritesOnlyKeysOffTheirDefaults)
{
    // The timer's row comes before the sink's, so they are L1 and L2. A sink that nothing routes
    // to gets no DEF, which is how a dropped timer shows up as a bare Sink.
    const std::string routed = "DEF L2 Sink {\n}\nROUTE L1.output TO L2.input\n";
    // A timer survives when it has targets and either starts on, by spawnflags 1, or is fired by
    // something. Keys equal to the PROTO's defaults, wait 1 and random 0, are left out, and the
    // rest come in the fixed order wait, random, delay, pausetime whatever their order in the map.
    // In the last case the timer lacks spawnflags 1 and waits for the trigger, hence enabled
    // FALSE.
    expectCases({
        {"nothing fires it and it starts off", entity("func_timer", R"("target" "s")") + kSink, "Sink {\n}\n"},
        {"no targets", entity("func_timer", R"("spawnflags" "1")"), ""},
        {"starts on", entity("func_timer", R"("target" "s" "spawnflags" "1")") + kSink, "DEF L1 Timer {\n}\n" + routed},
        {"default wait and random", entity("func_timer", R"("target" "s" "spawnflags" "1" "wait" "1" "random" "0")") + kSink,
         "DEF L1 Timer {\n}\n" + routed},
        {"wait 2", entity("func_timer", R"("target" "s" "spawnflags" "1" "wait" "2")") + kSink,
         "DEF L1 Timer {\n\twait 2\n}\n" + routed},
        {"every key, in order",
         entity("func_timer", R"("pausetime" "2" "delay" "3" "random" "0.5" "wait" "4" "target" "s" "spawnflags" "1")")
             + kSink,
         "DEF L1 Timer {\n\twait 4\n\trandom 0.5\n\tdelay 3\n\tpausetime 2\n}\n" + routed},
        // A period of no time would stop the timer for good.
        {"wait 0 keeps the default", entity("func_timer", R"("target" "s" "spawnflags" "1" "wait" "0")") + kSink,
         "DEF L1 Timer {\n}\n" + routed},
        {"fired by a trigger, starts disabled",
         entity("func_timer", R"("targetname" "tm" "target" "s")")
             + entity("trigger_multiple", R"("model" "*1" "target" "tm")") + kSink,
         "DEF L1 Timer {\n\tenabled FALSE\n}\nDEF L2 Trigger {\t# submodel 1\n" + kTriggerBox
             + "\twait 0.2\n}\nDEF L3 Sink {\n}\nROUTE L1.output TO L3.input\nROUTE L2.output TO L1.input\n"},
    });
}

TEST(LogicEntitiesTest, TriggerBoxWaitDelayAndDisabledStart)
{
    const std::string tail = "DEF L2 Sink {\n}\nROUTE L1.output TO L2.input\n";
    // The PROTO's own wait is -1, which means firing once. A trigger_multiple therefore writes a
    // wait even when the key is missing, as 0.2, while a trigger_once ignores its key of 3 and
    // writes none. Spawnflags 4 makes a trigger start disabled, so it needs something that fires
    // it. In that case the trigger_multiple is second in the text but takes L1, as its row comes
    // first.
    expectCases({
        {"multiple without wait", entity("trigger_multiple", R"("model" "*1" "target" "s")") + kSink,
         "DEF L1 Trigger {\t# submodel 1\n" + kTriggerBox + "\twait 0.2\n}\n" + tail},
        {"multiple with wait and delay", entity("trigger_multiple", R"("model" "*1" "target" "s" "wait" "3" "delay" "1.5")") + kSink,
         "DEF L1 Trigger {\t# submodel 1\n" + kTriggerBox + "\twait 3\n\tdelay 1.5\n}\n" + tail},
        // A wait of 0 fires again after the game's 0.2 seconds; a negative one fires once.
        {"multiple with wait 0", entity("trigger_multiple", R"("model" "*1" "target" "s" "wait" "0")") + kSink,
         "DEF L1 Trigger {\t# submodel 1\n" + kTriggerBox + "\twait 0.2\n}\n" + tail},
        {"multiple with wait -1", entity("trigger_multiple", R"("model" "*1" "target" "s" "wait" "-1")") + kSink,
         "DEF L1 Trigger {\t# submodel 1\n" + kTriggerBox + "\twait -1\n}\n" + tail},
        {"once keeps the default wait", entity("trigger_once", R"("model" "*1" "target" "s" "wait" "3" "delay" "0")") + kSink,
         "DEF L1 Trigger {\t# submodel 1\n" + kTriggerBox + "}\n" + tail},
        {"triggered, nothing fires it", entity("trigger_multiple", R"("model" "*1" "target" "s" "spawnflags" "4")") + kSink,
         "Sink {\n}\n"},
        {"triggered by another trigger",
         entity("trigger_once", R"("model" "*1" "target" "s" "spawnflags" "4" "targetname" "t")")
             + entity("trigger_multiple", R"("model" "*1" "target" "t")") + kSink,
         "DEF L1 Trigger {\t# submodel 1\n" + kTriggerBox + "\twait 0.2\n}\nDEF L2 Trigger {\t# submodel 1\n" + kTriggerBox
             + "\tenabled FALSE\n}\nDEF L3 Sink {\n}\nROUTE L1.output TO L2.input\nROUTE L2.output TO L3.input\n"},
        {"neither targets nor message", entity("trigger_multiple", R"("model" "*1")"), ""},
        {"target nothing carries", entity("trigger_multiple", R"("model" "*1" "target" "x")"), ""},
        // Its box would come from a model the map does not have.
        {"no model", entity("trigger_multiple", R"("target" "s")") + kSink, "Sink {\n}\n"},
        {"model out of range", entity("trigger_multiple", R"("model" "*7" "target" "s")") + kSink, "Sink {\n}\n"},
    });
}

TEST(LogicEntitiesTest, CounterAndRelayKinds)
{
    // The trigger (row before counters and relays) fires the entity "c".
    const std::string trigger = entity("trigger_once", R"("model" "*1" "target" "c")");
    const std::string head = "DEF L1 Trigger {\t# submodel 1\n" + kTriggerBox + "}\n";
    // Fits the cases with one entity between trigger and sink: L2 is fired by L1 and fires L3. The
    // case with three relays spells out its own routes.
    const std::string routes = "DEF L3 Sink {\n}\nROUTE L1.output TO L2.input\nROUTE L2.output TO L3.input\n";
    // A count of 2 is the default and left out. A relay with a delay becomes a Relay node, without
    // one a Router, and the other relaying classes follow the same choice. In the last case the
    // relay has nothing to pass on and is dropped; then the trigger has no target either and goes
    // in the next round, so the world is empty.
    expectCases({
        {"counter of 2", trigger + entity("trigger_counter", R"("targetname" "c" "target" "s" "count" "2")") + kSink,
         head + "DEF L2 Counter {\n}\n" + routes},
        {"counter of 3", trigger + entity("trigger_counter", R"("targetname" "c" "target" "s" "count" "3")") + kSink,
         head + "DEF L2 Counter {\n\tcount 3\n}\n" + routes},
        {"counter nothing fires", entity("trigger_counter", R"("target" "s")") + kSink, "Sink {\n}\n"},
        {"relay with a delay", trigger + entity("trigger_relay", R"("targetname" "c" "target" "s" "delay" "0.5")") + kSink,
         head + "DEF L2 Relay {\n\tdelay 0.5\n}\n" + routes},
        {"relay without delay", trigger + entity("trigger_relay", R"("targetname" "c" "target" "s" "delay" "0")") + kSink,
         head + "DEF L2 Router {\n}\n" + routes},
        {"secret, explosion and key relay too",
         trigger + entity("target_secret", R"("targetname" "c" "target" "s")")
             + entity("target_explosion", R"("targetname" "c" "target" "s" "delay" "2")")
             + entity("trigger_key", R"("targetname" "c" "target" "s")") + kSink,
         head + "DEF L2 Router {\n}\nDEF L3 Relay {\n\tdelay 2\n}\nDEF L4 Router {\n}\nDEF L5 Sink {\n}\n"
             "ROUTE L1.output TO L2.input\nROUTE L1.output TO L3.input\nROUTE L1.output TO L4.input\n"
             "ROUTE L2.output TO L5.input\nROUTE L3.output TO L5.input\nROUTE L4.output TO L5.input\n"},
        {"relay without targets or message", trigger + entity("trigger_relay", R"("targetname" "c")"), ""},
    });
}

// With messages on, the Console is L1 and the Message L2.
TEST(LogicEntitiesTest, MessageOnlyRelayAndHelpHandTheirIdToTheirMessage)
{
    const std::string trigger = entity("trigger_once", R"("model" "*1" "target" "c")");
    // The relay has no node of its own: the trigger's route ends at the Message, so the numbering
    // runs Console, Message, Trigger without a gap.
    const std::string head = "DEF L1 Console {\n}\nDEF L2 Message {\n\tconsole USE L1\n\ttext \"Go\"\n}\n"
                             "DEF L3 Trigger {\t# submodel 1\n"
                             + kTriggerBox + "}\n";
    // With messages on, the Console is written ahead of the entities, so it remains even where all
    // of them were dropped.
    expectCases(
        {
            {"relay with only a message",
             trigger + entity("trigger_relay", R"("targetname" "c" "message" "Go")"), head + "ROUTE L3.output TO L2.input\n"},
            // The help's row comes first: it took L3 before handing it over.
            {"help", trigger + entity("target_help", R"("targetname" "c" "message" "Go")"),
             "DEF L1 Console {\n}\nDEF L2 Message {\n\tconsole USE L1\n\ttext \"Go\"\n}\nDEF L4 Trigger {\t# submodel 1\n"
                 + kTriggerBox + "}\nROUTE L4.output TO L2.input\n"},
            // Dropping the help leaves the trigger without targets or message.
            {"help with spawnflags 1", trigger + entity("target_help", R"("targetname" "c" "message" "Go" "spawnflags" "1")"),
             "DEF L1 Console {\n}\n"},
            {"help nothing fires", entity("target_help", R"("message" "Go")"), "DEF L1 Console {\n}\n"},
        },
        {.messages = true});
}

TEST(LogicEntitiesTest, CounterShowsItsCountdownOnTheConsoleUnlessSpawnflagsOne)
{
    const std::string trigger = entity("trigger_once", R"("model" "*1" "target" "c")");
    // Left without its closing brace, so that each run can close it or add spawnflags first.
    const std::string counter = R"({"classname" "trigger_counter" "targetname" "c" "target" "s" "count" "3")";
    const std::string withConsole = withoutProtos(convertLogic(trigger + counter + "}" + kSink, {.messages = true}, triggerMap()).text);
    // The trigger is L2, between the Console and the counter, L3; without messages there is no
    // Console and the counter moves up to L2.
    EXPECT_NE(withConsole.find("DEF L3 CounterMsg {\n\tconsole USE L1\n\tcount 3\n}\n"), std::string::npos) << withConsole;
    const std::string quiet =
        withoutProtos(convertLogic(trigger + counter + R"( "spawnflags" "1"})" + kSink, {.messages = true}, triggerMap()).text);
    EXPECT_NE(quiet.find("DEF L3 Counter {\n\tcount 3\n}\n"), std::string::npos) << quiet;
    const std::string noConsole = withoutProtos(convertLogic(trigger + counter + "}" + kSink, {}, triggerMap()).text);
    EXPECT_NE(noConsole.find("DEF L2 Counter {\n\tcount 3\n}\n"), std::string::npos) << noConsole;
}

TEST(LogicEntitiesTest, LevelChangeTargetsTheEncodedMapNameAndSpawnPoint)
{
    const std::string trigger = entity("trigger_once", R"("model" "*1" "target" "c")");
    struct LevelCase {
        const char* map;
        const char* target;  // null: dropped
        const char* warning; // null: none
        const char* file = nullptr; // the world's file name the log shows, when not the target's
    };
    // Text before "*" is dropped and "$" parts the map from the spawn point, so unit1*base3$from.1
    // gives base3.wrl and from_1; a "#" in the name is no separator and becomes %23. A name with
    // "+" is dropped without a warning. The literals with \x8E and \xB7 are split because a hex
    // escape would take in the following d as another digit. The last name has 39 characters but
    // 77 once its 19 blanks are written as %20, which is over the limit.
    const LevelCase cases[] = {
        {"base2$start", "base2.wrl#start", nullptr},
        {"*base3", "base3.wrl", nullptr},
        {"unit1*base3$from.1", "base3.wrl#from_1", nullptr}, // the fragment meets the viewpoint's DEF name
        // Any other byte of the map's name is percent-encoded, as a resource's url.
        {"dm 1#start", "dm%201%23start.wrl", nullptr, "dm 1#start.wrl"},
        {"dm 1$start", "dm%201.wrl#start", nullptr, "dm 1.wrl"},
        {"100%:x?", "100%25%3Ax%3F.wrl", nullptr, "100%:x?.wrl"},
        {"q\x8E" "dm", "q%8Edm.wrl", nullptr, "q\xC2\xB7" "dm.wrl"},
        // An empty spawn point is the map's own start.
        {"q2dm1$", "q2dm1.wrl", nullptr},
        // The spawn point's DEF name is an identifier: blanks become "_".
        {"base2$a b", "base2.wrl#a_b", nullptr},
        {"base2+next", nullptr, nullptr},
        // What cannot be a world beside this one: another folder, a control byte, nothing.
        {"../base2", nullptr, "Dropped crosslevel entrance to map '../base2': not a plain map name."},
        {"a..b", nullptr, "Dropped crosslevel entrance to map 'a..b': not a plain map name."},
        {"maps/base2", nullptr, "Dropped crosslevel entrance to map 'maps/base2': not a plain map name."},
        {"http://host/x", nullptr, "Dropped crosslevel entrance to map 'http://host/x': not a plain map name."},
        {"..\\base2", nullptr, "Dropped crosslevel entrance to map '..\\base2': not a plain map name."},
        {"a\\b", nullptr, "Dropped crosslevel entrance to map 'a\\b': not a plain map name."},
        {"a\tb", nullptr, "Dropped crosslevel entrance to map 'a?b': not a plain map name."}, // the log shows "?"
        {"", nullptr, "Dropped crosslevel entrance to map '': not a plain map name."},
        {"$start", nullptr, "Dropped crosslevel entrance to map '$start': not a plain map name."},
        {"a123456789b123456789c123456789d123456789e123456789f123456789", nullptr,
         "Dropped crosslevel entrance to map 'a123456789b123456789c123456789d123456789e123456789f123456789': name too long."},
        // The limit holds for the url, encoded.
        {"a b c d e f g h i j k l m n o p q r s t", nullptr,
         "Dropped crosslevel entrance to map 'a b c d e f g h i j k l m n o p q r s t': name too long."},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.map);
        const auto r = convertLogic(trigger + entity("target_changelevel", std::string(R"("targetname" "c" "map" ")") + c.map + "\""),
                                    {}, triggerMap());
        if (c.target) {
            EXPECT_EQ(withoutProtos(r.text), std::string("DEF L1 ChangeLevel {\n\ttarget \"") + c.target + "\"\n}\n"
                                                 "DEF L2 Trigger {\t# submodel 1\n" + kTriggerBox + "}\nROUTE L2.output TO L1.input\n");
            const std::string name = c.file ? c.file : std::string(c.target).substr(0, std::string(c.target).find('#'));
            // Just the first entry is compared, as the summary of the conversion goes to the same
            // list.
            EXPECT_EQ(r.infos.front(), "Created crosslevel entrance to map '" + name + "'.");
        } else {
            // Checked on the raw text: the trigger goes with its dropped target, and no PROTO is
            // declared for entities that are not written.
            EXPECT_EQ(r.text, "");
        }
        EXPECT_EQ(r.warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    }
    const auto off = convertLogic(trigger + entity("target_changelevel", R"("targetname" "c" "map" "base2")"),
                                  {.crossLevel = false}, triggerMap());
    EXPECT_EQ(off.text, "");
}

// The PROTO texts as declared, each once, before the first instance.
TEST(LogicEntitiesTest, ProtosAreDeclaredOnceWithTheirInterfaces)
{
    // Two timers show that the second one reuses the declaration; two relays, one with and one
    // without delay, bring in both Relay and Router.
    const std::string entities = entity("func_timer", R"("target" "s" "spawnflags" "1")")
                                 + entity("func_timer", R"("target" "s" "spawnflags" "1")")
                                 + entity("trigger_once", R"("model" "*1" "target" "c")")
                                 + entity("trigger_relay", R"("targetname" "c" "target" "s" "delay" "1")")
                                 + entity("trigger_relay", R"("targetname" "c" "target" "s")")
                                 + entity("trigger_counter", R"("targetname" "c" "target" "s")")
                                 + entity("target_changelevel", R"("targetname" "c" "map" "base2")") + kSink;
    const std::string text = test::withoutLayout(convertLogic(entities, {}, triggerMap()).text);
    for (const char* proto : {"Timer", "Trigger", "Relay", "Router", "Counter", "ChangeLevel"}) {
        SCOPED_TRACE(proto);
        EXPECT_EQ(test::occurrences(text, std::string("PROTO ") + proto + " ["), 1u);
        // The instance is searched with a leading blank and an opening brace, so the PROTO line
        // itself, which goes on with a bracket, cannot match.
        EXPECT_LT(text.find(std::string("PROTO ") + proto + " ["), text.find(std::string(" ") + proto + " {\n"));
    }
    // These defaults are what the converter counts on when it leaves a key out, so a change here
    // changes the meaning of each timer written without that key.
    EXPECT_NE(text.find("PROTO Timer [\nfield SFTime wait 1\nfield SFTime random 0\nfield SFTime delay 0\n"
                        "field SFTime pausetime 0\nfield SFBool enabled TRUE\neventIn SFTime input\n"
                        "eventOut SFTime output\n]{\n"),
              std::string::npos);
    EXPECT_NE(text.find("PROTO Trigger [\nfield SFVec3f center 0 0 0\nfield SFVec3f size 0 0 0\nfield SFTime wait -1\n"
                        "field SFTime delay 0\nfield SFBool enabled TRUE\neventIn SFTime input\neventOut SFTime output\n]{\n"),
              std::string::npos);
    // The Script has no eventOut, and a browser may put off running such a script unless
    // mustEvaluate is TRUE; without it the level change could come late or not at all.
    EXPECT_NE(text.find("PROTO ChangeLevel [\nfield MFString target []\neventIn SFTime input\n]{\nScript {\n"
                        "mustEvaluate TRUE\nfield MFString target IS target\nfield MFString param []\n"
                        "eventIn SFTime input IS input\nurl \"javascript:\nfunction input (val) {\n"
                        "Browser.loadURL(target, param);\n}\"\n}\n}\n"),
              std::string::npos);
    // A stopped sensor restarts only on a new startTime: it is set before each new stopTime.
    EXPECT_NE(text.find("output = ts;\ntimer.startTime = ts;\ntimer.stopTime = ts + wait + random * (2.*Math.random()-1.);\n"),
              std::string::npos);
    // A delay is a sensor run of that length: fired at 10 with delay 3, it runs from 10 to 13.
    EXPECT_NE(text.find("timer.startTime = val;\ntimer.stopTime = val + delay;\n"), std::string::npos);
}

TEST(LogicEntitiesTest, SummaryCountsEveryKind)
{
    // The relay and the explosion have rows of their own with the same display name, and counts
    // are kept per row, so the name appears twice with 1 and not once with 2. The sink is
    // converted too but does not appear in the summary.
    const std::string entities = entity("func_timer", R"("target" "s" "spawnflags" "1")")
                                 + entity("trigger_multiple", R"("model" "*1" "target" "c")")
                                 + entity("trigger_multiple", R"("model" "*1" "target" "c")")
                                 + entity("trigger_once", R"("model" "*1" "target" "c")")
                                 + entity("trigger_relay", R"("targetname" "c" "target" "s")")
                                 + entity("target_explosion", R"("targetname" "c" "target" "s")") + kSink;
    const auto r = convertLogic(entities, {}, triggerMap());
    EXPECT_EQ(r.infos, std::vector<std::string>{"Map animation imported: 1 timer, 2 triggers, 1 one-time trigger, "
                                                "1 relay trigger, 1 relay trigger."});
}

} // namespace
} // namespace brushlight

#include "entities/LogicEntities.h"

#include "base/MapText.h"
#include "entities/EmbeddedProtos.h"
#include "entities/EntityContext.h"
#include "entities/EntityDriver.h"
#include "input/Entity.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "vrml/ProtoText.h"
#include "vrml/ResourceUrl.h"
#include "vrml/VrmlNames.h"
#include "vrml/VrmlWriter.h"

#include <cstring>
#include <string>
#include <string_view>

namespace brushlight {

namespace {

// spawnflags bits.
constexpr std::int32_t kTimerStartOn = 1;
constexpr std::int32_t kTriggerTriggered = 4;
constexpr std::int32_t kCounterNoMessage = 1;
constexpr std::int32_t kHelpNotConverted = 1;

// The wait of a trigger_multiple without one, or with a wait of 0 (seconds).
constexpr float kTriggerShortestWait = 0.2f;

// The level-change url (map name, ".wrl", "#" and the spawn point, encoded)
// is held to 63 characters.
constexpr std::size_t kLevelTargetMax = 63;

bool hasTargets(const ConversionEntry& entry)
{
    return entry.targets != nullptr && entry.targets[0] != nullptr;
}

// A relay, a counter: something fires it, and it fires something or shows a message.
bool passesEvents(const ConversionEntry& entry)
{
    return entry.isTarget && (hasTargets(entry) || entry.hasMessage);
}

// An entity that only shows its message: events sent to it go to its Message
// node, and it sends nothing of its own.
void handOverToMessage(ConversionEntry& entry)
{
    entry.nodeId = entry.messageId;
    entry.messageId = 0;
}

// The trigger's brush model, or null when the map has none under its number.
const BspModel* triggerModel(const MapModel& map, const ConversionEntry& entry)
{
    if (entry.submodel <= 0 || entry.submodel >= map.models.count())
        return nullptr;
    return &map.models[entry.submodel];
}

// A map name that names a world beside this one: not empty, no folder
// separator, no "..", no control byte. Any other byte may stand in it; the
// url percent-encodes those it cannot carry as they are.
bool namesWorldBeside(std::string_view name)
{
    if (name.empty() || name.find("..") != std::string_view::npos)
        return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// The map and spawn point a level change names, from its "map" value: the
// text after a first asterisk, split at the first dollar sign.
struct LevelName {
    std::string_view map;
    std::string_view spawn; // empty: the map's own start
};

LevelName levelName(std::string_view value)
{
    if (const std::size_t star = value.find('*'); star != std::string_view::npos)
        value.remove_prefix(star + 1);
    LevelName name;
    name.map = value;
    if (const std::size_t dollar = value.find('$'); dollar != std::string_view::npos) {
        name.map = value.substr(0, dollar);
        name.spawn = value.substr(dollar + 1);
    }
    return name;
}

// Where a level change leads: the url of the other map's world and the name
// of its file, as the log shows it.
struct LevelTarget {
    std::string url;
    std::string fileName;
};

// The target of a level change: the map's name with ".wrl", percent-encoded
// as a url, and, when it names a spawn point, "#" and that point's DEF name.
// The problem is null when it converts; an empty text when it is dropped
// silently (nothing fires it, cross-level jumps are off, it has no map, or it
// carries a unit's state over with "+"); otherwise why the name cannot lead
// to a world beside this one.
const char* levelTarget(const ConversionEntry& entry, const ConversionJob& job, LevelTarget& target)
{
    const char* value = entry.entity->value("map");
    if (!entry.isTarget || !job.doCrossLevel || !value)
        return "";
    const LevelName name = levelName(value);
    if (name.map.find('+') != std::string_view::npos || name.spawn.find('+') != std::string_view::npos)
        return "";
    // The browser loads the url beside this world: it must not reach another folder.
    if (!namesWorldBeside(name.map))
        return "not a plain map name";
    target.fileName = std::string(name.map) + ".wrl";
    target.url = resourceUrl(target.fileName);
    // The fragment meets the DEF name the spawn point's viewpoint gets; an
    // empty spawn point is the map's own start.
    if (!name.spawn.empty())
        target.url += "#" + resourceUrl(vrmlIdentifier(name.spawn));
    if (target.url.size() > kLevelTargetMax)
        return "name too long";
    return nullptr;
}

} // namespace

void writeTimerProto(VrmlWriter& writer) { writeProtoText(writer, kTimerProto); }
void writeTriggerProto(VrmlWriter& writer) { writeProtoText(writer, kTriggerProto); }
void writeCounterProto(VrmlWriter& writer) { writeProtoText(writer, kCounterProto); }
void writeCounterMsgProto(VrmlWriter& writer) { writeProtoText(writer, kCounterMsgProto); }
void writeRelayProto(VrmlWriter& writer) { writeProtoText(writer, kRelayProto); }
void writeRouterProto(VrmlWriter& writer) { writeProtoText(writer, kRouterProto); }
void writeChangeLevelProto(VrmlWriter& writer) { writeProtoText(writer, kChangeLevelProto); }

bool validateTimer(ConversionEntry& entry, EntityContext&)
{
    const bool startsOn = (entry.spawnflags & kTimerStartOn) != 0;
    return hasTargets(entry) && (entry.isTarget || startsOn);
}

void writeTimer(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer)
{
    if (!validateTimer(entry, context))
        return;
    const Entity& entity = *entry.entity;
    writer.requireProto(writeTimerProto).defName(entry.nodeId).putText("Timer {\n");
    struct Key {
        const char* name;
        float defaultValue;
    };
    for (const Key& key : {Key{"wait", 1}, Key{"random", 0}, Key{"delay", 0}, Key{"pausetime", 0}}) {
        float value = key.defaultValue;
        if (!entity.getFloat(key.name, value) || value == key.defaultValue)
            continue;
        // A period of no time would never stop the sensor: such a timer keeps
        // the default wait of a second.
        if (std::strcmp(key.name, "wait") == 0 && value <= 0)
            continue;
        writer.putText(key.name).putChar(' ').putNumber(value).putText("\n");
    }
    if (!(entry.spawnflags & kTimerStartOn))
        writer.putText("enabled FALSE\n");
    writer.putText("}\n");
}

bool validateTrigger(ConversionEntry& entry, EntityContext& context)
{
    const bool triggered = (entry.spawnflags & kTriggerTriggered) != 0;
    if ((!hasTargets(entry) && !entry.hasMessage) || (!entry.isTarget && triggered))
        return false;
    return triggerModel(context.map, entry) != nullptr;
}

void writeTrigger(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer)
{
    if (!validateTrigger(entry, context))
        return;
    const Entity& entity = *entry.entity;
    const BspModel& model = *triggerModel(context.map, entry);
    // The box reaches 5 units below the brush and 45 above it: the viewer's
    // eye, not the feet, enters it.
    Vec3 center, size;
    for (int i = 0; i < 3; ++i) {
        center[i] = (model.mins[i] + model.maxs[i]) * 0.5f;
        size[i] = model.maxs[i] - model.mins[i];
    }
    center[2] += 20;
    size[2] += 50;
    writer.requireProto(writeTriggerProto).defName(entry.nodeId).putText("Trigger {\t# submodel ");
    writer.putInt(entry.submodel).putText("\ncenter ").putPosition(center).putText("\nsize ").putSize(size);
    writer.putText("\n");
    if (std::strcmp(entity.classname, "trigger_multiple") == 0) {
        // A wait of 0 is the game's 0.2 seconds, so the trigger keeps firing;
        // a negative wait fires once, as a trigger_once does (the PROTO's
        // default -1).
        float wait = kTriggerShortestWait;
        entity.getFloat("wait", wait);
        if (wait == 0)
            wait = kTriggerShortestWait;
        writer.putText("wait ").putNumber(wait).putText("\n");
    }
    float delay = 0;
    if (entity.getFloat("delay", delay) && delay != 0)
        writer.putText("delay ").putNumber(delay).putText("\n");
    if (entry.spawnflags & kTriggerTriggered)
        writer.putText("enabled FALSE\n");
    writer.putText("}\n");
}

bool validateCounter(ConversionEntry& entry, EntityContext&)
{
    return passesEvents(entry);
}

void writeCounter(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer)
{
    if (!validateCounter(entry, context))
        return;
    if (!(entry.spawnflags & kCounterNoMessage) && context.consoleId != 0) {
        writer.requireProto(writeCounterMsgProto).defName(entry.nodeId).putText("CounterMsg {\nconsole ");
        writer.useName(context.consoleId);
    } else {
        writer.requireProto(writeCounterProto).defName(entry.nodeId).putText("Counter {\n");
    }
    std::int32_t count = 2;
    if (entry.entity->getInt("count", count) && count != 2)
        writer.putText("count ").putInt(count).putText("\n");
    writer.putText("}\n");
}

bool validateRelay(ConversionEntry& entry, EntityContext&)
{
    return passesEvents(entry);
}

void writeRelay(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer)
{
    if (!validateRelay(entry, context))
        return;
    float delay = 0;
    if (entry.entity->getFloat("delay", delay) && delay > 0) {
        writer.requireProto(writeRelayProto).defName(entry.nodeId).putText("Relay {\ndelay ");
        writer.putNumber(delay).putText("\n}\n");
    } else if (hasTargets(entry)) {
        writer.requireProto(writeRouterProto).defName(entry.nodeId).putText("Router {\n}\n");
    } else {
        handOverToMessage(entry);
    }
}

bool validateHelp(ConversionEntry& entry, EntityContext&)
{
    return entry.isTarget && entry.hasMessage && !(entry.spawnflags & kHelpNotConverted);
}

void writeHelp(ConversionEntry& entry, EntityContext& context, VrmlWriter&)
{
    if (validateHelp(entry, context))
        handOverToMessage(entry);
}

bool validateLevelChange(ConversionEntry& entry, EntityContext& context)
{
    LevelTarget target;
    const char* problem = levelTarget(entry, context.job, target);
    if (problem && *problem)
        context.job.log.beginEntry(kWarning)
            .appendText("Dropped crosslevel entrance to map '")
            .appendText(decodeMapText(entry.entity->value("map")))
            .appendText("': ")
            .appendText(problem)
            .appendText(".");
    return problem == nullptr;
}

void writeLevelChange(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer)
{
    LevelTarget target;
    if (levelTarget(entry, context.job, target))
        return;
    context.job.log.beginEntry(kInfo)
        .appendText("Created crosslevel entrance to map '")
        .appendText(decodeMapText(target.fileName))
        .appendText("'.");
    writer.requireProto(writeChangeLevelProto).defName(entry.nodeId).putText("ChangeLevel {\ntarget ");
    writer.putString(target.url).putText("\n}\n");
}

} // namespace brushlight

#pragma once
// Logic entities: the map's event-passing entities as small event-processing
// nodes. Timers fire repeatedly (Timer), trigger volumes fire when the viewer
// enters them (Trigger), counters fire after a number of events (Counter,
// CounterMsg), relays pass an event on at once or after a delay (Router,
// Relay) and level changes load the world of another map (ChangeLevel). Help
// targets and relays that only show a message write nothing and hand their
// node id to their Message node, so events sent to them reach the message.
// None of them writes geometry; the driver routes every "output" to the
// "input" of the entities it targets.

#include "entities/EntityConverter.h"

namespace brushlight {

class VrmlWriter;

// func_timer: dropped when it has no targets, or when nothing fires it and it
// does not start on.
bool validateTimer(ConversionEntry& entry, EntityContext& context);
void writeTimer(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kTimerConverter{validateTimer, writeTimer};

// trigger_multiple and trigger_once: dropped when it has neither targets nor a
// message, when it starts disabled and nothing enables it, or when its brush
// model is not in the map.
bool validateTrigger(ConversionEntry& entry, EntityContext& context);
void writeTrigger(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kTriggerConverter{validateTrigger, writeTrigger};

// trigger_counter: dropped when nothing fires it or it has neither targets nor
// a message. It shows its countdown on the console unless spawnflags 1 is set.
bool validateCounter(ConversionEntry& entry, EntityContext& context);
void writeCounter(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kCounterConverter{validateCounter, writeCounter};

// trigger_relay, target_secret, target_explosion, trigger_key: dropped when
// nothing fires it or it has neither targets nor a message.
bool validateRelay(ConversionEntry& entry, EntityContext& context);
void writeRelay(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kRelayConverter{validateRelay, writeRelay};

// target_help: kept only when something fires it and it has a message.
bool validateHelp(ConversionEntry& entry, EntityContext& context);
void writeHelp(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kHelpConverter{validateHelp, writeHelp};

// target_changelevel: kept only when something fires it, cross-level jumps are
// on and its "map" names a map (and spawn point) by a plain name; a name that
// could make the url leave the folder is dropped with a warning quoting it.
bool validateLevelChange(ConversionEntry& entry, EntityContext& context);
void writeLevelChange(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kLevelChangeConverter{validateLevelChange, writeLevelChange};

// The PROTO declarations (through requireProto).
void writeTimerProto(VrmlWriter& writer);
void writeTriggerProto(VrmlWriter& writer);
void writeCounterProto(VrmlWriter& writer);
void writeCounterMsgProto(VrmlWriter& writer);
void writeRelayProto(VrmlWriter& writer);
void writeRouterProto(VrmlWriter& writer);
void writeChangeLevelProto(VrmlWriter& writer);

} // namespace brushlight

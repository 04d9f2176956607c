#pragma once
// EntityConverter: the two steps every converter of an entity class has, and
// the record of one chosen entity they receive.
//
//   validate  runs with animation on, after the target chains are linked and
//             before anything is written (again after every round that drops
//             an entity, until all remaining ones accept): false drops the
//             entity. It writes nothing.
//   write     writes the entity's nodes through the writer, in table order.
//             With animation off no validation ran, so write skips an entity
//             that its validate would drop (most converters call it first).
//
// Both steps get the driver's EntityContext: the map, the job and the state
// the converters of one conversion share.

#include <cstdint>

namespace brushlight {

class Entity;
class EntityContext;
class VrmlWriter;
struct ConversionEntry;
struct HandlerRow;

struct EntityConverter {
    bool (*validate)(ConversionEntry& entry, EntityContext& context);
    void (*write)(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
};

// The record a converter receives for one chosen entity. Entries, target
// lists and links live for one run of the driver.
struct ConversionEntry {
    const Entity* entity;
    const HandlerRow* row;
    // The entries whose "targetname" equals this entity's "target", ended by a
    // null pointer; entries with the same "target" share one list. Null: none.
    ConversionEntry* const* targets;
    ConversionEntry* teamNext;   // next member of its team
    ConversionEntry* teamMaster; // first member of its team (the master refers to itself)
    std::int32_t submodel;       // N of a "model" of "*N" with N > 0, else 0
    std::int32_t spawnflags;
    std::int32_t nodeId;    // the id to DEF the node under; 0 = none
    std::int32_t messageId; // id of the Message node for this entity's "message"; 0 = none
    bool isTarget;          // some entry's targets list holds this entry
    bool isTeamFollower;    // a team member that is not the master
    bool hasMessage;        // animation and messages on and the entity has a "message"
};

} // namespace brushlight

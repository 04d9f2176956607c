#pragma once
// Entity conversion driver: chooses a converter for each of the map's entities
// through a handler table, links the chosen entities along their "target",
// "targetname" and "team" keys, hands out node ids to those that take part in
// event chains, lets the converters write their nodes and queues the ROUTEs
// that carry events from each entity to its targets.

#include <cstdint>
#include <span>

namespace brushlight {

class ConversionJob;
class Entity;
class MapModel;
class VrmlWriter;
struct ConversionEntry;

// A converter: called once without a writer (validation, only with animation
// on: return false to drop the entity, write nothing) and once with a writer
// (writing: the result is ignored).
using EntityConverter = bool (*)(MapModel& map, VrmlWriter* writer, ConversionEntry& entry, ConversionJob& job);

// Flag bits of a handler row. The low byte names the options a row needs; a
// row is usable when all of them are enabled.
inline constexpr std::uint32_t kNeedsSubmodels = 0x01; // a brush entity with its own geometry
inline constexpr std::uint32_t kAlwaysAllowed = 0x02;
inline constexpr std::uint32_t kNeedsSounds = 0x04;
inline constexpr std::uint32_t kNeedsAnimation = 0x08;
inline constexpr std::uint32_t kNeedsEffects = 0x10;
inline constexpr std::uint32_t kOptionBits = 0xFF;
inline constexpr std::uint32_t kCanBeTargeted = 0x100; // its "targetname" is collected
inline constexpr std::uint32_t kCanTarget = 0x200;     // its "target" is collected, its message routed
inline constexpr std::uint32_t kNoNodeId = 0x800;

// One row of the handler table: which converter handles a classname (exact,
// case-sensitive), under which options, and the name the summary counts it by
// (null: not counted).
struct HandlerRow {
    const char* classname;
    EntityConverter converter;
    std::uint32_t flags;
    const char* displayName;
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

// The driver with the program's handler table.
void convertEntities(MapModel& map, VrmlWriter& writer, ConversionJob& job);

// The driver with a given table (rows in table order; no terminator row).
void convertEntities(MapModel& map, VrmlWriter& writer, ConversionJob& job, std::span<const HandlerRow> table);

} // namespace brushlight

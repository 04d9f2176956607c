#pragma once
// Entity conversion driver: chooses a converter for each of the map's entities
// through a handler table, links the chosen entities along their "target",
// "targetname" and "team" keys, hands out node ids to those that take part in
// event chains, lets the converters write their nodes and queues the ROUTEs
// that carry events from each entity to its targets.

#include "entities/EntityConverter.h"

#include <cstdint>
#include <span>
#include <vector>

namespace brushlight {

class ConversionJob;
class MapModel;
class VrmlWriter;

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

// The driver with the program's handler table.
void convertEntities(MapModel& map, VrmlWriter& writer, ConversionJob& job);

// The submodels the program's handler table draws (the rows that need
// submodels, of the entities it keeps), in the order convertEntities writes
// them; logs nothing and writes nothing.
std::vector<std::int32_t> drawnSubmodels(MapModel& map, ConversionJob& job);

// The driver with a given table (rows in table order; no terminator row).
void convertEntities(MapModel& map, VrmlWriter& writer, ConversionJob& job, std::span<const HandlerRow> table);

} // namespace brushlight

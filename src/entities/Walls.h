#pragma once
// Walls: func_wall as a plain Group of its geometry, or, when its spawnflags
// make it switchable, as an instance of the PROTO Wall, which its targeters
// show and hide.

#include "entities/EntityConverter.h"

namespace brushlight {

// Converter of func_wall. Dropped: a wall without a usable submodel, and a
// switchable wall that starts hidden and that nothing targets (it could
// never appear).
bool validateWall(ConversionEntry& entry, EntityContext& context);
void writeWall(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kWallConverter{validateWall, writeWall};

void writeWallProto(VrmlWriter& writer);

} // namespace brushlight

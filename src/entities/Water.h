#pragma once
// Water: func_water (water, slime, lava that rise and fall) as instances of
// the Door PROTO that only its targeters move, with the water sounds through a
// DoorSpeaker.

#include "entities/EntityConverter.h"
#include "entities/MoverHelpers.h"

namespace brushlight {

// Converter of func_water. Dropped only without a usable submodel.
void writeWater(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kWaterConverter{validateMover, writeWater};

} // namespace brushlight

#pragma once
// Explosives: func_explosive as instances of the PROTO Explosive, brushes that
// vanish for good when triggered or, untargeted, clicked (a TouchSensor on
// them); one that spawns on a trigger first appears on its first input.

#include "entities/EntityConverter.h"

namespace brushlight {

// Converter of func_explosive. Dropped: an explosive without a usable
// submodel, and one that spawns on a trigger that nothing targets.
bool validateExplosive(ConversionEntry& entry, EntityContext& context);
void writeExplosive(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kExplosiveConverter{validateExplosive, writeExplosive};

void writeExplosiveProto(VrmlWriter& writer);

} // namespace brushlight

#pragma once
// Rotating brushes: func_rotating as instances of the PROTO Rotating, which
// turn for good about their origin, from the load or from their first input.

#include "entities/EntityConverter.h"
#include "entities/MoverHelpers.h"

namespace brushlight {

// Converter of func_rotating. Dropped only without a usable submodel.
void writeRotating(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kRotatingConverter{validateMover, writeRotating};

void writeRotatingProto(VrmlWriter& writer);

} // namespace brushlight

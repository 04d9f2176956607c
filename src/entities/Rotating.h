#pragma once
// Rotating brushes: func_rotating as instances of the PROTO Rotating, which
// turn for good about their origin, from the load or from their first input.

#include "entities/EntityConverter.h"

namespace brushlight {

// Converter of func_rotating. Dropped only without a usable submodel.
bool validateRotating(ConversionEntry& entry, EntityContext& context);
void writeRotating(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kRotatingConverter{validateRotating, writeRotating};

void writeRotatingProto(VrmlWriter& writer);

} // namespace brushlight

#pragma once
// Static submodels: a brush entity written as a plain Group of its geometry,
// at its place in the world. Used for every brush class when animation is off,
// and for the classes that have no animated converter (which it reports with a
// warning when animation is on).

#include "entities/EntityConverter.h"

namespace brushlight {

// An entry without one of the map's submodels is dropped.
bool validateStaticSubmodel(ConversionEntry& entry, EntityContext& context);
void writeStaticSubmodel(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kStaticSubmodelConverter{validateStaticSubmodel, writeStaticSubmodel};

} // namespace brushlight

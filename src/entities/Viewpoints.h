#pragma once
// Viewpoints: the map's player starts as VRML Viewpoint nodes. A single-player
// start is described "Start", or "From <targetname>" when it has a target name
// (and, with cross-level links on, is DEF'd under that name, the fragment of
// the previous level's level-change URL); deathmatch starts are numbered
// "Deathmatch 0", "Deathmatch 1", ... in writing order.

#include "entities/EntityConverter.h"

namespace brushlight {

// Converter of info_player_start and info_player_deathmatch: an entity
// without a usable "origin" is dropped (nothing written).
bool validateViewpoint(ConversionEntry& entry, EntityContext& context);
void writeViewpoint(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kViewpointConverter{validateViewpoint, writeViewpoint};

} // namespace brushlight

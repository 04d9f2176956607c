#pragma once
// Viewpoints: the map's player starts as VRML Viewpoint nodes. A single-player
// start is described "Start", or "From <targetname>" when it has a target name
// (and, with cross-level links on, is DEF'd under that name, the fragment of
// the previous level's level-change URL); deathmatch starts are numbered
// "Deathmatch 0", "Deathmatch 1", ... in writing order.

namespace brushlight {

class ConversionJob;
class MapModel;
class VrmlWriter;
struct ConversionEntry;

// Converter of info_player_start and info_player_deathmatch: false (nothing
// written) when the entity has no usable "origin".
bool convertViewpoint(MapModel& map, VrmlWriter* writer, ConversionEntry& entry, ConversionJob& job);

} // namespace brushlight

#pragma once
// Mover helpers: what the converters of brush entities (doors, buttons,
// platforms, trains, water, rotating brushes, walls, explosives and plain
// submodel groups) share: the check of an entry's submodel, the shift of the
// writer's centre by an entity origin for one instance, and the frame every
// submodel instance is written in:
//
//   [DEF L<id> ]<Node> {	# submodel <n>
//   <fields, one per line>
//   children [
//   <sensors, if any>
//   <the submodel's geometry>
//   ]
//   }

#include "input/BspTypes.h"

#include <cstdint>

namespace brushlight {

class ConversionJob;
class MapModel;
class VrmlWriter;
struct ConversionEntry;

// True when the entry names one of the map's submodels (1 .. models - 1). An
// entry without one would write the world's geometry, or none, as its children.
bool hasUsableSubmodel(const MapModel& map, const ConversionEntry& entry);

// Shifts the writer's centre by -offset, so that everything written with
// putPosition (the submodel's geometry included) moves by +offset. The first
// shift saves the centre; further shifts before the restore add up.
void offsetCentre(VrmlWriter& writer, const Vec3& offset);
// Puts the saved centre back, if it was shifted.
void restoreCentre(VrmlWriter& writer);

// The instance's first line: defName(nodeId), the node or PROTO name,
// " {\t# submodel ", the submodel number and a line end.
VrmlWriter& beginSubmodelInstance(VrmlWriter& writer, std::int32_t nodeId, const char* nodeName,
                                  std::int32_t submodel);
// The instance's end after its "children [" and sensors: the submodel's
// geometry, then "]\n}\n".
void endSubmodelInstance(VrmlWriter& writer, ConversionJob& job, std::int32_t submodel);
// "children [\n" and endSubmodelInstance: the end of an instance without sensors.
void writeSubmodelChildren(VrmlWriter& writer, ConversionJob& job, std::int32_t submodel);

} // namespace brushlight

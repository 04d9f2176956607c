#pragma once
// Mover helpers: what the converters of brush entities (doors, buttons,
// platforms, trains, water, rotating brushes, walls, explosives and plain
// submodel groups) share: the check of an entry's submodel, the box of a team,
// the travel of a sliding mover, the shift of the writer's centre by an entity
// origin for one instance, a train's path as interpolators, and the frame
// every submodel instance is written in:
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
#include <string_view>
#include <vector>

namespace brushlight {

class ConversionJob;
class EntityContext;
class MapModel;
class VrmlWriter;
struct ConversionEntry;

// True when the entry names one of the map's submodels (1 .. models - 1). An
// entry without one would write the world's geometry, or none, as its children.
bool hasUsableSubmodel(const MapModel& map, const ConversionEntry& entry);

// The validate step of the movers that need nothing but their own geometry:
// an entry without a usable submodel is dropped.
bool validateMover(ConversionEntry& entry, EntityContext& context);

// Gives the entry a node id (the writer's next) unless it has one; returns it.
std::int32_t ensureNodeId(VrmlWriter& writer, ConversionEntry& entry);

// A box in map coordinates.
struct MoverBox {
    Vec3 center;
    Vec3 size;
};

// The box of the entry's submodel widened by those of the team members after
// it (along teamNext). Members without a usable submodel add nothing.
MoverBox teamBounds(const MapModel& map, const ConversionEntry& entry);

// The two ends of a sliding mover's travel (displacements of its submodel)
// and the time one move takes.
struct MoveRange {
    Vec3 rest;
    Vec3 moved;
    float cycle;
};

// Travel along the entry's "angle" direction by its submodel's extent in that
// direction less its "lip" (defaultLip when absent); a lip larger than the
// extent moves the other way. The cycle is the shortest travel of the whole
// team at the entry's "speed" (defaultSpeed when absent or not positive).
MoveRange moveRange(const MapModel& map, const ConversionEntry& entry, float defaultSpeed, float defaultLip);

// A mover's "speed" key, or fallback when it is absent, not a number or not
// positive (a mover never stands still or runs backwards in time).
float moverSpeed(const ConversionEntry& entry, float fallback);

// The cycle time a TimeSensor gets for a move of `seconds`: never below a
// millisecond, so that a move of no length still ends.
double cycleTime(double seconds);

// The axis a brush turns about, in map axes: x when aboutX, else y when
// aboutY, else z, negated when reverse; 1 / scale long, so that putVector
// writes it as a unit vector.
Vec3 rotationAxis(const VrmlWriter& writer, bool reverse, bool aboutX, bool aboutY);

// Writes a train's path as PositionInterpolator nodes, one per segment: the
// path runs from firstCorner along the first element of each corner's
// targets list; positions are written relative to base. A segment ends at a
// corner with a negative "wait", at the loop entry (the first corner reached
// a second time) and at the end of the path; a positive "wait" is a pause
// inside a segment. Appends each segment's time to cycles and whether the
// train stops there to breaks; returns the index of the first interpolator of
// the loop part (0 without loop or when the path closes at firstCorner). A
// corner without a usable origin stands where the corner before it stood.
std::int32_t writeTrainPath(VrmlWriter& writer, const ConversionEntry& firstCorner, const Vec3& base, float speed,
                            std::vector<float>& cycles, std::vector<bool>& breaks);

// Writes the PROTO text of a mover's speaker, whose Sound node is audible to
// `largest` map units (${MAX}) and at full level within `full` map units
// (${MIN}), both scaled, and not spatialized without stereo (the part MONO).
void writeMoverSpeakerProto(VrmlWriter& writer, std::string_view text, float largest, float full);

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

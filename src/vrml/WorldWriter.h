#pragma once
// World file writer: the pipeline stage that writes the VRML world. It opens
// the output, writes the header, WorldInfo, NavigationInfo and Background,
// lets the entity step convert the entities, writes the world's geometry,
// the queued ROUTEs and a statistics comment, finishes the file and puts a
// summary into the log.

#include <functional>

namespace brushlight {

class ConversionJob;
class MapModel;
class VrmlWriter;

// The step that converts the map's entities, run after the Background and
// before the world's geometry. The entity converters write through this
// floor's writers, so the driver sits above it and is handed in by the code
// that assembles the conversion; an empty step writes no entities.
using EntityStep = std::function<void(MapModel& map, VrmlWriter& writer, ConversionJob& job)>;

// The two worlds a run writes: the VRML one, and beside it (doX3d) the same
// world in X3D's ClassicVRML encoding with the map's light.
enum class WorldFormat { vrml, x3d };

// The stage: writes job.map to job.outputFileName (compressed with
// doCompress); true when the world was written. Errors end it by ErrorText; a
// cancelled run leaves no file and no log entry. The X3D format writes
// x3dWorldPath(job.outputFileName), plain, with the lit Shapes of job.light
// (its lightmap pages are the caller's: stageLightPages, commitLightPages).
bool writeWorld(ConversionJob& job, const EntityStep& convertEntities, WorldFormat format = WorldFormat::vrml);

// The Background node with the six faces of the map's sky, mapSky
// (env/<sky><suffix>.jpg).
void writeBackground(VrmlWriter& writer, const MapModel& map);

} // namespace brushlight

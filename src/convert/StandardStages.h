#pragma once
// The stages the program runs, assembled from every floor below: visibility
// clustering and face optimisation on the map, the world writer with the
// entity driver plugged in, and the resource and sound extraction.

#include "job/Pipeline.h"

namespace brushlight {

class ConversionJob;
class LightPageStaging;

PipelineStages standardStages();

// The world stage as the program runs it: the world writer with the program's
// entity driver, then the X3D world (doX3d) and the glTF file (doGlb or doGlbBaked).
void writeWorldWithEntities(ConversionJob& job);
// The X3D world beside the VRML one, its entities converted again quietly,
// then its lightmap pages (staged by pages) put in their place.
void writeX3dWorld(ConversionJob& job, LightPageStaging& pages);

} // namespace brushlight

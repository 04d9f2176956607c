#pragma once
// Static submodels: a brush entity written as a plain Group of its geometry,
// at its place in the world. Used for every brush class when animation is off,
// and for the classes that have no animated converter (which it reports with a
// warning when animation is on).

namespace brushlight {

class ConversionJob;
class MapModel;
class VrmlWriter;
struct ConversionEntry;

bool convertStaticSubmodel(MapModel& map, VrmlWriter* writer, ConversionEntry& entry, ConversionJob& job);

} // namespace brushlight

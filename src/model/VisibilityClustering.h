#pragma once
// Visibility clustering: groups the map's visibility clusters into at most the
// job's `clusters` output clusters along the BSP tree, greedily merging the
// sibling pair whose merge costs the least (the growth of box volume times
// visible faces), and rewrites the visibility matrix in terms of the output
// clusters. The world's faces are then tagged with their output cluster in
// their lightofs field, each output cluster remembers the BSP node or leaf
// that holds it (clusterRoots) and whether it sees the sky (skyClusters).

#include <cstdint>

namespace brushlight {

class BspFile;
class ConversionJob;
class MapModel;

// The pipeline stage ("Optimizing visibility..."). A map without visibility
// data gets an error entry and the job's doVisibility cleared; when no output
// cluster sees the sky, doBackground is cleared with an information entry.
// Throws "Illegal BSP file '%s'" for a tree that is not a tree.
void clusterVisibility(MapModel& map, ConversionJob& job);

// Box volume of a BSP node (index >= 0) or leaf (-(leaf + 1)) in units of
// 4 x 4 x 4 map units, each extent + 1 divided by 4 rounding down.
std::int64_t boxVolume(const BspFile& map, std::int32_t bspIndex);
// The same for the box that spans both.
std::int64_t unionVolume(const BspFile& map, std::int32_t a, std::int32_t b);

// x * y / z with a wide intermediate, rounded to the nearest integer (halves
// away from zero); 0 when z is 0.
std::int64_t md(std::int64_t x, std::int64_t y, std::int64_t z);

} // namespace brushlight

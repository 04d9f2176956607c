#pragma once
// The face optimisation stage with its merging done the direct way: after each
// merge every edge-side slot that names the absorbed face is rewritten to name
// the face that absorbed it, and the edge pairs are removed by whole passes
// over all edges. Quadratic in the edges, kept as the reference
// that optimizeFaces must match exactly (tests) and as the figure it is
// measured against (bench).

#include <cstdint>

namespace brushlight {
class BspFile;
class ConversionJob;
class MapModel;
} // namespace brushlight

namespace brushlight::test {

void referenceOptimizeFaces(MapModel& map, ConversionJob& job);

// The first face whose record or live loop (its numedges surfedges from
// firstedge) differs between a and b, the face count when only the counts
// differ, or -1 when both give the same faces. What lies past a loop's end is
// never read and not compared.
std::int32_t firstDifferentFace(const BspFile& a, const BspFile& b);

} // namespace brushlight::test

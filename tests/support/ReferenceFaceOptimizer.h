#pragma once
// The face optimisation stage with its merging done the direct way: after each
// merge every edge-side slot that names the absorbed face is rewritten to name
// the face that absorbed it, and the edge pairs are removed by whole passes
// over all edges. Quadratic in the edges, kept as the reference
// that optimizeFaces must match exactly (tests) and as the figure it is
// measured against (bench).

namespace brushlight {
class ConversionJob;
class MapModel;
} // namespace brushlight

namespace brushlight::test {

void referenceOptimizeFaces(MapModel& map, ConversionJob& job);

} // namespace brushlight::test

/*
 * Merges faces edge by edge, joins the lightmaps of the merged faces, then removes edge pairs and
 * finishes the stage. The sides vector carries the state between these steps: edge e owns slots 2e
 * and 2e + 1, and -1 takes an edge out of further work. A cancelled job returns early, so the map
 * may stay partly merged and finishFaceOptimization is not run.
 */
#include "support/ReferenceFaceOptimizer.h"

#include "job/ConversionJob.h"
#include "model/FaceOptimizer.h"
#include "model/MapModel.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace brushlight::test {

namespace {

// The edge-pair removal the direct way: whole passes of removeEdgePair over
// every edge whose slot still names a face, until a pass removes nothing.
bool removeEdgePairsByPasses(MapModel& map, std::vector<std::int32_t>& sides, const ConversionJob& job)
{
    bool removed = true;
    while (removed) {
        if (job.cancelled())
            return false;
        removed = false;
        // An edge refused in one pass keeps its slots and is tried again after other removals have
        // changed the map.
        for (std::size_t e = 0; e < map.edges.size(); ++e) {
            const std::int32_t a = sides[2 * e];
            if (a >= 0 && removeEdgePair(map, a, static_cast<std::int32_t>(e))) {
                sides[2 * e] = sides[2 * e + 1] = -1;
                removed = true;
            }
        }
    }
    return true;
}

} // namespace

void referenceOptimizeFaces(MapModel& map, ConversionJob& job)
{
    job.setStage("Optimizing faces...", map.edges.count());
    std::vector<std::int32_t> sides = screenedEdgeSides(map, job);
    // Per face, the face that holds its edges.
    std::vector<std::int32_t> holder(map.faces.size());
    std::iota(holder.begin(), holder.end(), 0);

    for (std::size_t e = 0; e < map.edges.size(); ++e) {
        const std::int32_t a = sides[2 * e], b = sides[2 * e + 1];
        // Equal sides, as an earlier merge can leave them, are skipped here and kept for the pair
        // removal.
        if (a >= 0 && a != b) {
            if (mergeFaces(map, a, b, static_cast<std::int32_t>(e), sides)) {
                // With 5 absorbed into 2 and later 2 into 1, holder[5] goes 5, 2, 1, so it names
                // the final face directly.
                std::replace(sides.begin(), sides.end(), b, a);
                std::replace(holder.begin(), holder.end(), b, a);
            }
            // Cleared after a refused merge too, so each edge gets one attempt.
            sides[2 * e] = sides[2 * e + 1] = -1;
            if (job.cancelled())
                return;
        }
        job.addSteps(1);
    }
    joinMergedLightmaps(map, job, [&](std::int32_t f) { return holder[f]; });

    if (removeEdgePairsByPasses(map, sides, job))
        finishFaceOptimization(map, job);
}

std::int32_t firstDifferentFace(const BspFile& a, const BspFile& b)
{
    const std::int32_t count = std::min(a.faces.count(), b.faces.count());
    for (std::int32_t f = 0; f < count; ++f) {
        const BspFace& face = a.faces[f];
        if (std::memcmp(&face, &b.faces[f], sizeof(BspFace)) != 0)
            return f;
        // Summed in 64 bits, so a large firstedge cannot overflow. The records are equal by now,
        // so one range serves both files.
        const std::int64_t end = std::int64_t{face.firstedge} + std::max<std::int32_t>(face.numedges, 0);
        if (face.firstedge < 0 || end > a.surfedges.count() || end > b.surfedges.count())
            return f;
        if (!std::equal(a.surfedges.data() + face.firstedge, a.surfedges.data() + end, b.surfedges.data() + face.firstedge))
            return f;
    }
    return a.faces.count() == b.faces.count() ? -1 : count;
}

} // namespace brushlight::test

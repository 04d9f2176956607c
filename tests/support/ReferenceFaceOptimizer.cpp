#include "support/ReferenceFaceOptimizer.h"

#include "job/ConversionJob.h"
#include "model/FaceOptimizer.h"
#include "model/MapModel.h"

#include <algorithm>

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

    for (std::size_t e = 0; e < map.edges.size(); ++e) {
        const std::int32_t a = sides[2 * e], b = sides[2 * e + 1];
        if (a >= 0 && a != b) {
            if (mergeFaces(map, a, b, static_cast<std::int32_t>(e), sides))
                std::replace(sides.begin(), sides.end(), b, a);
            sides[2 * e] = sides[2 * e + 1] = -1;
            if (job.cancelled())
                return;
        }
        job.addSteps(1);
    }

    if (removeEdgePairsByPasses(map, sides, job))
        finishFaceOptimization(map, job);
}

} // namespace brushlight::test

#include "support/ReferenceFaceOptimizer.h"

#include "job/ConversionJob.h"
#include "model/FaceOptimizer.h"
#include "model/MapModel.h"

#include <algorithm>

namespace brushlight::test {

void referenceOptimizeFaces(MapModel& map, ConversionJob& job)
{
    job.setStage("Optimizing faces...", map.edges.count());
    std::vector<std::int32_t> sides = screenedEdgeSides(map, job);

    for (std::size_t e = 0; e < map.edges.size(); ++e) {
        const std::int32_t a = sides[2 * e], b = sides[2 * e + 1];
        if (a >= 0 && a != b) {
            if (mergeFaces(map, a, b, static_cast<std::int32_t>(e)))
                std::replace(sides.begin(), sides.end(), b, a);
            sides[2 * e] = sides[2 * e + 1] = -1;
            if (job.cancelled())
                return;
        }
        job.addSteps(1);
    }

    if (removeEdgePairs(map, sides, job))
        finishFaceOptimization(map, job);
}

} // namespace brushlight::test

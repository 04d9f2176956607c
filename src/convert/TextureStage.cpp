/*
 * Works out which texture table slots the run's world writers will meet, and in what order, by
 * walking the map's models the way those writers do. The resolving step resets the table to the
 * map's names, then hands that ordered list on for lookup. Without a map the list is empty and
 * nothing is resolved.
 */
#include "convert/TextureStage.h"

#include "entities/EntityDriver.h"
#include "extract/ResourceLookup.h"
#include "input/Entity.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "vrml/GeometryWriter.h"

#include <string_view>

namespace brushlight {

std::vector<std::int32_t> texturesInWritingOrder(ConversionJob& job)
{
    std::vector<std::int32_t> order;
    if (!job.map)
        return order;
    MapModel& map = *job.map;
    const std::int32_t models = map.models.count();
    if (job.doSubmodels)
        for (const std::int32_t submodel : drawnSubmodels(map, job))
            appendWrittenTextures(job, submodel, order);
    appendWrittenTextures(job, 0, order);
    if (job.writesGlb() && models > 1) {
        std::vector<bool> placed(static_cast<std::size_t>(models));
        // The world model was appended just above and the glTF world begins with it, so it counts
        // as placed.
        placed[0] = true;
        auto visit = [&](std::int32_t m) {
            if (m > 0 && m < models && !placed[static_cast<std::size_t>(m)]) {
                placed[static_cast<std::size_t>(m)] = true;
                appendWrittenTextures(job, m, order);
            }
        };
        // As the glTF writer walks them: the first worldspawn is the world node.
        bool worldSeen = false;
        for (const Entity& entity : map.entities()) {
            if (!worldSeen && std::string_view(entity.classname) == "worldspawn") {
                worldSeen = true;
                continue;
            }
            std::int32_t submodel = 0;
            if (entity.getSubmodel(submodel))
                visit(submodel);
        }
        // With four models and entities naming only 2, this pass appends 1 and 3, after 0 and 2.
        for (std::int32_t m = 1; m < models; ++m)
            visit(m);
    }
    return order;
}

void resolveWorldTextures(ConversionJob& job)
{
    if (!job.map || !job.doTextures)
        return;
    job.textures.reset(job.map->textureNames);
    resolveTextures(job.resources(), job.options(), job.log, texturesInWritingOrder(job));
}

} // namespace brushlight

#include "convert/StandardStages.h"

#include "convert/TextureStage.h"
#include "entities/EntityDriver.h"
#include "extract/ExtractionStage.h"
#include "extract/SoundList.h"
#include "gltf/GltfWorld.h"
#include "job/ConversionJob.h"
#include "light/LightStage.h"
#include "model/FaceOptimizer.h"
#include "model/MapModel.h"
#include "model/VisibilityClustering.h"
#include "vrml/WorldWriter.h"

namespace brushlight {

void writeWorldWithEntities(ConversionJob& job)
{
    const EntityStep entities = [](MapModel& map, VrmlWriter& writer, ConversionJob& run) {
        convertEntities(map, writer, run);
    };
    writeWorld(job, entities);
    if (job.doX3d && !job.cancelled())
        writeX3dWorld(job);
    if (job.doGlb && !job.cancelled())
        writeGlbWorld(job);
}

void writeX3dWorld(ConversionJob& job)
{
    // The X3D world converts the same entities again: what they log is in the
    // log once already.
    const EntityStep quietEntities = [](MapModel& map, VrmlWriter& writer, ConversionJob& run) {
        MessageLog told = std::move(run.log);
        run.log = MessageLog();
        try {
            convertEntities(map, writer, run);
        } catch (...) {
            run.log = std::move(told);
            throw;
        }
        run.log = std::move(told);
    };
    writeWorld(job, quietEntities, WorldFormat::x3d);
}

PipelineStages standardStages()
{
    PipelineStages stages;
    stages.light = readMapLight;
    stages.visibility = [](ConversionJob& job) { clusterVisibility(*job.map, job); };
    stages.optimizeFaces = [](ConversionJob& job) { optimizeFaces(*job.map, job); };
    stages.textures = resolveWorldTextures;
    stages.writeWorld = writeWorldWithEntities;
    stages.extractResources = extractTexturesAndBackground;
    stages.extractSounds = extractSounds;
    stages.countResources = countResources;
    return stages;
}

} // namespace brushlight

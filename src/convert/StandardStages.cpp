#include "convert/StandardStages.h"

#include "entities/EntityDriver.h"
#include "extract/ExtractionStage.h"
#include "extract/SoundList.h"
#include "job/ConversionJob.h"
#include "model/FaceOptimizer.h"
#include "model/MapModel.h"
#include "model/VisibilityClustering.h"
#include "vrml/WorldWriter.h"

namespace brushlight {

void writeWorldWithEntities(ConversionJob& job)
{
    writeWorld(job, [](MapModel& map, VrmlWriter& writer, ConversionJob& run) { convertEntities(map, writer, run); });
}

PipelineStages standardStages()
{
    PipelineStages stages;
    stages.visibility = [](ConversionJob& job) { clusterVisibility(*job.map, job); };
    stages.optimizeFaces = [](ConversionJob& job) { optimizeFaces(*job.map, job); };
    stages.writeWorld = writeWorldWithEntities;
    stages.extractResources = extractTexturesAndBackground;
    stages.extractSounds = extractSounds;
    stages.countResources = countResources;
    return stages;
}

} // namespace brushlight

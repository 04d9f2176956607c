/*
 * Fills the table of stage functions that the pipeline calls. The lambdas adapt functions that
 * also take the map; the others are stored as they are.
 */
#include "job/Pipeline.h"

#include "extract/ExtractionStage.h"
#include "extract/SoundList.h"
#include "job/ConversionJob.h"
#include "model/FaceOptimizer.h"
#include "model/MapModel.h"
#include "model/VisibilityClustering.h"
#include "vrml/WorldWriter.h"

namespace brushlight {

// Each stage is added here as it is built.
PipelineStages standardStages()
{
    PipelineStages stages;
    // job.map is dereferenced when the stage runs, so the map must be loaded by then.
    stages.visibility = [](ConversionJob& job) { clusterVisibility(*job.map, job); };
    stages.optimizeFaces = [](ConversionJob& job) { optimizeFaces(*job.map, job); };
    stages.writeWorld = writeWorld;
    stages.extractResources = extractTexturesAndBackground;
    stages.extractSounds = extractSounds;
    return stages;
}

} // namespace brushlight

#include "job/Pipeline.h"

#include "extract/ExtractionStage.h"
#include "extract/SoundList.h"
#include "vrml/WorldWriter.h"

namespace brushlight {

// Each stage is added here as it is built.
PipelineStages standardStages()
{
    PipelineStages stages;
    stages.writeWorld = writeWorld;
    stages.extractResources = extractTexturesAndBackground;
    stages.extractSounds = extractSounds;
    return stages;
}

} // namespace brushlight

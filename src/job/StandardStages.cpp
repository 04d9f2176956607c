#include "job/Pipeline.h"

#include "vrml/WorldWriter.h"

namespace brushlight {

// Each stage is added here as it is built.
PipelineStages standardStages()
{
    PipelineStages stages;
    stages.writeWorld = writeWorld;
    return stages;
}

} // namespace brushlight

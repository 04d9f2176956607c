#include "job/Pipeline.h"

namespace brushlight {

// Each stage is added here as it is built.
PipelineStages standardStages()
{
    PipelineStages stages;
    return stages;
}

} // namespace brushlight

/*
 * Compares the output path with both source files on disk and words the refusal for the first
 * match.
 */
#include "job/OutputOverSource.h"

#include "job/ConversionJob.h"

#include <filesystem>
#include <utility>

namespace brushlight {

std::string outputOverSource(const ConversionJob& job)
{
    const std::pair<const std::string*, const char*> sources[] = {
        {&job.inputFileName, "the input file"},
        {&job.primaryPackName, "the primary PACK file"},
    };
    for (const auto& [source, what] : sources) {
        // With an error code, equivalent returns false instead of throwing, so an output file that
        // does not exist yet passes.
        std::error_code error;
        if (!source->empty() && !job.outputFileName.empty()
            && std::filesystem::equivalent(job.outputFileName, *source, error))
            return "the output file '" + job.outputFileName + "' is " + what;
    }
    return {};
}

} // namespace brushlight

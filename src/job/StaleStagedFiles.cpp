#include "job/StaleStagedFiles.h"

#include "base/StagedFile.h"
#include "job/ConversionJob.h"

namespace brushlight {

void removeStaleStagedFiles(const std::string& folder, MessageLog& log)
{
    for (const std::string& path : removeStaleStagedFiles(folder))
        log.beginEntry(kInfo)
            .appendText("Removed '")
            .appendText(path)
            .appendText("', a temporary file an interrupted run left behind.");
}

void removeStaleStagedFilesOnce(ConversionJob& job, const std::string& folder)
{
    const std::string swept = folder.empty() ? std::string(".") : folder;
    if (job.sweptFolders.insert(swept).second)
        removeStaleStagedFiles(swept, job.log);
}

} // namespace brushlight

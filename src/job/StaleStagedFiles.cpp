/*
 * Cleans a folder of leftover staged files. The job form passes its own folder set to the set
 * form, which lets a folder through once and then calls the logging form.
 */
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

void removeStaleStagedFilesOnce(std::set<std::string>& swept, const std::string& folder, MessageLog& log)
{
    // Gives the empty name and "." one key; other names are compared as spelled, so maps and maps/
    // count as two.
    const std::string name = folder.empty() ? std::string(".") : folder;
    if (swept.insert(name).second)
        removeStaleStagedFiles(name, log);
}

void removeStaleStagedFilesOnce(ConversionJob& job, const std::string& folder)
{
    removeStaleStagedFilesOnce(job.sweptFolders, folder, job.log);
}

} // namespace brushlight

#include "cli/WebPageOption.h"

#include "base/ErrorText.h"
#include "convert/BrowserFiles.h"
#include "convert/WorldPage.h"
#include "job/ConversionJob.h"

#include <filesystem>

namespace brushlight {

std::string browserFilesForPages()
{
    std::string folder = findBrowserFiles();
    if (folder.empty())
        throwError("--html needs the X_ITE files, installed with the program under share/brushlight/x_ite "
                   "(or named by BRUSHLIGHT_X_ITE_DIR)");
    return folder;
}

void writePageWithBrowser(ConversionJob& job, const std::string& browserFiles)
{
    try {
        copyBrowserFiles(browserFiles, std::filesystem::path(job.outputFileName).parent_path().string(), job.log);
    } catch (const ErrorText& error) {
        job.log.beginEntry(kError).appendText(error.what());
        return;
    }
    writeWorldPage(job);
}

} // namespace brushlight

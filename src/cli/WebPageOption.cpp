/*
 * Turns an empty search result into an ErrorText that names both places the files can come from,
 * before the caller goes on.
 */
#include "cli/WebPageOption.h"

#include "base/ErrorText.h"
#include "convert/BrowserFiles.h"

namespace brushlight {

std::string browserFilesForPages()
{
    std::string folder = findBrowserFiles();
    if (folder.empty())
        throwError("--html needs the X_ITE files, installed with the program under share/brushlight/x_ite "
                   "(or named by BRUSHLIGHT_X_ITE_DIR)");
    return folder;
}

} // namespace brushlight

#pragma once
// --html on the command line: the X_ITE files are found before anything is
// converted, and each converted world gets its page (and its folder the X_ITE
// files, once).

#include <string>

namespace brushlight {

class ConversionJob;

// The installed X_ITE files; throws ErrorText saying where they were looked
// for when they are missing.
std::string browserFilesForPages();

// Copies the X_ITE files into the world's folder unless there, and writes the
// world's page; failures become error entries of the job's log.
void writePageWithBrowser(ConversionJob& job, const std::string& browserFiles);

} // namespace brushlight

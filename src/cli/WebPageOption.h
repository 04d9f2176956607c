#pragma once
// --html on the command line: the X_ITE files are found before anything is
// converted, so a missing installation stops the run before it starts.

#include <string>

namespace brushlight {

// The installed X_ITE files; throws ErrorText saying where they were looked
// for when they are missing.
std::string browserFilesForPages();

} // namespace brushlight

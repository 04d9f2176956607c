#pragma once
// The X_ITE files a web page of a world needs (x_ite.min.js, x_ite.css, the
// assets it loads on demand, and X_ITE's licence). They are installed with the
// program under its data folder (share/brushlight/x_ite) and copied once into
// each output folder, under x_ite/, so the folder works offline and can be
// published as it is.

#include <string>

namespace brushlight {

class MessageLog;

// The folder of the installed X_ITE files: $BRUSHLIGHT_X_ITE_DIR when set, else
// share/brushlight/x_ite beside the program's folder (an installed program in
// bin/) or inside it (a program in its build folder). Empty when none holds
// x_ite.min.js.
std::string findBrowserFiles();

// The folder name, inside an output folder, that pages load X_ITE from.
inline constexpr const char* kBrowserFolder = "x_ite";

// Copies every file below source into outputFolder/x_ite/, each staged and
// renamed into place. A file already there with the same size is left alone,
// so a folder is filled once. Logs "Copied N X_ITE files to '<folder>'." when
// it copied any; throws ErrorText when a file cannot be read or written.
void copyBrowserFiles(const std::string& source, const std::string& outputFolder, MessageLog& log);

} // namespace brushlight

#pragma once
// Web pages for converted worlds. NAME.html beside NAME.wrl shows the world
// full-window in X_ITE (loaded from the x_ite folder beside it), with a list
// of the world's viewpoints to choose from and a short help line for moving
// around. index.html in a batch's output folder lists every converted map by
// title with a link to its page. The pages name only files of their folder,
// so the folder can be served by any static web host as it is.

#include <string>
#include <vector>

namespace brushlight {

class ConversionJob;

// NAME.html for the world file NAME.wrl (or NAME.wrl.gz, or NAME).
std::string worldPagePath(const std::string& worldPath);

// The page of one world, its title shown in the tab and the bar; with a
// glTF file's name, a button switches the view to that file and back.
std::string worldPageText(const std::string& title, const std::string& worldFileName,
                          const std::string& glbFileName = std::string());

// The title a world file gives in its WorldInfo node (the map's title, UTF-8),
// read from the start of the file, plain or gzip-compressed; empty when the
// world has none or cannot be read.
std::string worldFileTitle(const std::string& worldPath);

// The page of a world file on disk (one converted without a page of its own):
// titled with the map's title the world holds, else with its file name.
std::string worldFilePageText(const std::string& worldPath, const std::string& worldFileName);

// Writes the page of job's world (title from its map) beside job.outputFileName
// and logs "Web page '<path>' written."; a failure is an error entry.
void writeWorldPage(ConversionJob& job);

// Copies the X_ITE files from browserFiles (see findBrowserFiles) into the
// world's folder unless there, then writes the world's page; failures (no
// X_ITE files among them) become error entries of the job's log.
void writeWorldPageWithBrowser(ConversionJob& job, const std::string& browserFiles);

struct IndexEntry {
    std::string title;    // the map's title, UTF-8
    std::string mapName;  // the member or file the world came from
    std::string pageFile; // the page's file name in the folder
};

// The index page: the entries sorted by title (ignoring letter case).
std::string indexPageText(std::vector<IndexEntry> entries);

// Writes folder/index.html (staged, replacing an earlier one); throws ErrorText.
void writeIndexPage(const std::string& folder, const std::vector<IndexEntry>& entries);

} // namespace brushlight

#pragma once
// brushlight-cli --all: converts every map of an archive, or every .bsp file of
// a folder, into one output folder with -j workers. A status line shows the
// maps done of the total; at the end each map's log is printed under its name,
// then a table with each map's title, faces, file size and its counts of
// errors and warnings. Ctrl-C stops every worker: the worlds being written are
// removed, the maps not yet started are listed as such.

namespace brushlight {

struct CliOptions;
class StatusLine;
class UserInterface;

// Returns the exit status: 0 when every map was converted, 1 when any failed,
// the interrupted status after Ctrl-C. Throws UsageError for a command line
// that does not fit (--map, an output that is not a folder, a bad -j) and
// ErrorText when the input cannot be listed.
int runBatchCommand(const CliOptions& options, UserInterface& ui, StatusLine& status);

} // namespace brushlight

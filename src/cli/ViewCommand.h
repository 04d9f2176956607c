#pragma once
// brushlight-cli --view PATH: serves the folder of a world (or an output
// folder) on 127.0.0.1 and opens the world's page (or the folder's index) in
// the user's web browser with xdg-open. The address is printed; Ctrl-C stops.

namespace brushlight {

struct CliOptions;
class StatusLine;

// Returns the exit status once Ctrl-C has stopped the server (0). Throws
// ErrorText when the path cannot be served.
int runViewCommand(const CliOptions& options, StatusLine& status);

} // namespace brushlight

#pragma once
// The command-line converter: lists an archive's maps, prints a map's
// statistics, or converts a map with the pipeline on the job's worker thread
// while this thread draws the progress bar; then prints the log.

namespace brushlight {

// Exit statuses.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// The world was written, but the log has errors (resources that could not be
// extracted, visibility asked for a map without it, ...).
inline constexpr int kExitFinishedWithErrors = 3;

// Runs brushlight-cli with its arguments (argv[0] is the program) and returns
// the exit status: 0 success, 1 failure, 2 usage error, 3 finished with
// errors, 128 + the signal's number when interrupted (130 for Ctrl-C).
int runCommandLine(int argc, const char* const* argv);

} // namespace brushlight

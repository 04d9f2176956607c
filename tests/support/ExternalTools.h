#pragma once
// Runs real programs from tests: the converter itself, and the tools that
// check what it writes (a VRML parser for worlds, gzip for compressed files).
// No shell is involved, so a path may hold any character, quotes included.
//
//   if (haveTool("tovrmlx3d"))
//       EXPECT_EQ(vrmlParserErrors(path), "");
//   EXPECT_TRUE(gzipAccepts(path)) << path;
//   const ToolRun run = runTool({"gzip", "-dc", path});

#include <string>
#include <vector>

namespace brushlight::test {

// What a program did: its exit status and what it printed.
struct ToolRun {
    int status = -1; // exit status; -1 when it could not start or did not exit normally
    std::string out; // standard output (empty when not kept)
    std::string err; // standard error
};

// Runs argv[0] (looked up on PATH unless it holds a "/") with the rest of argv
// as its arguments, standard input from /dev/null, in folder workDir when that
// is not empty. Standard output is kept when keepOutput, else discarded. The
// tool runs with ALSOFT_DRIVERS=null unless the environment chooses a driver.
ToolRun runTool(const std::vector<std::string>& argv, const std::string& workDir = "", bool keepOutput = true);

// Starts argv[0] (as runTool does) with the rest of argv as its arguments, its
// standard streams on /dev/null, and returns at once with its process id (-1
// when it could not start): for a test that stops it from outside and waits
// for it (waitpid).
int startQuietly(const std::vector<std::string>& argv);

// True when a program of this name can be run from PATH.
bool haveTool(const std::string& name);

// What the VRML parser (tovrmlx3d reading the world at path, its output in the
// classic encoding discarded) complains about: empty when it exits with status
// 0 and prints nothing on standard error, else "exit status N: " and what it
// printed there.
std::string vrmlParserErrors(const std::string& path);

// True when `gzip -t` finds the file at path a sound gzip file. gzip's
// complaints go to the test's standard error.
bool gzipAccepts(const std::string& path);

} // namespace brushlight::test

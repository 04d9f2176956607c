#pragma once
// Whole processes timed side by side: the command line converter as a user
// runs it against the libdeflate-gzip program (Debian libdeflate-tools)
// deflating the text of the world the converter wrote. Both pay for their
// start, their reading and their writing; only the converter syncs its file.

#include <string>

namespace brushlight::bench {

struct ProcessFigures {
    bool measured = false; // false when either program is missing
    double conversion = 0; // seconds, median
    double gzip = 0;       // seconds, median
};

// Runs `brushlight-cli --yes --quiet -o DIR/process.wrl MAP` (the program
// beside this one, default options, no primary PACK file: nothing is
// extracted and no texture coordinates are written) and then
// `libdeflate-gzip -LEVEL -k -f` on that world's text, repeat times each,
// taking turns, the one first in every other round. Throws when a program
// that is there fails.
ProcessFigures timeWholeProcesses(const std::string& map, const std::string& dir, int repeat, int level);

} // namespace brushlight::bench

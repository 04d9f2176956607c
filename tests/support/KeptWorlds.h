#pragma once
// Worlds written by the tests, kept for a check with real viewers: when the
// environment names a folder in BRUSHLIGHT_KEEP_WORLDS, every complete world
// (a file that begins with the VRML header, plain or gzip) found in a test's
// temporary folder is copied there before the folder goes. scripts/check-worlds
// runs the suites that way and reads each kept world with a VRML parser.

#include <string>

namespace brushlight::test {

// Copies the worlds below folder into the keep folder, when one is named.
void keepWorlds(const std::string& folder);

} // namespace brushlight::test

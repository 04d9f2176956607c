#pragma once
// How the command line reads its INPUT argument.

#include <string>

namespace brushlight {

// An input whose name ends in ".pak" (from its last dot, any letter case) is
// an archive; anything else is read as a .bsp map.
bool isPackName(const std::string& path);

// The path made absolute and normalised (as given when that fails).
std::string fullPath(const std::string& path);

} // namespace brushlight

#pragma once
// How the command line reads its INPUT argument.

#include <string>

namespace brushlight {

// The path made absolute and normalised (as given when that fails).
std::string fullPath(const std::string& path);

} // namespace brushlight

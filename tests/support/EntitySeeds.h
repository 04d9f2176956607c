#pragma once
// A few small entity texts (lump 0 of a map) that exercise the entity parser
// and its getters: the seeds of the entity fuzzer.

#include <string>
#include <vector>

namespace brushlight::test {

std::vector<std::string> entitySeeds();

} // namespace brushlight::test

#pragma once
// The binary glTF container: a 12-byte header ("glTF", version 2, total
// length), the JSON chunk (padded with spaces to a multiple of 4 bytes) and,
// when there is binary data, the BIN chunk (padded with zeros), all lengths
// little-endian.

#include <cstdint>
#include <string>
#include <vector>

namespace brushlight {

std::vector<std::uint8_t> glbContainer(const std::string& json, const std::vector<std::uint8_t>& bin);

} // namespace brushlight

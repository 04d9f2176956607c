#pragma once
// Builds PACK archives in memory for tests, fuzz seeds and the sample archive.
//
//   std::string pak = buildPak({{"maps/base1.bsp", bspBytes}, {"pics/colormap.pcx", pcx}});
//   writeFile(dir.file("pak0.pak"), pak);
//
// Layout: the 12-byte header, the members' bytes in the order given, then the
// directory in the same order (not sorted, as real archives are not).
// For malformed archives, put the pieces together with pakHeader, pakEntry and le32.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brushlight::test {

// A member: its name inside the archive and its bytes.
using PakMember = std::pair<std::string, std::string>;

// A valid archive holding the members. Names are cut to 55 characters.
std::string buildPak(const std::vector<PakMember>& members);

// The 4 little-endian bytes of a signed 32-bit value.
std::string le32(std::int32_t value);

// "PACK", the directory offset and the directory length.
std::string pakHeader(std::int32_t directoryOffset, std::int32_t directoryLength);

// One 64-byte directory entry: name NUL-padded (or cut) to 56 bytes, offset, length.
// A name of 56 characters or more fills the name field with no NUL.
std::string pakEntry(const std::string& name, std::int32_t offset, std::int32_t length);

// A few small valid archives (empty, one map, nested folders, mixed case,
// an empty member) to seed the archive fuzzer.
std::vector<std::string> pakSeeds();

} // namespace brushlight::test

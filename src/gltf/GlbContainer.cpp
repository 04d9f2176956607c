/*
 * Assembles the binary glTF bytes in memory, working out the padded lengths first because the
 * header carries the total.
 */
#include "gltf/GlbContainer.h"

#include "base/ErrorText.h"

namespace brushlight {

namespace {

// Writes the lowest byte first and keeps only the low 32 bits, so the caller checks the range
// beforehand.
void putU32(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
std::uint64_t padded(std::uint64_t size) { return (size + 3) & ~std::uint64_t{3}; }

} // namespace

std::vector<std::uint8_t> glbContainer(const std::string& json, const std::vector<std::uint8_t>& bin)
{
    const std::uint64_t jsonLength = padded(json.size());
    const std::uint64_t binLength = padded(bin.size());
    const std::uint64_t total = 12 + 8 + jsonLength + (bin.empty() ? 0 : 8 + binLength);
    if (total > 0xFFFFFFFFu)
        throwError("The glTF file would be larger than 4 GB");
    std::vector<std::uint8_t> out;
    out.reserve(total);
    putU32(out, 0x46546C67); // "glTF"
    putU32(out, 2);
    putU32(out, total);
    putU32(out, jsonLength);
    putU32(out, 0x4E4F534A); // "JSON"
    out.insert(out.end(), json.begin(), json.end());
    // 20 is the header's 12 bytes plus the chunk's length and type, after which the JSON begins.
    out.resize(20 + jsonLength, ' ');
    if (!bin.empty()) {
        putU32(out, binLength);
        putU32(out, 0x004E4942); // "BIN\0"
        out.insert(out.end(), bin.begin(), bin.end());
        out.resize(total, 0);
    }
    return out;
}

} // namespace brushlight

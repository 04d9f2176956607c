/*
 * Assembles archives by joining byte strings, with le32 encoding each number. buildPak gathers the
 * members' bytes and the directory entries in one pass and makes the header last, because the
 * directory's offset is known only once all the data has been laid out.
 */
#include "support/PakBuilder.h"

namespace brushlight::test {

namespace {
constexpr std::size_t kNameField = 56;
constexpr std::size_t kHeaderSize = 12;
} // namespace

std::string le32(std::int32_t value)
{
    auto bits = static_cast<std::uint32_t>(value);
    std::string bytes(4, '\0');
    // Lowest byte first whatever the host's order: 258 (0x0102) gives 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(bits >> (8 * i) & 0xFF);
    return bytes;
}

std::string pakHeader(std::int32_t directoryOffset, std::int32_t directoryLength)
{
    return "PACK" + le32(directoryOffset) + le32(directoryLength);
}

std::string pakEntry(const std::string& name, std::int32_t offset, std::int32_t length)
{
    std::string field = name.substr(0, kNameField);
    field.resize(kNameField, '\0');
    return field + le32(offset) + le32(length);
}

std::string buildPak(const std::vector<PakMember>& members)
{
    std::string data;
    std::string directory;
    for (const auto& [name, bytes] : members) {
        // Offsets count from the start of the archive: after a first member of 8 bytes, the second
        // starts at 12 + 8 = 20.
        auto offset = static_cast<std::int32_t>(kHeaderSize + data.size());
        // Cutting to 55 leaves room for at least one NUL from pakEntry's padding.
        directory += pakEntry(name.substr(0, kNameField - 1), offset, static_cast<std::int32_t>(bytes.size()));
        data += bytes;
    }
    return pakHeader(static_cast<std::int32_t>(kHeaderSize + data.size()), static_cast<std::int32_t>(directory.size())) +
           data + directory;
}

std::vector<std::string> pakSeeds()
{
    // The explicit length 8 keeps the NULs, at which a plain literal would end.
    return {
        buildPak({}),
        buildPak({{"maps/base1.bsp", std::string("IBSP\x26\0\0\0", 8)}}),
        buildPak({{"pics/colormap.pcx", std::string(128, '\x0A')},
                  {"maps/test/x.bsp", "IBSP"},
                  {"MAPS/Base2.BSP", "upper"},
                  {"maps/a.bsp.bsp", "twice"},
                  {"sound/world/empty.wav", ""},
                  {"textures/e1u1/floor1_3.wal", std::string(5000, 'w')}}),
    };
}

} // namespace brushlight::test

/*
 * Builds map models for tests, either from bytes wrapped as an in-memory file or from a map on
 * disk.
 */
#include "support/LoadedMap.h"

#include "input/InputFile.h"
#include "input/MemoryFile.h"

namespace brushlight::test {

std::unique_ptr<MapModel> loadMap(const std::string& bytes, std::uint32_t mask)
{
    MemoryFile file("maps/test.bsp", bytes);
    return std::make_unique<MapModel>(file, mask);
}

void loadWithTextures(ConversionJob& job, const std::string& path, std::uint32_t mask)
{
    DiskFile file(path);
    job.map = std::make_unique<MapModel>(file, mask);
    // The reset comes first, since the loop runs to the count it leaves.
    job.textures.reset(job.map->textureNames);
    for (std::int32_t i = 0; i < job.textures.count(); ++i)
        job.textures.setSlot(i, textureSlot(64, 64));
    job.doTextures = 1;
}

} // namespace brushlight::test

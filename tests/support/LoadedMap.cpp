#include "support/LoadedMap.h"

#include "input/MemoryFile.h"

namespace brushlight::test {

std::unique_ptr<MapModel> loadMap(const std::string& bytes, std::uint32_t mask)
{
    MemoryFile file("maps/test.bsp", bytes);
    return std::make_unique<MapModel>(file, mask);
}

} // namespace brushlight::test

#pragma once
// A map model loaded from BSP bytes in memory (a builder's output), as the
// file "maps/test.bsp":
//
//   auto map = loadMap(b.build());                   // every lump
//   job.map = loadMap(b.build(), kBspMaskGeometry);  // what the geometry needs

#include "input/BspFile.h"
#include "model/MapModel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace brushlight::test {

std::unique_ptr<MapModel> loadMap(const std::string& bytes, std::uint32_t mask = kBspMaskFull);

} // namespace brushlight::test

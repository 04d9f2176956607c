#pragma once
// A map model loaded from BSP bytes in memory (a builder's output), as the
// file "maps/test.bsp":
//
//   auto map = loadMap(b.build());                   // every lump
//   job.map = loadMap(b.build(), kBspMaskGeometry);  // what the geometry needs
//   loadWithTextures(job, realMapPath, kBspMaskFull); // a map file, textures on

#include "input/BspFile.h"
#include "model/MapModel.h"

#include "job/ConversionJob.h"

#include <cstdint>
#include <memory>
#include <string>

namespace brushlight::test {

std::unique_ptr<MapModel> loadMap(const std::string& bytes, std::uint32_t mask = kBspMaskFull);

// Loads the map file at path into job.map and turns textures on, every texture
// with the size slot of a 64 x 64 one as if the archives held them all, so that
// the world gets texture coordinates throughout.
void loadWithTextures(ConversionJob& job, const std::string& path, std::uint32_t mask);

} // namespace brushlight::test

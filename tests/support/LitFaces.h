#pragma once
// Small pieces of lit maps for the light tests: a floor face and lighting
// bytes that tell every sample apart.

#include "support/BspBuilder.h"

#include <cstddef>
#include <string>

namespace brushlight::test {

// A square face in the plane z = 0 from (x0, y0) to (x1, y1), seen from above.
BspBuilder::Piece floorQuad(BspBuilder& b, float x0, float y0, float x1, float y1);

// Lighting bytes that tell every sample apart: byte k is k * 7 + 3 (mod 256),
// so each sample's three bytes differ from its neighbours'.
std::string countingLight(std::size_t size);

} // namespace brushlight::test

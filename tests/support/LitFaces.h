#pragma once
// Small pieces of maps for the tests: a floor face and, for lit maps, lighting
// bytes that tell every sample apart.

#include "support/BspBuilder.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace brushlight::test {

// A square face in the plane z from (x0, y0) to (x1, y1), seen from above,
// with the given texture and surface flags.
BspBuilder::Piece floorQuad(BspBuilder& b, float x0, float y0, float x1, float y1, float z = 0,
                            const std::string& texture = "e1u1/floor1_3", std::int32_t flags = 0);

// Lighting bytes that tell every sample apart: byte k is k * 7 + 3 (mod 256),
// so each sample's three bytes differ from its neighbours'.
std::string countingLight(std::size_t size);

} // namespace brushlight::test

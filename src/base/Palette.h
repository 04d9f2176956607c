#pragma once
// Palette: the 256 colours every wall texture is drawn with, red, green and
// blue per entry (768 bytes), as read from a PCX file and gamma-corrected.

#include <array>
#include <cstdint>

namespace brushlight {

using Palette = std::array<std::uint8_t, 768>;

} // namespace brushlight

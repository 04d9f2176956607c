/*
 * Makes floor faces and predictable lighting bytes for lit-face tests.
 */
#include "support/LitFaces.h"

namespace brushlight::test {

BspBuilder::Piece floorQuad(BspBuilder& b, float x0, float y0, float x1, float y1, float z, const std::string& texture,
                            std::int32_t flags)
{
    // Clockwise from above when x0 < x1 and y0 < y1, so the face looks up.
    return b.polygon({{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}}, texture, flags);
}

std::string countingLight(std::size_t size)
{
    std::string bytes(size, '\0');
    // Starts 3, 10, 17 and repeats after 256 bytes.
    for (std::size_t k = 0; k < size; ++k)
        bytes[k] = static_cast<char>((k * 7 + 3) & 0xFF);
    return bytes;
}

} // namespace brushlight::test

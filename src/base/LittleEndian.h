#pragma once
// Little-endian field reads from the bytes of a record read from a file (BSP
// lumps, PACK headers and directories, TGA headers), so that what is decoded
// does not depend on the host's byte order.

#include <bit>
#include <cstdint>

namespace brushlight {

inline std::uint16_t u16At(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::int16_t i16At(const std::uint8_t* p) { return static_cast<std::int16_t>(u16At(p)); }
inline std::int32_t i32At(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
                                     | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}
inline float f32At(const std::uint8_t* p) { return std::bit_cast<float>(i32At(p)); }

} // namespace brushlight

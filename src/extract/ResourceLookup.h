#pragma once
// Resource lookup: finding textures, the palette, sky faces and sounds in the
// job's archives (first the input archive, then the game's primary PACK file,
// opened on first need), the
// texture-size slots the geometry writer asks for, and the palette's gamma
// correction.

#include "job/ConversionJob.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace brushlight {

class PakArchive;

// The archive whose current member is memberName, or null when neither the
// input archive nor the primary PACK file holds it. Opens the primary PACK file
// when it is needed and not open yet (unless its path is the input file's);
// a failed opening is logged as an error and tried again on the next lookup.
PakArchive* findResource(ConversionJob& job, std::string_view memberName);

// The archive member that holds a texture: "textures/<textureName>.wal".
std::string textureMember(std::string_view textureName);

// Corrects the 768 palette bytes in place for gamma (0 leaves them as they are).
void applyGamma(Palette& palette, float gamma);

// The texture-size slot of a texture: (height << 16) | (width & 0xFFFF) from
// its WAL header, looked up on first use and stored in job.textureSizes, or
// kTextureMissing when the texture is not in the archives (logged once as a
// warning) or its header cannot be read. A name that is not in the map's
// texture table, or an index outside the slots, gives kTextureMissing and
// stores nothing.
std::uint32_t textureSize(ConversionJob& job, std::string_view textureName);
std::uint32_t textureSize(ConversionJob& job, std::int32_t textureIndex);

// Width and height of a slot value that holds a size.
inline std::uint32_t textureWidth(std::uint32_t slot) { return slot & 0xFFFFu; }
inline std::uint32_t textureHeight(std::uint32_t slot) { return slot >> 16; }

} // namespace brushlight

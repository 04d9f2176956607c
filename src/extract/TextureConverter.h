#pragma once
// Texture conversion: a Quake II wall texture (WAL, palette indexes only) is
// written as a GIF file whose global colour table is the job's gamma-corrected
// palette, so that a VRML browser can show it. The world refers to the file as
// the texture name plus ".gif".

#include <string>
#include <string_view>

namespace brushlight {

class ConversionJob;

// Converts "textures/<textureName>.wal" from the archives into a GIF89a file at
// outputPath (whose folder exists): a width x height screen with the 256-entry
// palette, one image of the full-size mip level, no extensions. Returns true
// when the file was written. A failure is logged as an error entry, leaves no
// GIF behind and gives false; a texture that cannot be read never touches the
// output file.
bool convertTexture(ConversionJob& job, std::string_view textureName, const std::string& outputPath);

} // namespace brushlight

#pragma once
// Background conversion: one face of the map's sky box, a 24-bit TGA in the
// archive ("env/<sky><face>.tga"), is written as a baseline JPEG file with the
// library's default settings, upright and with the TGA's colours. The world's
// Background node refers to the files as "env/<sky><face>.jpg".

#include <array>
#include <string>

namespace brushlight {

class ConversionJob;
class PakArchive;

// The six face suffixes of a sky box, in the order they are converted.
inline constexpr std::array<const char*, 6> kSkyFaces = {"rt", "lf", "bk", "ft", "up", "dn"};

// Converts the TGA member memberName (e.g. "env/unit1_up.tga") of archive into
// a JPEG file at outputPath (whose folder exists). Returns true when the file
// was written. A failure is logged as an error entry, leaves no JPEG behind
// and gives false; a face that cannot be read never touches the output file.
bool convertSky(ConversionJob& job, PakArchive& archive, const std::string& memberName,
                const std::string& outputPath);

} // namespace brushlight

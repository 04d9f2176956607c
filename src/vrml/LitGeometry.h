#pragma once
// The lit Shapes of an X3D world: a faceset whose faces have lightmaps on one
// atlas page gets a MultiTexture of its wall texture and the page (or the page
// alone without a texture), and a MultiTextureCoordinate of one wall
// coordinate and one lightmap coordinate per corner, so a single
// texCoordIndex (the corner's place among the faceset's corners) serves both.

#include "vrml/GeometryWriter.h"

#include <cstdint>
#include <vector>

namespace brushlight {

class BspFile;
class LightTable;
class VrmlWriter;

// The appearance field: with wallTexture, MultiTexture { mode [ "MODULATE"
// "MODULATE" ] texture [ the wall's ImageTexture, the page's ] } (texture
// times light, as the game draws it; doubled light is in the pages); without,
// the page's ImageTexture alone. Slots as writeAppearance's. A layerStyle of
// 0 or more (in a world with light styles) makes it the MultiTexture of that
// style's layer, the page and the wall texture that LightStyleNodes describes.
void writeLitAppearance(VrmlWriter& writer, const BspTexinfo& texinfo, bool wallTexture, const LightTable& light,
                        std::int32_t page, std::int32_t layerStyle, std::int32_t* slot);

// Each corner's lightmap coordinate (u, v) of the faceset's faceCount faces,
// in corner order, into out (two numbers a corner). Reads only the map and
// the light table's placements, so facesets may be prepared side by side.
void lightmapCornerCoords(const BspFile& map, const LightTable& light, const FacePair* faces,
                          std::int32_t faceCount, std::vector<float>& out);

// The bodies of a lit Shape's TextureCoordinate point lists: the wall
// coordinates (corners in corner order) and each corner's lightmap coordinate
// (lightmap, as lightmapCornerCoords makes it, at the lightmap's digits), one
// point a line, ",\n" between points and no line break after the last.
void writeWallPoints(VrmlWriter& writer, const std::vector<CornerRecord>& corners);
void writeLightmapPoints(VrmlWriter& writer, const std::vector<float>& lightmap);
// How much deeper than their Shape writeLitTexCoords writes those point lists.
std::int32_t litPointListDepth(bool wallTexture, bool layered);

// The texCoord field: wall coordinates (prepared.wall, with wallTexture only)
// and each corner's lightmap coordinate (prepared.lightmap), each list's body
// appended as laid out apart (prepared.wallPoints, lightmapPoints) where the
// writer may, else written here; layered, in the stage order of a layer's
// MultiTexture (the lightmap coordinates DEF'd once and used by the layer's
// two stages and the page's, then the wall's).
void writeLitTexCoords(VrmlWriter& writer, const PreparedFaceset& prepared, bool wallTexture, bool layered);

} // namespace brushlight

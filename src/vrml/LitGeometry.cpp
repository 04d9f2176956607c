/*
 * Writes the appearance and the texture coordinates of lightmapped Shapes. Texture stages and
 * coordinate entries are paired by position, so writeLitAppearance and writeLitTexCoords need
 * matching wall texture and layer choices and have to keep the same order: wall then page
 * normally, three lightmap stages then the wall when layered. lightmapCornerCoords works out the
 * lightmap numbers beforehand, without a writer, and the point writers turn such numbers into
 * text.
 */
#include "vrml/LitGeometry.h"

#include "input/BspFile.h"
#include "input/FaceGeometry.h"
#include "light/LightTable.h"
#include "vrml/LightStyleNodes.h"
#include "vrml/ResourceUrl.h"
#include "vrml/VrmlWriter.h"

#include <string>

namespace brushlight {

namespace {

// Lightmap coordinates are written to a hundredth of a texel of the largest page.
constexpr std::int32_t kLightmapPrecision = 6;

// Repeating is off so that filtering at the border of a page does not blend in texels from the
// opposite edge. Wall textures keep the default, which repeats, because their coordinates may run
// past 0 to 1.
void writeLightTexture(VrmlWriter& writer, const std::string& fileName)
{
    writer.putText("ImageTexture {\nurl ")
        .putString(resourceUrl(fileName))
        .putText("\nrepeatS FALSE\nrepeatT FALSE\n}\n");
}

void writeWallTexture(VrmlWriter& writer, const BspTexinfo& texinfo)
{
    writer.putText("ImageTexture {\nurl ")
        .putString(textureUrl(texinfo))
        .putText("\n}\n");
}

// The MultiTexture of a Shape whose faces draw style's layer (see
// LightStyleNodes), registered with the world's light styles.
void writeLayeredTexture(VrmlWriter& writer, const BspTexinfo& texinfo, bool wallTexture, const LightTable& light,
                         std::int32_t page, std::int32_t style)
{
    LightStyleNodes& styles = *writer.lightStyles;
    // The first id is the target of the routes that finish writes; the second lets the FACTOR
    // stage USE the layer's image rather than name the file again.
    const std::int32_t id = writer.newNodeId();
    const std::int32_t layerId = writer.newNodeId();
    styles.addLayerNode(style, id);
    writer.defName(id).putText("MultiTexture {\ncolor 0 0 0\nmode [\"MODULATE\", \"MODULATE\", \"")
        .putText(styles.layerMode(style))
        .putText(wallTexture ? "\", \"MODULATE\"]\nsource [\"\", \"FACTOR\", \"\", \"\"]\n"
                             : "\"]\nsource [\"\", \"FACTOR\", \"\"]\n")
        .putText("texture [\n");
    writer.defName(layerId);
    writeLightTexture(writer, light.layers().at(light.layerIndex(page, style)).fileName);
    writer.useName(layerId);
    writeLightTexture(writer, light.pages().at(page).fileName);
    if (wallTexture)
        writeWallTexture(writer, texinfo);
    writer.putText("]\n}\n");
}

// A TextureCoordinate node of two numbers a point: its list's body laid out
// apart (body) when the writer may append it, else written by writePoints.
template <typename WritePoints>
void writePointList(VrmlWriter& writer, const ListText& body, WritePoints writePoints)
{
    writer.putText("TextureCoordinate {\npoint [\n");
    // The points are written here only when appendList returns false. Either way the body ends
    // without a line break, so the one before the bracket is put once for both.
    if (!writer.appendList(body))
        writePoints();
    writer.putText("\n]\n}\n");
}

} // namespace

void writeWallPoints(VrmlWriter& writer, const std::vector<CornerRecord>& corners)
{
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const double uv[2] = {corners[k].u, corners[k].v};
        if (k + 1 < corners.size())
            writer.putNumbersAndComma(uv, 2);
        else
            writer.putNumbers(uv, 2);
    }
}

void writeLightmapPoints(VrmlWriter& writer, const std::vector<float>& lightmap)
{
    // The writer's precision also governs the numbers written after this list, so it is put back
    // at the end.
    const std::int32_t precision = writer.precision;
    writer.precision = kLightmapPrecision;
    for (std::size_t k = 0; k + 1 < lightmap.size(); k += 2) {
        const double uv[2] = {lightmap[k], lightmap[k + 1]};
        // Three points are six floats: at k = 0 and 2 a comma follows (3 and 5 are below 6), at k
        // = 4 none does (7 is not). Adding to k rather than subtracting from size() keeps an empty
        // list from wrapping around.
        if (k + 3 < lightmap.size()) // another point follows
            writer.putNumbersAndComma(uv, 2);
        else
            writer.putNumbers(uv, 2);
    }
    writer.precision = precision;
}

// Has to change together with the nesting in writeLitTexCoords. A layered Shape without a wall
// texture still counts 6, because its lightmap entries sit in a MultiTextureCoordinate all the
// same.
std::int32_t litPointListDepth(bool wallTexture, bool layered)
{
    // Shape { geometry IndexedFaceSet { texCoord TextureCoordinate { point [,
    // and inside a MultiTextureCoordinate { texCoord [ two more.
    return wallTexture || layered ? 6 : 4;
}

void writeLitAppearance(VrmlWriter& writer, const BspTexinfo& texinfo, bool wallTexture, const LightTable& light,
                        std::int32_t page, std::int32_t layerStyle, std::int32_t* slot)
{
    if (!beginAppearance(writer, slot))
        return;
    // No Material: the lightmap is the light, the viewer's own stays off.
    writer.putText("Appearance {\ntexture ");
    // A negative layerStyle means no layer. The test of lightStyles also guards
    // writeLayeredTexture, which dereferences it; in a world without light styles the Shape falls
    // back to its static textures, and the coordinates must then be written with layered false.
    if (layerStyle >= 0 && writer.lightStyles) {
        writeLayeredTexture(writer, texinfo, wallTexture, light, page, layerStyle);
    } else if (wallTexture) {
        writer.putText("MultiTexture {\nmode [\"MODULATE\", \"MODULATE\"]\ntexture [\n");
        writeWallTexture(writer, texinfo);
        writeLightTexture(writer, light.pages().at(page).fileName);
        writer.putText("]\n}\n");
    } else {
        writeLightTexture(writer, light.pages().at(page).fileName);
    }
    writer.putText("}\n");
}

// Corners are appended face by face, so a triangle followed by a quad gives 7 corners and 14
// floats. A vertex shared by two faces gets a point for each, since the coordinate depends on the
// face's own placement and texture axes.
void lightmapCornerCoords(const BspFile& map, const LightTable& light, const FacePair* faces,
                          std::int32_t faceCount, std::vector<float>& out)
{
    out.clear();
    for (std::int32_t f = 0; f < faceCount; ++f) {
        const BspFace& face = *faces[f].face;
        const LightPlacement& place = light.placement(face.lightmap);
        for (std::int32_t c = 0; c < face.numedges; ++c) {
            float u = 0, v = 0;
            light.lightmapCoordinate(place, faces[f].texinfo->vecs[0], faces[f].texinfo->vecs[1],
                                     map.vertexes[cornerVertex(map, face, c)], u, v);
            out.push_back(u);
            out.push_back(v);
        }
    }
}

void writeLitTexCoords(VrmlWriter& writer, const PreparedFaceset& prepared, bool wallTexture, bool layered)
{
    auto writeWallCoords = [&] {
        writePointList(writer, prepared.wallPoints.text, [&] { writeWallPoints(writer, prepared.wall); });
    };
    auto writeLightmapCoords = [&] {
        writePointList(writer, prepared.lightmapPoints.text,
                       [&] { writeLightmapPoints(writer, prepared.lightmap); });
    };
    writer.putText("texCoord ");
    if (layered) {
        // The layer's two stages and the page's share the lightmap coordinates.
        const std::int32_t id = writer.newNodeId();
        writer.putText("MultiTextureCoordinate {\ntexCoord [\n").defName(id);
        writeLightmapCoords();
        // With the DEF above, these make three entries for the layer, FACTOR and page stages; the
        // wall's coordinates then fall on the fourth.
        writer.useName(id).useName(id);
        if (wallTexture)
            writeWallCoords();
        writer.putText("]\n}\n");
        return;
    }
    // Without a wall texture the appearance holds a single ImageTexture, so the TextureCoordinate
    // stands alone with no list around it.
    if (wallTexture) {
        writer.putText("MultiTextureCoordinate {\ntexCoord [\n");
        writeWallCoords();
    }
    writeLightmapCoords();
    if (wallTexture)
        writer.putText("]\n}\n");
}

} // namespace brushlight

#include "vrml/LitGeometry.h"

#include "input/BspFile.h"
#include "input/FaceGeometry.h"
#include "light/LightTable.h"
#include "vrml/ResourceUrl.h"
#include "vrml/VrmlWriter.h"

#include <string>

namespace brushlight {

namespace {

// Lightmap coordinates are written to a hundredth of a texel of the largest page.
constexpr std::int32_t kLightmapPrecision = 6;

void writePageTexture(VrmlWriter& writer, const LightTable& light, std::int32_t page)
{
    writer.putText("ImageTexture {\nurl ")
        .putString(resourceUrl(light.pages().at(page).fileName))
        .putText("\nrepeatS FALSE\nrepeatT FALSE\n}\n");
}

} // namespace

void writeLitAppearance(VrmlWriter& writer, const BspTexinfo& texinfo, bool wallTexture, const LightTable& light,
                        std::int32_t page, std::int32_t* slot)
{
    if (!beginAppearance(writer, slot))
        return;
    // No Material: the lightmap is the light, the viewer's own stays off.
    writer.putText("Appearance {\ntexture ");
    if (wallTexture) {
        writer.putText("MultiTexture {\nmode [\"MODULATE\", \"MODULATE\"]\ntexture [\nImageTexture {\nurl ")
            .putString(extractedFileUrl(std::string(texinfo.texture) + ".gif"))
            .putText("\n}\n");
        writePageTexture(writer, light, page);
        writer.putText("]\n}\n");
    } else {
        writePageTexture(writer, light, page);
    }
    writer.putText("}\n");
}

void writeLitTexCoords(VrmlWriter& writer, const BspFile& map, const LightTable& light, const FacePair* faces,
                       std::int32_t faceCount, const std::vector<CornerRecord>* wallCorners)
{
    writer.putText("texCoord ");
    if (wallCorners) {
        writer.putText("MultiTextureCoordinate {\ntexCoord [\nTextureCoordinate {\npoint [\n");
        for (std::size_t k = 0; k < wallCorners->size(); ++k) {
            if (k > 0)
                writer.putText(",\n");
            const double uv[2] = {(*wallCorners)[k].u, (*wallCorners)[k].v};
            writer.putNumbers(uv, 2);
        }
        writer.putText("\n]\n}\n");
    }
    const std::int32_t precision = writer.precision;
    writer.precision = kLightmapPrecision;
    writer.putText("TextureCoordinate {\npoint [\n");
    bool first = true;
    for (std::int32_t f = 0; f < faceCount; ++f) {
        const BspFace& face = *faces[f].face;
        const LightPlacement& place = light.placement(face.lightmap);
        for (std::int32_t c = 0; c < face.numedges; ++c) {
            float u = 0, v = 0;
            light.lightmapCoordinate(place, faces[f].texinfo->vecs[0], faces[f].texinfo->vecs[1],
                                     map.vertexes[cornerVertex(map, face, c)], u, v);
            if (!first)
                writer.putText(",\n");
            first = false;
            const double uv[2] = {u, v};
            writer.putNumbers(uv, 2);
        }
    }
    writer.putText("\n]\n}\n");
    writer.precision = precision;
    if (wallCorners)
        writer.putText("]\n}\n");
}

} // namespace brushlight

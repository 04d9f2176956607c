#include "vrml/LitGeometry.h"

#include "support/TempFiles.h"
#include "support/WorldText.h"
#include "vrml/VrmlWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace brushlight {
namespace {

using test::TempDir;

// The bytes a writer produces with the world's digits at 3 (the lightmap
// keeps its own), unpacked when compressed.
std::string written(bool compress, bool x3d, const std::function<void(VrmlWriter&)>& write)
{
    TempDir dir;
    const std::string path = dir.file("out.wrl");
    {
        VrmlWriter w(path, compress);
        if (x3d)
            w.useX3dKeywords();
        w.precision = 3;
        write(w);
        w.finish();
    }
    return compress ? test::gunzipFile(path) : test::readFile(path);
}

// The lit point lists laid out apart at `depth`, by a writer of the world's
// layout and digits.
void layOut(bool compress, std::int32_t depth, PreparedFaceset& prepared)
{
    VrmlWriter apart(compress);
    apart.precision = 3;
    apart.beginList(depth);
    writeLightmapPoints(apart, prepared.lightmap);
    apart.endList(prepared.lightmapPoints.text);
    apart.beginList(depth);
    writeWallPoints(apart, prepared.wall);
    apart.endList(prepared.wallPoints.text);
}

// A lit Shape's texCoord field gives the same bytes whether its point lists
// are written by the world's writer or laid out apart at the depth
// litPointListDepth names and appended: in both layouts, VRML and X3D text,
// layered or not, with and without the wall's coordinates. The appended
// records hold no points of their own, so only the bodies can give them.
// A body laid out at another depth is refused in plain text and the points
// are written instead.
TEST(LitGeometry, PointListsLaidOutApartGiveTheTextOfWritingThemDirectly)
{
    PreparedFaceset points;
    // Lightmap numbers need six digits; the wall's are cut to the world's three.
    points.lightmap = {0.316106f, 0.210337f, -0.5f, 1.0f, 0.0000004f, 3.0f, 123456.0f, -0.0f};
    points.wall = {{0.25f, -0.5f, 0, 1}, {3.0f, -0.00001f, 0, 2}, {1e20f, 0.1234f, 1, 3}, {-7.5f, 12.0f, 1, 4}};
    for (const bool compress : {false, true})
        for (const bool x3d : {false, true})
            for (const bool layered : {false, true})
                for (const bool wall : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "compress " << compress << " x3d " << x3d << " layered "
                                                    << layered << " wall " << wall);
                    // The Shape starts two deep; a field after it shows the X3D filter's state.
                    auto shape = [&](const PreparedFaceset& prepared) {
                        return written(compress, x3d, [&](VrmlWriter& w) {
                            w.putText("Transform {\nchildren [\nShape {\ngeometry IndexedFaceSet {\n");
                            writeLitTexCoords(w, prepared, wall, layered);
                            w.putText("texCoordIndex [ ]\n}\n}\n]\n}\nPROTO P [ field SFInt32 n 0 ] { }\n");
                        });
                    };
                    const std::string direct = shape(points);
                    EXPECT_NE(direct.find(x3d ? "initializeOnly" : "field"), std::string::npos);
                    EXPECT_NE(direct.find(compress ? ".316106 .210337" : "0.316106 0.210337"), std::string::npos);
                    EXPECT_EQ(direct.find(".1234"), std::string::npos) << "the wall's digits are the world's";

                    PreparedFaceset apart = points;
                    layOut(compress, 2 + litPointListDepth(wall, layered), apart);
                    apart.lightmap.clear();
                    apart.wall.clear();
                    EXPECT_EQ(shape(apart), direct);

                    PreparedFaceset deeper = points;
                    layOut(compress, 3 + litPointListDepth(wall, layered), deeper);
                    if (compress) { // compact text has no indentation: any depth fits, the bodies are appended
                        deeper.lightmap.clear();
                        deeper.wall.clear();
                    }
                    EXPECT_EQ(shape(deeper), direct);
                }
}

} // namespace
} // namespace brushlight

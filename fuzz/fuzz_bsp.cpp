// Fuzzes the BSP reader with each lump mask into a MapModel, then walks the
// loaded tables the way later stages do and runs the face queries.

#include "base/ErrorText.h"
#include "input/FaceGeometry.h"
#include "input/MemoryFile.h"
#include "model/MapModel.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace brushlight;

namespace {

// Volatile, so the compiler has to keep the final store and with it the reads that feed the sum.
volatile std::uint32_t sink;

// Indices found in the map are used here without a check of their own, so a bad one that MapModel
// lets through shows up as a bad access under a sanitizer.
void walk(const MapModel& map)
{
    // Unsigned, so that adding up arbitrary values wraps round instead of overflowing.
    std::uint32_t sum = 0;
    for (std::int32_t i = 0; i < map.textureCount(); ++i)
        sum += static_cast<std::uint8_t>(map.textureNames[i][0]);
    sum += static_cast<std::uint32_t>(map.findTexture("e1u1/floor1_3"));
    for (const BspModel& m : map.models)
        for (std::int32_t f = m.firstface; f < m.firstface + m.numfaces; ++f) {
            const BspFace& face = map.faces[f];
            // A mask may leave lumps unloaded, so a table that can be empty is tested before a
            // face's index into it is followed.
            if (!map.texinfo.empty())
                sum += static_cast<std::uint32_t>(map.texinfo[face.texinfo].flags);
            if (!map.surfedges.empty() && !map.edges.empty() && !map.vertexes.empty())
                for (std::int32_t i = 0; i < face.numedges; ++i)
                    sum += std::bit_cast<std::uint32_t>(faceCorner(map, face, i)[0]);
        }
    // A child of 0 or more is a node, a negative one the leaf -(child + 1): -1 is leaf 0 and -6 is
    // leaf 5. Adding before negating keeps even the lowest 32-bit value from overflowing.
    for (const BspNode& n : map.nodes)
        for (std::int32_t child : n.children)
            sum += child >= 0 ? static_cast<std::uint32_t>(map.nodes[child].planenum)
                              : static_cast<std::uint32_t>(map.leafs[-(child + 1)].contents);
    for (const BspLeaf& l : map.leafs) {
        for (std::int32_t i = 0; i < l.numleaffaces; ++i)
            sum += map.faces[map.leaffaces[l.firstleafface + i]].planenum;
        if (l.cluster >= 0 && l.cluster < map.clusterCount)
            sum += map.pvsRow(l.cluster)[0];
    }
    // Pairs each cluster with its mirror image, for 5 clusters 0-4, 1-3, 2-2, 3-1 and 4-0, so each
    // is used on both sides without trying every pair.
    for (std::int32_t i = 0; i < map.clusterCount; ++i)
        sum += map.clusterVisible(i, map.clusterCount - 1 - i);

    const bool geometry = !map.surfedges.empty() && !map.edges.empty() && !map.vertexes.empty()
                          && !map.texinfo.empty();
    if (geometry) {
        // The limit of 64 faces bounds the time one input can take.
        for (std::int32_t f = 0; f < map.faces.count() && f < 64; ++f) {
            Vec3 normal;
            const float dist = facePlane(map, f, normal);
            // The bits are taken as they are, since converting a NaN or a huge float to an integer
            // is undefined.
            sum += std::bit_cast<std::uint32_t>(dist) + std::bit_cast<std::uint32_t>(normal[2]);
            const Vec3& c = map.vertexes[0];
            sum += pointInFace(map, f, c, 0, 1) + pointInFace(map, f, c, 1, 2);
        }
        float t = 0;
        if (!map.models.empty() && traceWorld(map, {0, 0, 0}, {0, 0, -1}, t))
            sum += std::bit_cast<std::uint32_t>(t);
    }
    sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Each mask gets a new file and model from the same bytes, so a map refused under one mask is
    // still tried under the next. Only ErrorText counts as a refusal; another exception escapes
    // and ends the run as a crash.
    for (std::uint32_t mask : {kBspMaskFull, kBspMaskGeometry, kBspMaskEntities}) {
        try {
            MemoryFile file("maps/fuzz.bsp", bytes);
            MapModel map(file, mask);
            walk(map);
        } catch (const ErrorText&) {
        }
    }
    return 0;
}

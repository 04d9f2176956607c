#pragma once
// The records of a BSP version 38 map as the loader keeps them: the file's
// fields with their widths, signedness and names, decoded from little-endian
// bytes on load (so the in-memory layout does not depend on the host).

#include <array>
#include <cstdint>

namespace brushlight {

// A point or direction in map units (x, y horizontal, z up).
using Vec3 = std::array<float, 3>;

// Lump numbers of the BSP directory.
enum BspLump : int {
    kLumpEntities = 0,
    kLumpPlanes = 1,
    kLumpVertexes = 2,
    kLumpVisibility = 3,
    kLumpNodes = 4,
    kLumpTexinfo = 5,
    kLumpFaces = 6,
    kLumpLighting = 7,
    kLumpLeafs = 8,
    kLumpLeaffaces = 9,
    kLumpLeafbrushes = 10,
    kLumpEdges = 11,
    kLumpSurfedges = 12,
    kLumpModels = 13,
    kLumpCount = 19,
};

inline constexpr int kBspHeaderSize = 160;
inline constexpr int kBspVersion = 38;

// Sizes of the records in the file.
inline constexpr int kModelRecordSize = 48;
inline constexpr int kVertexRecordSize = 12;
inline constexpr int kEdgeRecordSize = 4;
inline constexpr int kSurfedgeRecordSize = 4;
inline constexpr int kFaceRecordSize = 20;
inline constexpr int kTexinfoRecordSize = 76;
inline constexpr int kNodeRecordSize = 28;
inline constexpr int kLeafRecordSize = 28;
inline constexpr int kLeaffaceRecordSize = 2;
inline constexpr int kPlaneRecordSize = 20;

// Surface flags the converter looks at.
inline constexpr std::int32_t kSurfSky = 0x4;
inline constexpr std::int32_t kSurfNoDraw = 0x80;
// The bits that decide a face's appearance (texinfo flags AND kSurfKindMask).
inline constexpr std::int32_t kSurfWarp = 0x8;
inline constexpr std::int32_t kSurfTrans33 = 0x10;
inline constexpr std::int32_t kSurfTrans66 = 0x20;
inline constexpr std::int32_t kSurfKindMask = 0x38;

// Face optimisation marks the faces it made by merging with this planenum.
inline constexpr std::uint16_t kMergedFacePlane = 0xFFFF;

// Model 0 is the world, models 1 and up the submodels of brush entities.
struct BspModel {
    float mins[3];
    float maxs[3];
    float origin[3];
    std::int32_t headnode;
    std::int32_t firstface;
    std::int32_t numfaces;
};

// The first and the second vertex of an edge.
struct BspEdge {
    std::uint16_t v[2];
};

struct BspFace {
    std::uint16_t planenum;
    std::int16_t side;
    std::int32_t firstedge; // index into surfedges
    std::int16_t numedges;
    std::int16_t texinfo;
    std::uint8_t styles[4];
    std::int32_t lightofs; // after visibility clustering: the face's output cluster
    // Not in the file: the face's entry in the run's light table, given before
    // clustering reuses lightofs and kept with the record when face
    // optimisation moves it; -1 for a face without light.
    std::int32_t lightmap = -1;
};

struct BspTexinfo {
    float vecs[2][4]; // s and t axes: x, y, z and offset
    std::int32_t flags;
    std::int32_t value;
    char texture[32]; // always NUL-terminated after loading
    std::int32_t nexttexinfo;
};

// A child c >= 0 is node c, a negative child is leaf -(c + 1).
struct BspNode {
    std::int32_t planenum;
    std::int32_t children[2];
    std::int16_t mins[3];
    std::int16_t maxs[3];
    std::uint16_t firstface;
    std::uint16_t numfaces;
};

struct BspLeaf {
    std::int32_t contents;
    std::int16_t cluster; // -1 for none
    std::int16_t area;
    std::int16_t mins[3];
    std::int16_t maxs[3];
    std::uint16_t firstleafface;
    std::uint16_t numleaffaces;
    std::uint16_t firstleafbrush;
    std::uint16_t numleafbrushes;
};

// A free stretch of surfedges: slots start .. start + length - 1.
struct EdgeRange {
    std::int32_t start;
    std::int32_t length;
};

} // namespace brushlight

#pragma once
// BspBuilder: writes a small, complete BSP version 38 map in memory from a short
// description, for tests, fuzz seeds and the sample archive.
//
//   BspBuilder b;
//   b.entities(R"({"classname" "worldspawn" "message" "Test"})");
//   auto room = b.room({-256, -256, 0}, {256, 256, 128}, "e1u1/floor1_3");
//   b.face(room, kMaxZ).flags = kSurfSky;
//   b.submodel({b.brush({0, 0, 0}, {64, 8, 96}, "e1u1/door1")});
//   std::string bytes = b.build();
//
// A piece is a group of faces with one leaf of its own: a room (a hollow box
// whose six faces look inward), a brush (a solid box whose faces look outward)
// or a single polygon. Pieces that no submodel claims make up the world (model
// 0). Each model's tree is a chain of nodes, one per piece, whose first child is
// the piece's leaf and whose second child is the next node (the last one leads
// to leaf 0, the solid outside). Vertexes and edges are shared between faces
// where they coincide, as a compiler does.

#include "input/BspTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brushlight::test {

// The faces of a box, by the box plane they lie on.
enum BoxSide : int { kMinX, kMaxX, kMinY, kMaxY, kMinZ, kMaxZ };

struct BuilderFace {
    std::vector<Vec3> corners; // in file order: clockwise seen from the visible side
    std::string texture;
    float s[4] = {1, 0, 0, 0}; // texture axes: x, y, z and offset
    float t[4] = {0, -1, 0, 0};
    std::int32_t flags = 0;
    std::int32_t value = 0;
    // The light: style slots (255 ends the list) and the offset of the face's
    // first block in the lighting lump (-1: no light).
    std::uint8_t styles[4] = {0, 255, 255, 255};
    std::int32_t lightofs = -1;
};

class BspBuilder {
public:
    using Piece = int;

    BspBuilder& entities(std::string text);
    // A hollow box seen from inside; the usual axis-aligned texture axes.
    Piece room(const Vec3& mins, const Vec3& maxs, const std::string& texture, std::int32_t flags = 0);
    // A solid box seen from outside.
    Piece brush(const Vec3& mins, const Vec3& maxs, const std::string& texture, std::int32_t flags = 0);
    // One face with its corners in file order (clockwise seen from its visible side).
    Piece polygon(std::vector<Vec3> corners, const std::string& texture, std::int32_t flags = 0);

    // A face of a piece, to change its texture, axes or flags (side: a BoxSide for boxes, 0 for a polygon).
    BuilderFace& face(Piece piece, int side = 0);
    // Puts the piece's leaf into a visibility cluster (-1 by default).
    BspBuilder& cluster(Piece piece, std::int16_t cluster);
    // Makes a submodel of the pieces; returns its model number (1, 2, ...).
    int submodel(std::vector<Piece> pieces);
    // The visibility matrix: row i is a string of '0' and '1', character k set
    // when cluster k is visible from cluster i. Written compressed.
    BspBuilder& visibility(std::vector<std::string> rows);
    // Lights every face that has no lightofs of its own and is not sky, warp
    // or no-draw: one block per style slot of the face, sized as the game
    // sizes it, each sample's brightness falling with its distance from the
    // lamp (full at the lamp, half at `reach` map units), slot k's at
    // (4 - k) / 4 of slot 0's. Written after any raw lighting lump's bytes.
    BspBuilder& autoLight(const Vec3& lamp, float reach);
    // The lighting lump (RGB samples the faces' lightofs point into).
    BspBuilder& lighting(std::string bytes) { return rawLump(kLumpLighting, std::move(bytes)); }
    // Replaces the whole content of lump n as written.
    BspBuilder& rawLump(int n, std::string bytes);

    std::string build() const;

private:
    struct PieceData {
        std::vector<BuilderFace> faces;
        std::int16_t cluster = -1;
        int model = 0;
    };
    Piece box(const Vec3& mins, const Vec3& maxs, const std::string& texture, std::int32_t flags, bool inward);

    std::string entityText_;
    std::vector<PieceData> pieces_;
    int submodelCount_ = 0;
    std::vector<std::string> visibility_;
    bool hasVisibility_ = false;
    std::vector<std::pair<int, std::string>> rawLumps_;
    bool autoLight_ = false;
    Vec3 lamp_{0, 0, 0};
    float reach_ = 256;
};

// Byte helpers for writing invalid variants of a built file.
std::int32_t lumpOffset(const std::string& bsp, int lump);
std::int32_t lumpLength(const std::string& bsp, int lump);
void setLump(std::string& bsp, int lump, std::int32_t offset, std::int32_t length);
// Byte position of record i of a lump of fixed-size records.
std::size_t recordOffset(const std::string& bsp, int lump, int recordSize, int record);
void putI32(std::string& bytes, std::size_t at, std::int32_t value);
void putI16(std::string& bytes, std::size_t at, std::int16_t value);
std::int32_t getI32(const std::string& bytes, std::size_t at);

// The zero-run encoding of one visibility row.
std::string compressVisibilityRow(const std::vector<std::uint8_t>& row);

// A few small valid maps, seeds for the BSP fuzzer.
std::vector<std::string> bspSeeds();

// The real maps beside the project (the folder named by BRUSHLIGHT_SHARED, else
// the given default, plus "/maps/*.bsp"), sorted; empty when there are none.
std::vector<std::string> realMapPaths(const char* defaultSharedDir = nullptr);

} // namespace brushlight::test

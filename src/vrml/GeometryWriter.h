#pragma once
// Geometry writer: the faces of one BSP model as VRML Shapes. The model's
// drawable faces are grouped into facesets (runs of faces sharing a surface
// kind and, when textures are extracted, a texture); each faceset becomes one
// Shape with an IndexedFaceSet over the one Coordinate node of the model, with
// texture coordinates computed from the faces' texture axes.

#include "input/BspTypes.h"

#include "model/FaceOutline.h"
#include "vrml/VrmlWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brushlight {

class BspFile;
class ConversionJob;
class FacesetPipeline;
class LightTable;
class MapModel;


// The opacity the game draws a translucent surface with: it leaves out the
// lightmap and draws the texture at its own brightness, with this alpha:
// 0.33 with SURF_TRANS33 (tested first, as the game does), else 0.66 with
// SURF_TRANS66; 0 for a surface that is not translucent. The X3D and glTF
// worlds draw these surfaces unlit with it.
inline float translucentOpacity(std::int32_t kind)
{
    return (kind & kSurfTrans33) ? 0.33f : (kind & kSurfTrans66) ? 0.66f : 0.0f;
}

// One face of a model with its texinfo record, and the atlas page of its
// lightmap when the Shape shows the map's light (X3D worlds), else -1; in an
// animated X3D world also the style its Shape draws as a layer, else -1.
struct FacePair {
    const BspFace* face;
    const BspTexinfo* texinfo;
    std::int32_t lightPage = -1;
    std::int32_t lightStyle = -1;
};

// A run of consecutive face pairs written as one Shape. appearanceSlot, when
// set, is shared with the facesets of the same appearance (visibility mode):
// the first Shape DEFs its Appearance node there and the others USE it.
struct Faceset {
    std::int32_t first; // index of the first face pair
    std::int32_t count;
    std::int32_t* appearanceSlot = nullptr;
};

// The working tables of one model: its kept faces in face order, cut into
// facesets, the sorted distinct vertexes they use, and the node id of the
// model's Coordinate node (0 until the first Shape defines it). While
// writeModelGeometry writes them, pipeline (when set) prepares the facesets
// ahead on other threads.
struct ModelFaces {
    std::vector<FacePair> pairs;
    std::vector<Faceset> facesets;
    std::vector<std::uint16_t> vertexList;
    std::vector<std::int32_t> vertexPositions; // per map vertex: its place in vertexList
    std::int32_t coordinateSlot = 0;
    FacesetPipeline* pipeline = nullptr;
};

// A corner of a faceset's face with its texture coordinate: u and v, the
// face's number within the faceset and its vertex. The writer keeps a
// faceset's records in corner order (face by face, each face's in surfedge
// order). (Face numbers of valid maps fit 16 bits; the wider field keeps an
// oversized faceset of a hostile map inside its tables.)
struct CornerRecord {
    float u;
    float v;
    std::int32_t face;
    std::uint16_t vertex;
};

// A texture coordinate of a faceset: its first record in the (u, v) order of
// the records and the number of records that share it.
struct TexCoord {
    std::int32_t first;
    std::int32_t uses;
};

// The texture coordinates of a faceset without light, as writeTexCoords
// writes them: the corner records, their (u, v) order, the coordinates in
// written order, whether they are the shared unit square, and the index of
// every corner's coordinate (corner order).
struct PreparedTexCoords {
    std::vector<CornerRecord> corners;
    std::vector<std::int32_t> order;
    std::vector<TexCoord> coords;
    bool unitSquare = false;
    std::vector<std::int32_t> indexes;
};

// Everything about a faceset's Shape that needs no writer state, computed
// before it is written (and so on any thread): whether it may be concave,
// how each face is written, the place of every corner's vertex in the
// model's vertex list (corner order), and its texture coordinates: the plain
// ones (texCoords) or, with light, the wall ones per corner (wall).
// With PrepareSettings::formatLists, a faceset of many corners also gets the
// bodies of its big lists laid out (see ListText): coordIndex and, textured
// without light, the TextureCoordinate points and texCoordIndex; with light,
// the lightmap and (textured) wall TextureCoordinate points. Each body's
// count is what the writer counts for its progress: points, or faces (none
// for the lit point lists).
struct PreparedFaceset {
    bool complete = false; // false when a cancel cut the preparation short
    // The size the record was prepared for and, textured without light, the
    // url of its ImageTexture (textureUrl), both set when it is complete.
    std::uint32_t textureSize = 0;
    std::string textureUrl;
    bool mayBeConcave = false;
    std::vector<FaceOutline> outlines;
    std::vector<std::int32_t> coordIndexes;
    PreparedTexCoords texCoords;
    std::vector<CornerRecord> wall;
    std::vector<float> lightmap; // a lit faceset's: each corner's lightmap (u, v), in corner order
    struct List {
        ListText text;
        std::int32_t count = 0;
    };
    List coordIndex, texCoordPoints, texCoordIndex, lightmapPoints, wallPoints;
    // The first faceset written of a model may hold the model's Coordinate
    // points, in pieces (formatCoordinatePoints).
    std::vector<List> coordinatePoints;
};

// What preparing a model's facesets reads from the writer: its rounding
// step in map units (outlineFace's tolerance) and whether its output is
// compressed (the texture coordinates' order); to lay list bodies out
// (formatLists), the depth the Shapes start at, the digits and the view.
struct PrepareSettings {
    double tolerance;
    bool compressed;
    bool formatLists = false;
    std::int32_t shapeDepth = 0;
    std::int32_t precision = 4;
    float scale = 1.0f;
    Vec3 centre{0, 0, 0};
};
PrepareSettings prepareSettings(const VrmlWriter& writer);

// The texture size slot of a faceset's texture (textureSize), 0 without textures.
std::uint32_t facesetTextureSize(const ConversionJob& job, const ModelFaces& model, const Faceset& faceset);

// The body of a model's Coordinate point list is laid out in pieces of this
// many points, which threads may lay out at once; the number of pieces.
constexpr std::size_t kPointsPerPiece = 512;
std::size_t coordinatePieces(const ModelFaces& model);

// Lays out piece `piece` of the body of the model's Coordinate point list as
// the first Shape written at settings.shapeDepth writes it; its count is the
// points. The pieces one after the other are the body.
void formatCoordinatePoints(const ConversionJob& job, const ModelFaces& model, const PrepareSettings& settings,
                            std::size_t piece, PreparedFaceset::List& out);

// Prepares the faceset whose texture has size `size` (facesetTextureSize). Reads
// only the map and the faceset's faces, so facesets may be prepared on
// several threads at once; does nothing once the job is cancelled.
void prepareFaceset(const ConversionJob& job, const ModelFaces& model, const Faceset& faceset, std::uint32_t size,
                    const PrepareSettings& settings, PreparedFaceset& out);

// prepareFaceset in its parts. The shape (mayBeConcave, the outlines, the
// coordinate indexes and their list) and the texture coordinates (plain,
// wall or lightmap ones, and the TextureCoordinate points' list) fill
// different fields of the record, so a large faceset's two parts may be
// prepared on two threads at once; finishPreparedFaceset, which needs both
// (the texCoordIndex list), follows them and marks the record complete.
void prepareFacesetShape(const ConversionJob& job, const ModelFaces& model, const Faceset& faceset,
                         const PrepareSettings& settings, PreparedFaceset& out);
void prepareFacesetTexCoords(const ConversionJob& job, const ModelFaces& model, const Faceset& faceset,
                             std::uint32_t size, const PrepareSettings& settings, PreparedFaceset& out);
void finishPreparedFaceset(const ConversionJob& job, const ModelFaces& model, const Faceset& faceset,
                           std::uint32_t size, const PrepareSettings& settings, PreparedFaceset& out);

// The indexes of the facesets writeModelGeometry writes for the model, in
// the order it writes them (the world's Cluster nodes first in a clustered
// run).
std::vector<std::int32_t> writtenFacesets(const ConversionJob& job, std::int32_t model, const ModelFaces& faces);

// The model's drawable faces grouped as writeModelGeometry groups them for a
// world without light (light null) or with it: in face order (by cluster in
// the world of a clustered run, by appearance), cut into facesets, with the
// model's sorted vertex list. Other writers take the facesets from here, so
// their texture coordinates are the VRML world's.
ModelFaces collectModelFaces(const ConversionJob& job, std::int32_t model, const LightTable* light);

// Appends the texture table index (-1: not in the table) of every faceset
// that writeModelGeometry writes for model `model`, in the order it writes
// them (the world's Cluster nodes first in a clustered run).
void appendWrittenTextures(const ConversionJob& job, std::int32_t model, std::vector<std::int32_t>& order);

// A model's faces collected as writeModelGeometry writes them, with the
// preparation of its facesets begun on other threads (FacesetPipeline) as it
// is made (the threads woken before the faces are collected). A writer makes it ahead of the model's place in its text (the
// world's geometry before the entities), so that the preparation runs while
// the text before is written. It reads the writer's view, digits, layout and
// depth as they are when it is made: the model is to be written with the same
// ones (a list laid out for another depth is written again, the same text).
class PreparedModel {
public:
    PreparedModel(const VrmlWriter& writer, const ConversionJob& job, std::int32_t model);
    ~PreparedModel();
    PreparedModel(const PreparedModel&) = delete;
    PreparedModel& operator=(const PreparedModel&) = delete;

private:
    friend void writeModelGeometry(VrmlWriter& writer, ConversionJob& job, PreparedModel& prepared);
    std::int32_t model_;
    bool visibilityMode_ = false;
    ModelFaces faces_;
    std::unique_ptr<FacesetPipeline> pipeline_; // none for a model with nothing to write
};

// Writes the Shapes of model `model` at the current position of the output and
// updates the writer's face, faceset, vertex and submodel counters and the
// job's progress. Writes no enclosing node: callers of submodels write
// "children [" before and "]" after. For the world with visibility clustering
// done, the faces inside clusters go into Cluster nodes.
void writeModelGeometry(VrmlWriter& writer, ConversionJob& job, std::int32_t model);
// The same for a model prepared ahead (each PreparedModel written once).
void writeModelGeometry(VrmlWriter& writer, ConversionJob& job, PreparedModel& prepared);

// One Shape: appearance, the IndexedFaceSet with the model's Coordinate node
// (defined by the first Shape, used by the others), coordIndex, and the texture
// coordinates when the faceset's texture was found.
void writeFaceset(VrmlWriter& writer, const Faceset& faceset, ModelFaces& model, ConversionJob& job);

// Writes "appearance " and, with a slot holding an id, a USE of it: false
// then, as the appearance is complete. A slot holding 0 gets a new id, DEF'd
// before the Appearance node the caller writes next.
bool beginAppearance(VrmlWriter& writer, std::int32_t* slot);

// The appearance field of a Shape for the surface of `texinfo`. With a slot
// holding an id the Appearance is a USE of it; a slot holding 0 gets a new id
// and the Appearance is DEF'd with it. url: the ImageTexture's url when found
// ahead (textureUrl), else empty.
void writeAppearance(VrmlWriter& writer, const BspTexinfo& texinfo, bool textured, std::int32_t* slot,
                     std::string_view url = {});

// The url of the extracted wall texture of `texinfo`'s surface.
std::string textureUrl(const BspTexinfo& texinfo);

// The texture coordinates of a Shape whose texture is size (width | height
// << 16), for the faceCount faces, ordered for compressed output or not. Fills out.indexes with the
// texture coordinate index of every corner of the faceset's faces (face by
// face, each face's in surfedge order): that of the first record of its face
// and vertex (faceCornerKey) when the records are sorted by that key.
void prepareTexCoords(const BspFile& map, const FacePair* faces, std::int32_t faceCount, std::uint32_t size,
                      bool compressed, PreparedTexCoords& out);

// The texCoord field of a Shape with the prepared texture coordinates: the
// TextureCoordinate node, or a USE of the file's unit square once it is defined.
// points, when given, is the point list's body laid out apart.
void writeTexCoords(VrmlWriter& writer, const PreparedTexCoords& texCoords, const ListText* points = nullptr);

// The wall texture coordinates of every corner of the faces, as
// writeTexCoords computes them (each face's axes, whole-texture offsets shared
// where faces meet), one record per corner in corner order (face by face,
// each face's in surfedge order).
void wallCornerCoords(const BspFile& map, const FacePair* faces, std::int32_t faceCount, std::uint32_t size,
                      std::vector<CornerRecord>& corners);

// The lookup key of a corner record: face number + 65536 x vertex as a signed 32-bit value.
inline std::int32_t faceCornerKey(std::int32_t face, std::uint16_t vertex)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(face) + (std::uint32_t{vertex} << 16));
}

} // namespace brushlight

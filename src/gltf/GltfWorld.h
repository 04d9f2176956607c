#pragma once
// The binary glTF file beside the world (NAME.glb): the map for modelling
// tools and game engines, in one file.
//
// Axes and units: glTF is Y up, and the file takes the world's own mapping,
// x = -map y, y = map z, z = -map x, around the map's rounded centre, times
// the scale of the run (metres per map unit; cut for very large maps as the
// VRML world's is). A face's corners keep the surfedge order reversed, so
// the front side is counter-clockwise, as glTF wants.
//
// Geometry: one mesh per BSP model, one primitive per material. Every face
// brings its own corners (position, the face's normal, texture coordinates)
// and goes as the fan of its polygon when that is convex and flat, as exact
// triangles (outlineFace) otherwise.
//
// Texture coordinates: TEXCOORD_0 is the VRML world's (u, v) of the corner
// with v flipped, glTF's v running down the image: (u, 1 - v). TEXCOORD_1 is
// the X3D world's lightmap coordinate, flipped the same way. A lit face
// without a wall texture has its lightmap coordinate in both sets, so the
// sets stay contiguous.
//
// Materials: one per texture and surface kind (and lightmap page). Wall
// textures are embedded as PNG (the GIF's pixels and palette); a face
// without a texture is grey (warp faces blue). Warp and translucent faces
// blend with alpha 1 - the VRML world's transparency (0.5, 0.34, 0.67).
// The light: an opaque lit face's material has its atlas page as the
// occlusion texture on TEXCOORD_1 (occlusionTexture { index, texCoord: 1 }).
// Baked (doGlbBaked): an opaque lit face's material is instead its baked
// page (BakedLight.h), wall texture times light, as the base colour texture
// on TEXCOORD_0, with no second set.
//
// Nodes: "world" holds the world's mesh and the worldspawn keys; every other
// entity is a node named by its classname and target name ("func_door
// door1"), at its origin or its brush model's centre, with its keys (as
// UTF-8) in extras, turned by its angles (EntityRotation.h); its brush model
// is the child node "*N", turned back, so that its geometry stays where the
// game draws it (the game moves doors along their angle, it never turns them).
// A func_train stands where the game starts it: its brush model's mins at its
// first path_corner. Submodels no entity names are root nodes "*N".

#include <cstdint>
#include <string>
#include <vector>

namespace brushlight {

class ConversionJob;

struct GltfPrimitive {
    std::int32_t material = -1;
    std::vector<float> positions; // 3 per vertex
    std::vector<float> normals;   // 3 per vertex
    std::vector<float> texCoords0; // 2 per vertex, or none
    std::vector<float> texCoords1; // 2 per vertex, or none
    std::vector<std::uint32_t> indices; // 3 per triangle
    std::size_t vertexCount() const noexcept { return positions.size() / 3; }
};

struct GltfMesh {
    std::string name;
    std::vector<GltfPrimitive> primitives;
};

struct GltfNode {
    std::string name;
    bool translated = false;
    float translation[3] = {0, 0, 0};
    bool rotated = false;
    float rotation[4] = {0, 0, 0, 1}; // a unit quaternion x, y, z, w
    std::int32_t mesh = -1;
    std::vector<std::int32_t> children;
    std::string extras; // a JSON object's text, or empty
};

struct GltfMaterial {
    std::string name;
    float baseColor[4] = {1, 1, 1, 1};
    std::int32_t baseTexture = -1;
    std::int32_t occlusionTexture = -1; // on TEXCOORD_1
    bool blend = false;
    bool unlit = false; // KHR_materials_unlit: drawn without the engine's light
};

struct GltfTexture {
    std::int32_t image;
    bool clamped; // lightmap pages: clamped at the edges; wall textures repeat
};

struct GltfImage {
    std::string name;
    std::vector<std::uint8_t> png;
};

struct GltfDocument {
    std::vector<GltfNode> nodes;
    std::vector<std::int32_t> roots;
    std::vector<GltfMesh> meshes;
    std::vector<GltfMaterial> materials;
    std::vector<GltfTexture> textures;
    std::vector<GltfImage> images;
};

// The document of job.map with the run's options (doTextures: textures
// embedded; job.light: the light; doGlbBaked: the light baked in). Returns early, incomplete, when cancelled.
GltfDocument buildGltfDocument(ConversionJob& job);

// The GLB file of a document: JSON (asset generator "Brushlight <version>")
// and one buffer in the BIN chunk.
std::vector<std::uint8_t> glbFile(const GltfDocument& document);

// The glTF file beside a world: its name with ".glb" in place of its extension.
std::string glbWorldPath(const std::string& worldPath);

// The stage step: builds and writes glbWorldPath(job.outputFileName)
// (staged: no partial file is left), and logs its size and counts. Throws
// ErrorText when the file cannot be written; a cancelled run writes nothing.
void writeGlbWorld(ConversionJob& job);

} // namespace brushlight

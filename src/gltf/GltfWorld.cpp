/*
 * Builds a glTF document from the job's map and writes it as one binary file. DocumentBuilder goes
 * through the world, the entities and then the leftover brush models, adding nodes, meshes,
 * materials and images to a GltfDocument whose parts refer to each other by index. glbFile turns
 * that document into JSON text and, in the same pass, a block of vertices, indices and PNG images.
 * writeGlbWorld runs both steps and puts the file in place through a StagedFile. The light pages
 * must be filled before the builder runs, since it encodes them as it meets them.
 */
#include "gltf/GltfWorld.h"

#include "base/ErrorText.h"
#include "base/MapText.h"
#include "base/StagedFile.h"
#include "base/Version.h"
#include "extract/ResourceLookup.h"
#include "extract/TexturePixels.h"
#include "gltf/BakedLight.h"
#include "gltf/EntityRotation.h"
#include "gltf/GlbContainer.h"
#include "gltf/JsonText.h"
#include "input/Entity.h"
#include "input/FaceGeometry.h"
#include "job/ConversionJob.h"
#include "light/LightStage.h"
#include "light/LightTable.h"
#include "light/PngImage.h"
#include "model/FaceOutline.h"
#include "model/MapModel.h"
#include "model/TrainStart.h"
#include "vrml/GeometryWriter.h"
#include "vrml/VrmlWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace brushlight {

namespace {

// Corners closer than this (map units) to the face's plane count as on it.
constexpr double kOutlineTolerance = 0.001;

// Replaces NaN and infinities by 0: JSON cannot express them, and a single one would spoil a
// primitive's bounds.
float finite(float value) { return std::isfinite(value) ? value : 0.0f; }

// The world's mapping: centre and scale as the world writer sets them.
struct Mapping {
    Vec3 centre{0, 0, 0};
    float scale = 1.0f;

    Mapping(float scaleSetting, const Vec3& mins, const Vec3& maxs)
    {
        const WorldView view = worldView(scaleSetting, mins, maxs);
        centre = view.centre;
        scale = view.scale;
    }

    // Exactly the VRML world's putPosition, before its rounding.
    void position(const Vec3& p, float* out) const
    {
        // Map y runs to -x, map z to y and map x to -z: with centre 0 and scale 1 the point (10,
        // 20, 30) lands at (-20, 30, -10).
        out[0] = finite(-(p[1] - centre[1]) * scale);
        out[1] = finite((p[2] - centre[2]) * scale);
        out[2] = finite(-(p[0] - centre[0]) * scale);
    }
};

// Folds ASCII letters alone, whatever the locale, so other bytes in a name stay as they are. The
// result serves as a key for comparisons and caches.
std::string lowered(const char* text)
{
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// 0 means an ordinary opaque wall; anything else marks a warping or translucent surface, which
// gets no lightmap in buildMesh.
std::int32_t surfaceKind(const BspTexinfo& texinfo) { return texinfo.flags & kSurfKindMask; }

// Meant for a single use, since build moves doc_ out. The maps remember what has been added by
// name, page or material, so a repeated use finds the existing index instead of adding the same
// data again.
class DocumentBuilder {
public:
    // light_ is null both without light and with light that has no pages, so the methods need one
    // test for the two cases. mapping_ reads map_ while it is initialised, so map_ must stay
    // declared before it.
    DocumentBuilder(ConversionJob& job)
        : job_(job), map_(*job.map), light_(job.light && !job.light->pages().empty() ? job.light.get() : nullptr),
          mapping_(job.scale, map_.mins, map_.maxs)
    {
    }

    // The world becomes node 0, followed by the entities in map order and then the brush models
    // that no entity placed. A cancelled job gets back what has been built so far, which
    // writeGlbWorld drops.
    GltfDocument build()
    {
        // Baking comes before the first mesh, because the faces take their material and
        // coordinates from baked_. The wall textures read for it stay in wallPixels_ for later
        // use.
        if (light_ && job_.doGlbBaked)
            baked_ = BakedLight::build(map_, *light_, [this](const char* name) { return wallRgb(name); });
        const EntityList& entities = map_.entities();
        const Entity* worldspawn = nullptr;
        for (const Entity& e : entities)
            if (std::string_view(e.classname) == "worldspawn") {
                // The first worldspawn describes the world; a further one is handled below like an
                // ordinary entity.
                worldspawn = &e;
                break;
            }
        GltfNode world;
        world.name = "world";
        // This is -1 when the world model has nothing to draw, and the node is then written
        // without a mesh.
        world.mesh = buildMesh(0, "*0", Vec3{0, 0, 0}, nullptr);
        if (worldspawn)
            world.extras = extrasOf(*worldspawn);
        addRoot(std::move(world));

        // One flag per brush model, and at least one so that placed[0] exists even in a map
        // without models. Model 0 is the world and counts as placed from the start, so no entity
        // can claim it.
        std::vector<bool> placed(std::max(map_.models.count(), 1));
        placed[0] = true;
        for (const Entity& entity : entities) {
            if (job_.cancelled())
                return std::move(doc_);
            if (&entity == worldspawn)
                continue;
            addEntity(entity, placed);
        }
        // Models that no entity refers to are still drawn, at their own place and without extras
        // or rotation.
        for (std::int32_t m = 1; m < map_.models.count() && !job_.cancelled(); ++m)
            if (!placed[m]) {
                GltfNode node;
                node.name = "*" + std::to_string(m);
                node.mesh = buildMesh(m, node.name, Vec3{0, 0, 0}, nullptr);
                if (node.mesh >= 0)
                    addRoot(std::move(node));
            }
        return std::move(doc_);
    }

private:
    // The index is taken before the push, so it is the node's own. A child stored earlier by
    // addEntity is in doc_.nodes too but not among the roots, as glTF lists only parentless nodes
    // in a scene.
    void addRoot(GltfNode node)
    {
        doc_.roots.push_back(static_cast<std::int32_t>(doc_.nodes.size()));
        doc_.nodes.push_back(std::move(node));
    }

    // Returns the entity's keys as finished JSON text. Of the pairs "Target" "a" and "target" "b"
    // only the first is kept, because both keys compare as "target".
    std::string extrasOf(const Entity& entity) const
    {
        std::string out = "{";
        appendJsonString(out, "classname");
        out += ':';
        appendJsonString(out, decodeMapText(entity.classname));
        // The classname is already written above, so its pair in the entity's list is skipped like
        // a repeated key.
        std::vector<std::string> seen{"classname"};
        for (const KeyValue& pair : entity) {
            // The first of two pairs with one key (ignoring case) is the one
            // the game reads; a JSON object has each key once.
            const std::string key = lowered(pair.key);
            if (std::find(seen.begin(), seen.end(), key) != seen.end())
                continue;
            seen.push_back(key);
            out += ',';
            // The key goes out in the map's own letter case; the lowered form is for comparison
            // alone.
            appendJsonString(out, decodeMapText(pair.key, MapTextBreaks::keep));
            out += ':';
            appendJsonString(out, decodeMapText(pair.value, MapTextBreaks::keep));
        }
        out += '}';
        return out;
    }

    // Adds a root node for an entity, at its origin or, for a brush entity, at the middle of its
    // placed model, with the model's mesh in a child node. An entity without geometry gets a node
    // as well, so its keys are kept in the file.
    void addEntity(const Entity& entity, std::vector<bool>& placed)
    {
        GltfNode node;
        node.name = decodeMapText(entity.classname);
        if (const char* target = entity.value("targetname"); target && *target)
            node.name += " " + decodeMapText(target);
        node.extras = extrasOf(entity);
        Vec3 origin{0, 0, 0};
        bool hasOrigin = entity.getOrigin(origin);
        std::int32_t submodel = 0;
        // A brush model goes to the first entity that names it. A later entity with the same
        // model, or one whose number is past the model list, becomes a node without geometry.
        const bool brush = entity.getSubmodel(submodel) && submodel < map_.models.count() && !placed[submodel];
        Vec3 corner{0, 0, 0};
        // A train is drawn where its route begins, and that position replaces an origin of its
        // own.
        if (brush && std::string_view(entity.classname) == "func_train"
            && firstPathCorner(map_.entities(), entity, corner)) {
            origin = trainStartOffset(map_.models[submodel], corner);
            hasOrigin = true;
        }
        for (float& c : origin)
            c = finite(c);
        Vec3 angles{0, 0, 0};
        if (entityAngles(entity, angles)) {
            node.rotated = true;
            gltfRotation(angles, node.rotation);
        }
        Vec3 anchor = origin;
        if (brush) {
            // The brush model drawn at the entity's origin (none: its own
            // place), the node at the middle of its box.
            const BspModel& model = map_.models[submodel];
            // A box from 0 to 64 with origin 100 puts the anchor at 100 + 32 = 132 on that axis.
            for (int i = 0; i < 3; ++i)
                anchor[i] = finite(origin[i] + (finite(model.mins[i]) + finite(model.maxs[i])) * 0.5f);
        }
        node.translated = true;
        mapping_.position(anchor, node.translation);
        if (brush) {
            placed[submodel] = true;
            GltfNode child;
            child.name = "*" + std::to_string(submodel);
            // Passing node.translation as the base makes the vertices relative to the node, so
            // translation plus vertex gives the place in the world again. The translation must
            // therefore be computed before the mesh.
            child.mesh = buildMesh(submodel, child.name, hasOrigin ? origin : Vec3{0, 0, 0}, node.translation);
            if (node.rotated) {
                // The inverse turn: the brush is drawn unturned.
                child.rotated = true;
                std::copy_n(node.rotation, 4, child.rotation);
                // Negating x, y and z inverts a unit quaternion, so the parent's and the child's
                // turns cancel: the parent node shows the facing while the geometry stays as the
                // map has it.
                for (int i = 0; i < 3; ++i)
                    child.rotation[i] = -child.rotation[i];
            }
            // A child without a drawable face is dropped, yet the entity's own node is still added
            // below.
            if (child.mesh >= 0) {
                node.children.push_back(static_cast<std::int32_t>(doc_.nodes.size()));
                doc_.nodes.push_back(std::move(child));
            }
        }
        addRoot(std::move(node));
    }

    // The size of a wall texture the faces are textured with: kTextureMissing
    // when textures are off or the texture is missing or empty.
    std::uint32_t wallTextureSize(const char* name)
    {
        if (!job_.doTextures)
            return kTextureMissing;
        const std::uint32_t size = textureSize(job_.resources(), name);
        return usableTextureSize(size) ? size : kTextureMissing;
    }

    // The pixels of a wall texture the faces are textured with (read once),
    // or null when there is none (wallTextureSize) or it cannot be read.
    const RgbImage* wallRgb(const char* name)
    {
        // This test keeps textures that are switched off or missing away from textureRgb, which
        // would log a failure for them.
        if (wallTextureSize(name) == kTextureMissing)
            return nullptr;
        const std::string key = lowered(name);
        auto it = wallPixels_.find(key);
        if (it == wallPixels_.end()) {
            auto image = std::make_unique<RgbImage>();
            // A null stays in the cache for a texture that failed, so it is neither read nor
            // logged a second time.
            if (!textureRgb(job_, name, *image))
                image.reset();
            it = wallPixels_.emplace(key, std::move(image)).first;
        }
        // The image is owned by wallPixels_ and lives as long as the builder. BakedLight::build
        // holds on to several of these pointers at once, so entries must not be removed or
        // replaced.
        return it->second.get();
    }

    // The image of a wall texture, or -1 when it cannot be read.
    std::int32_t wallTexture(const char* name)
    {
        const std::string key = lowered(name);
        if (auto it = wallTextures_.find(key); it != wallTextures_.end())
            return it->second;
        // A failure is remembered as -1 as well, and the material then has no base texture.
        std::int32_t index = -1;
        if (const RgbImage* image = wallRgb(name)) {
            index = static_cast<std::int32_t>(doc_.textures.size());
            doc_.images.push_back({name, encodePng(image->rgb.data(), image->width, image->height)});
            // The flag false marks a texture that repeats across a wall; the light and baked pages
            // pass true to be clamped.
            doc_.textures.push_back({static_cast<std::int32_t>(doc_.images.size() - 1), false});
        }
        wallTextures_.emplace(key, index);
        return index;
    }

    // The material of a baked page: its texture as the base colour, on TEXCOORD_0.
    std::int32_t bakedMaterial(std::int32_t page)
    {
        // A page is encoded when the first face needs it, so a page that no drawn face uses adds
        // no image.
        if (auto it = bakedMaterials_.find(page); it != bakedMaterials_.end())
            return it->second;
        const LightPage& p = baked_->pages().at(page);
        doc_.images.push_back({"baked" + std::to_string(page), encodePng(p.rgb.data(), p.size, p.size)});
        doc_.textures.push_back({static_cast<std::int32_t>(doc_.images.size() - 1), true});
        GltfMaterial m;
        m.name = "baked light" + std::to_string(page);
        m.baseTexture = static_cast<std::int32_t>(doc_.textures.size() - 1);
        const auto index = static_cast<std::int32_t>(doc_.materials.size());
        doc_.materials.push_back(std::move(m));
        bakedMaterials_.emplace(page, index);
        return index;
    }

    // Gives the texture index of a lightmap page, which is encoded at its first use and remembered
    // by page number. The texture is clamped so that opposite edges of the page do not blend.
    std::int32_t pageTexture(std::int32_t page)
    {
        if (auto it = pageTextures_.find(page); it != pageTextures_.end())
            return it->second;
        const LightPage& p = light_->pages().at(page);
        const auto index = static_cast<std::int32_t>(doc_.textures.size());
        doc_.images.push_back({"light" + std::to_string(page), encodePng(p.rgb.data(), p.size, p.size)});
        doc_.textures.push_back({static_cast<std::int32_t>(doc_.images.size() - 1), true});
        pageTextures_.emplace(page, index);
        return index;
    }

    // The material of a texture (empty: none) and surface kind on a lightmap page (-1: unlit).
    std::int32_t material(const char* texture, std::int32_t kind, std::int32_t page)
    {
        // Names that differ only in letter case share one material, which keeps the spelling met
        // first. A null texture is looked up under the empty name.
        const auto key = std::make_tuple(texture ? lowered(texture) : std::string(), kind, page);
        if (auto it = materials_.find(key); it != materials_.end())
            return it->second;
        GltfMaterial m;
        const bool warp = (kind & kSurfWarp) != 0;
        m.name = texture ? std::string(texture) : std::string(warp ? "untextured water" : "untextured");
        if (kind != 0)
            m.name += warp ? " (warp)" : (kind & kSurfTrans66) ? " (66% translucent)" : " (33% translucent)";
        if (page >= 0)
            m.name += " light" + std::to_string(page);
        if (texture)
            m.baseTexture = wallTexture(texture);
        if (!texture) {
            // Without a texture the plain colour has to show the surface: blue for water, mid grey
            // for the rest.
            const float grey[3] = {0.5f, 0.5f, 0.5f}, blue[3] = {0, 0, 1};
            std::copy_n(warp ? blue : grey, 3, m.baseColor);
        }
        if (kind != 0) {
            m.blend = true;
            // These opacities stand only where translucentOpacity gives none for the kind;
            // otherwise its value replaces them below.
            m.baseColor[3] = warp ? 0.5f : (kind & kSurfTrans66) ? 0.34f : 0.67f;
        }
        // Translucent surfaces as the game draws them: unlit, with its opacity.
        if (const float opacity = translucentOpacity(kind); opacity > 0) {
            m.unlit = true;
            m.baseColor[3] = opacity;
        }
        // The lightmap travels in the occlusion slot, which glbFile ties to the second coordinate
        // set.
        if (page >= 0)
            m.occlusionTexture = pageTexture(page);
        const auto index = static_cast<std::int32_t>(doc_.materials.size());
        doc_.materials.push_back(std::move(m));
        materials_.emplace(key, index);
        return index;
    }

    // The mesh of a model, drawn moved by offset (map units), its positions
    // relative to base (glTF units; null: the world's origin). -1 when it
    // has no drawable face.
    std::int32_t buildMesh(std::int32_t model, const std::string& name, const Vec3& offset, const float* base)
    {
        const ModelFaces faces = collectModelFaces(job_, model, nullptr);
        GltfMesh mesh;
        mesh.name = name;
        // From a material index to the primitive's position in mesh, so faces of one material
        // share a primitive even across facesets.
        std::map<std::int32_t, std::size_t> byMaterial;
        std::vector<CornerRecord> wall;
        for (const Faceset& set : faces.facesets) {
            // Here -1 stands for a cancelled job rather than an empty model; the callers handle
            // both alike.
            if (job_.cancelled())
                return -1;
            const FacePair* pairs = faces.pairs.data() + set.first;
            // The set's first face supplies the wall texture for the whole set, while surface kind
            // and light page are looked up face by face.
            const BspTexinfo& texinfo = *pairs[0].texinfo;
            const std::uint32_t size = wallTextureSize(texinfo.texture);
            const bool textured = size != kTextureMissing;
            wall.clear();
            if (textured)
                wallCornerCoords(map_, pairs, set.count, size, wall);
            std::size_t corner = 0; // the face's first corner among the faceset's
            for (std::int32_t f = 0; f < set.count; ++f) {
                const BspFace& face = *pairs[f].face;
                // wall holds the corners of the set's faces one after another, so each face must
                // advance the counter by its edges whether it is drawn or not: after a face with 4
                // edges the next one starts at 4.
                const std::size_t first = corner;
                corner += static_cast<std::size_t>(face.numedges);
                const std::int32_t kind = surfaceKind(*pairs[f].texinfo);
                std::int32_t page = -1;
                // Only opaque, unwarped faces ask for a light page. page stays -1 for the others
                // and for a lightmap that has no place in the atlas.
                if (light_ && kind == 0 && face.lightmap >= 0)
                    page = light_->placement(face.lightmap).page;
                const BakedPlacement* bake = nullptr;
                // A page of 0 or more implies a lightmap number, and baked_ has an entry for each
                // lightmap, so these lookups stay in range. A face that was not baked goes on with
                // wall texture plus lightmap.
                if (baked_ && page >= 0 && baked_->placement(face.lightmap).page >= 0)
                    bake = &baked_->placement(face.lightmap);
                const std::int32_t mat
                    = bake ? bakedMaterial(bake->page) : material(textured ? texinfo.texture : nullptr, kind, page);
                // emplace leaves a known material's entry alone, and fresh tells the two cases
                // apart. The map stores positions rather than pointers because the vector moves
                // its primitives when it grows.
                auto [it, fresh] = byMaterial.emplace(mat, mesh.primitives.size());
                if (fresh)
                    mesh.primitives.emplace_back().material = mat;
                addFace(mesh.primitives[it->second], face, *pairs[f].texinfo, textured ? wall.data() + first : nullptr,
                        page, bake, offset, base);
            }
        }
        // A primitive can end up without triangles when outlineFace finds nothing to draw in its
        // faces, and glTF does not allow an accessor with no elements.
        std::erase_if(mesh.primitives, [](const GltfPrimitive& p) { return p.indices.empty(); });
        if (mesh.primitives.empty())
            return -1;
        doc_.meshes.push_back(std::move(mesh));
        return static_cast<std::int32_t>(doc_.meshes.size() - 1);
    }

    // A face's corners and triangles; with a baked block, its only
    // coordinate set is the block's (TEXCOORD_0).
    void addFace(GltfPrimitive& out, const BspFace& face, const BspTexinfo& texinfo, const CornerRecord* wall,
                 std::int32_t page, const BakedPlacement* bake, const Vec3& offset, const float* base)
    {
        // The outline decides how the corners are drawn: not at all, by a list of triangles, or as
        // a fan around one corner.
        const FaceOutline outline = outlineFace(map_, face, kOutlineTolerance, PolygonUse::fanned);
        if (outline.kind == FaceOutline::Kind::nothing)
            return;
        const std::int32_t n = face.numedges;
        std::vector<Vec3> points(n);
        for (std::int32_t c = 0; c < n; ++c) {
            const Vec3& p = faceCorner(map_, face, c);
            // The offset is in map units and so goes in before the mapping. The light coordinates
            // further down use the unmoved corner, because lightmaps belong to the model at its
            // own place.
            points[c] = Vec3{p[0] + offset[0], p[1] + offset[1], p[2] + offset[2]};
        }
        // The face's normal (Newell's, over the corners reversed: the front
        // side), in glTF axes.
        double nx = 0, ny = 0, nz = 0;
        for (std::int32_t k = 0; k < n; ++k) {
            // Walks the corners backwards: with n 4, k 0 takes corners 3 and 2, and k 3 takes
            // corner 0 and wraps round to 3.
            const Vec3& a = points[n - 1 - k];
            const Vec3& b = points[(2 * n - 2 - k) % n];
            nx += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
            ny += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
            nz += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
        }
        // The same change of axes as in Mapping::position; a direction needs neither centre nor
        // scale.
        double gx = -ny, gy = nz, gz = -nx;
        const double length = std::sqrt(gx * gx + gy * gy + gz * gz);
        // Written as a negation so that NaN takes this branch too. A face without area gets an
        // upward normal instead of a division by zero.
        if (!(length > 1e-12) || !std::isfinite(length))
            gx = 0, gy = 1, gz = 0;
        else
            gx /= length, gy /= length, gz /= length;

        // Read before this face's corners are added, since the primitive may already hold the
        // vertices of earlier faces and the indices count from its first vertex.
        const auto firstVertex = static_cast<std::uint32_t>(out.vertexCount());
        // Set whenever the face has a light page. A baked face has one as well, so the baked
        // branch can dereference it.
        const LightPlacement* place = page >= 0 ? &light_->placement(face.lightmap) : nullptr;
        for (std::int32_t c = 0; c < n; ++c) {
            float p[3];
            mapping_.position(points[c], p);
            // Subtracted after the mapping, because base is in glTF units already.
            if (base)
                for (int i = 0; i < 3; ++i)
                    p[i] = finite(p[i] - base[i]);
            out.positions.insert(out.positions.end(), p, p + 3);
            // Faces do not share vertices, so each corner carries the flat normal of its own face.
            out.normals.insert(out.normals.end(), {float(gx), float(gy), float(gz)});
            if (bake) {
                float bu = 0, bv = 0;
                baked_->coordinate(*bake, *place, texinfo.vecs[0], texinfo.vecs[1], faceCorner(map_, face, c), bu, bv);
                out.texCoords0.insert(out.texCoords0.end(), {finite(bu), finite(bv)});
                // Baked faces have materials of their own and so never share a primitive with
                // others; none of the vertices there has a second coordinate set.
                continue;
            }
            float lu = 0, lv = 0;
            if (place) {
                light_->lightmapCoordinate(*place, texinfo.vecs[0], texinfo.vecs[1], faceCorner(map_, face, c), lu, lv);
                // v runs upwards in the light table's coordinates and downwards in glTF, so 0.25
                // becomes 0.75.
                lu = finite(lu), lv = finite(1.0f - finite(lv));
            }
            // Texture and page are both part of the material's key, so all vertices of a primitive
            // take the same branches and its sets stay equally long. Without a wall texture the
            // light's coordinates fill the first set too, so the second set never occurs without
            // the first.
            if (wall)
                out.texCoords0.insert(out.texCoords0.end(), {finite(wall[c].u), finite(1.0f - finite(wall[c].v))});
            else if (place)
                out.texCoords0.insert(out.texCoords0.end(), {lu, lv});
            if (place)
                out.texCoords1.insert(out.texCoords1.end(), {lu, lv});
        }
        // Corner c of the face as a vertex; triangles reversed as the corners are.
        auto vertex = [&](std::int32_t c) { return firstVertex + static_cast<std::uint32_t>(c); };
        if (outline.kind == FaceOutline::Kind::triangles) {
            const std::vector<std::int32_t>& t = outline.triangles;
            // Each triple goes out backwards, so 0 1 2 becomes 2 1 0: glTF takes counter-clockwise
            // triangles as front faces, and the map's corners run the other way.
            for (std::size_t k = 0; k + 2 < t.size(); k += 3)
                out.indices.insert(out.indices.end(), {vertex(t[k + 2]), vertex(t[k + 1]), vertex(t[k])});
        } else {
            // A fan around the last corner: with n 4 it gives the triangles 3 2 1 and 3 1 0.
            for (std::int32_t k = 1; k + 1 < n; ++k)
                out.indices.insert(out.indices.end(), {vertex(n - 1), vertex(n - 1 - k), vertex(n - 2 - k)});
        }
    }

    ConversionJob& job_;
    const MapModel& map_;
    // Borrowed from the job; null when there are no light pages.
    const LightTable* light_;
    Mapping mapping_;
    GltfDocument doc_;
    // Holds a value only for a baked export of a map with light pages.
    std::optional<BakedLight> baked_;
    std::map<std::string, std::unique_ptr<RgbImage>> wallPixels_;
    std::map<std::string, std::int32_t> wallTextures_;
    std::map<std::int32_t, std::int32_t> bakedMaterials_;
    // The values are texture indexes, while bakedMaterials_ above holds material indexes.
    std::map<std::int32_t, std::int32_t> pageTextures_;
    // The key is the lower-case texture name (or empty), the surface kind and the light page (or
    // -1); the value is an index into doc_.materials.
    std::map<std::tuple<std::string, std::int32_t, std::int32_t>, std::int32_t> materials_;
};

// The BIN chunk's data and the JSON of its views and accessors.
class BinaryData {
public:
    // addView keeps the length a multiple of 4, so the next view starts aligned.
    std::vector<std::uint8_t> bytes;
    std::string views;     // bufferViews, comma-separated
    std::string accessors; // accessors, comma-separated
    // Also the index that the next view will get; the text in views must hold exactly this many
    // entries.
    std::int32_t viewCount = 0;
    std::int32_t accessorCount = 0;

    // A view of the data with its target (0: none) and stride (0: none), 4-byte aligned.
    std::int32_t addView(const void* data, std::size_t size, int target, int stride)
    {
        const std::size_t offset = bytes.size();
        const auto* from = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), from, from + size);
        // The padding follows the data and is not counted in byteLength: three 16-bit indices take
        // up 8 bytes, yet their view says 6.
        bytes.resize((bytes.size() + 3) & ~std::size_t{3}, 0);
        if (viewCount > 0)
            views += ',';
        views += "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(size);
        if (stride)
            views += ",\"byteStride\":" + std::to_string(stride);
        if (target)
            views += ",\"target\":" + std::to_string(target);
        views += '}';
        return viewCount++;
    }

    // offset counts from the start of the view, which lets several accessors read one interleaved
    // vertex view. bounds is finished JSON text that brings its own leading comma.
    std::int32_t addAccessor(std::int32_t view, std::size_t offset, int componentType, std::size_t count,
                             const char* type, const std::string& bounds = std::string())
    {
        if (accessorCount > 0)
            accessors += ',';
        accessors += "{\"bufferView\":" + std::to_string(view) + ",\"byteOffset\":" + std::to_string(offset)
            + ",\"componentType\":" + std::to_string(componentType) + ",\"count\":" + std::to_string(count)
            + ",\"type\":\"" + type + "\"" + bounds + "}";
        return accessorCount++;
    }
};

// The codes that glTF takes over from OpenGL for buffer targets and component types.
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kFloat = 5126;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;

void appendNumbers(std::string& out, const float* values, int count)
{
    out += '[';
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ',';
        appendJsonNumber(out, values[i]);
    }
    out += ']';
}

// The primitive's attributes interleaved (position, normal, the texture
// coordinate sets) and its indices; returns its JSON.
std::string primitiveJson(const GltfPrimitive& p, BinaryData& bin)
{
    const std::size_t count = p.vertexCount();
    const bool uv0 = !p.texCoords0.empty(), uv1 = !p.texCoords1.empty();
    // Position and normal make 6 floats; with both coordinate sets a vertex has 10 floats, or 40
    // bytes.
    const std::size_t floats = 6 + (uv0 ? 2 : 0) + (uv1 ? 2 : 0);
    std::vector<float> interleaved;
    interleaved.reserve(count * floats);
    float mins[3] = {0, 0, 0}, maxs[3] = {0, 0, 0};
    for (std::size_t v = 0; v < count; ++v) {
        for (int i = 0; i < 3; ++i) {
            const float x = p.positions[v * 3 + i];
            // The first vertex sets both bounds, since starting from 0 would stretch the box of a
            // primitive that lies away from the origin. glTF requires exact bounds for positions.
            mins[i] = v == 0 ? x : std::min(mins[i], x);
            maxs[i] = v == 0 ? x : std::max(maxs[i], x);
        }
        interleaved.insert(interleaved.end(), p.positions.begin() + v * 3, p.positions.begin() + v * 3 + 3);
        interleaved.insert(interleaved.end(), p.normals.begin() + v * 3, p.normals.begin() + v * 3 + 3);
        if (uv0)
            interleaved.insert(interleaved.end(), p.texCoords0.begin() + v * 2, p.texCoords0.begin() + v * 2 + 2);
        if (uv1)
            interleaved.insert(interleaved.end(), p.texCoords1.begin() + v * 2, p.texCoords1.begin() + v * 2 + 2);
    }
    const int stride = static_cast<int>(floats * 4);
    const std::int32_t vertexView = bin.addView(interleaved.data(), interleaved.size() * 4, kArrayBuffer, stride);
    std::string bounds = ",\"min\":";
    appendNumbers(bounds, mins, 3);
    bounds += ",\"max\":";
    appendNumbers(bounds, maxs, 3);
    std::string json = "{\"attributes\":{\"POSITION\":"
        + std::to_string(bin.addAccessor(vertexView, 0, kFloat, count, "VEC3", bounds));
    // Within a vertex the normal starts at byte 12, the first coordinate set at 24 and the second
    // at 32. The last offset holds because addFace never fills the second set alone.
    json += ",\"NORMAL\":" + std::to_string(bin.addAccessor(vertexView, 12, kFloat, count, "VEC3"));
    if (uv0)
        json += ",\"TEXCOORD_0\":" + std::to_string(bin.addAccessor(vertexView, 24, kFloat, count, "VEC2"));
    if (uv1)
        json += ",\"TEXCOORD_1\":" + std::to_string(bin.addAccessor(vertexView, 32, kFloat, count, "VEC2"));
    json += "},\"indices\":";
    // 16-bit indices while every index fits below 65535 (that value restarts
    // a strip in some APIs and is refused), 32-bit beyond.
    std::int32_t indices;
    // 65534 vertices have 65533 as their highest index and take the short form; from 65535
    // vertices on the wide form is used.
    if (count < 0xFFFF) {
        std::vector<std::uint16_t> shorts(p.indices.begin(), p.indices.end());
        const std::int32_t view = bin.addView(shorts.data(), shorts.size() * 2, kElementArrayBuffer, 0);
        indices = bin.addAccessor(view, 0, kUnsignedShort, shorts.size(), "SCALAR");
    } else {
        const std::int32_t view = bin.addView(p.indices.data(), p.indices.size() * 4, kElementArrayBuffer, 0);
        indices = bin.addAccessor(view, 0, kUnsignedInt, p.indices.size(), "SCALAR");
    }
    // Mode 4 means separate triangles, matching the three indices per triangle that addFace
    // writes.
    json += std::to_string(indices) + ",\"material\":" + std::to_string(p.material) + ",\"mode\":4}";
    return json;
}

// Adds a named array to the JSON object being written, or nothing for an empty list, as glTF does
// not allow empty arrays there. It starts with a comma, so a member must already precede it. The
// callback appends its item's text to the same string itself.
template <typename T, typename F>
void appendList(std::string& out, const char* name, const std::vector<T>& items, F each)
{
    if (items.empty())
        return;
    out += ",\"";
    out += name;
    out += "\":[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        each(items[i]);
    }
    out += ']';
}

} // namespace

GltfDocument buildGltfDocument(ConversionJob& job)
{
    if (job.light)
        job.light->fill(); // the pages' texels, perhaps still being filled for the X3D world
    return DocumentBuilder(job).build();
}

// Primitives and images add their bytes to bin while their JSON is made, so the accessors, views
// and buffer length can only be written at the end. The order of members has no meaning in JSON.
std::vector<std::uint8_t> glbFile(const GltfDocument& doc)
{
    BinaryData bin;
    std::string json = "{\"asset\":{\"version\":\"2.0\",\"generator\":";
    appendJsonString(json, std::string("Brushlight ") + kVersion);
    json += "}";
    if (std::any_of(doc.materials.begin(), doc.materials.end(), [](const GltfMaterial& m) { return m.unlit; }))
        json += ",\"extensionsUsed\":[\"KHR_materials_unlit\"]";
    json += ",\"scene\":0,\"scenes\":[{\"nodes\":[";
    for (std::size_t i = 0; i < doc.roots.size(); ++i)
        json += (i > 0 ? "," : "") + std::to_string(doc.roots[i]);
    json += "]}]";
    appendList(json, "nodes", doc.nodes, [&](const GltfNode& node) {
        json += "{\"name\":";
        appendJsonString(json, node.name);
        if (node.translated) {
            json += ",\"translation\":";
            appendNumbers(json, node.translation, 3);
        }
        if (node.rotated) {
            json += ",\"rotation\":";
            appendNumbers(json, node.rotation, 4);
        }
        // glTF has no index for "none", so a negative one is expressed by leaving the member out.
        if (node.mesh >= 0)
            json += ",\"mesh\":" + std::to_string(node.mesh);
        if (!node.children.empty()) {
            json += ",\"children\":[";
            for (std::size_t i = 0; i < node.children.size(); ++i)
                json += (i > 0 ? "," : "") + std::to_string(node.children[i]);
            json += ']';
        }
        // extras is JSON already, made by extrasOf, so it goes in without quoting or escaping.
        if (!node.extras.empty())
            json += ",\"extras\":" + node.extras;
        json += '}';
    });
    appendList(json, "meshes", doc.meshes, [&](const GltfMesh& mesh) {
        json += "{\"name\":";
        appendJsonString(json, mesh.name);
        json += ",\"primitives\":[";
        for (std::size_t i = 0; i < mesh.primitives.size(); ++i)
            json += (i > 0 ? "," : "") + primitiveJson(mesh.primitives[i], bin);
        json += "]}";
    });
    appendList(json, "materials", doc.materials, [&](const GltfMaterial& m) {
        json += "{\"name\":";
        appendJsonString(json, m.name);
        json += ",\"pbrMetallicRoughness\":{\"baseColorFactor\":";
        appendNumbers(json, m.baseColor, 4);
        if (m.baseTexture >= 0)
            json += ",\"baseColorTexture\":{\"index\":" + std::to_string(m.baseTexture) + "}";
        // No metal and full roughness give a matt surface without highlights from a viewer's
        // lamps.
        json += ",\"metallicFactor\":0,\"roughnessFactor\":1}";
        // The second coordinate set is present here because addFace fills it for the faces with a
        // lightmap page, except baked ones, whose materials have no occlusion texture.
        if (m.occlusionTexture >= 0)
            json += ",\"occlusionTexture\":{\"index\":" + std::to_string(m.occlusionTexture) + ",\"texCoord\":1}";
        if (m.blend)
            json += ",\"alphaMode\":\"BLEND\"";
        if (m.unlit)
            json += ",\"extensions\":{\"KHR_materials_unlit\":{}}";
        json += '}';
    });
    // Wall textures repeat with mipmaps; lightmap and baked pages stop at
    // their edges. Only the samplers some texture uses are written.
    const bool repeating = std::any_of(doc.textures.begin(), doc.textures.end(), [](const GltfTexture& t) { return !t.clamped; });
    const bool clamped = std::any_of(doc.textures.begin(), doc.textures.end(), [](const GltfTexture& t) { return t.clamped; });
    appendList(json, "textures", doc.textures, [&](const GltfTexture& t) {
        // The repeating sampler is written first when there is one, so a clamped texture uses 1
        // beside it and 0 without it. The samplers below must keep that order.
        json += "{\"sampler\":" + std::string(t.clamped && repeating ? "1" : "0") + ",\"source\":" + std::to_string(t.image) + "}";
    });
    if (!doc.textures.empty()) {
        json += ",\"samplers\":[";
        if (repeating)
            json += "{\"magFilter\":9729,\"minFilter\":9987,\"wrapS\":10497,\"wrapT\":10497}";
        if (clamped)
            json += std::string(repeating ? "," : "") + "{\"magFilter\":9729,\"minFilter\":9729,\"wrapS\":33071,\"wrapT\":33071}";
        json += ']';
    }
    appendList(json, "images", doc.images, [&](const GltfImage& image) {
        // Images get neither target nor stride, as those apply to vertex and index data.
        const std::int32_t view = bin.addView(image.png.data(), image.png.size(), 0, 0);
        json += "{\"name\":";
        appendJsonString(json, image.name);
        json += ",\"mimeType\":\"image/png\",\"bufferView\":" + std::to_string(view) + "}";
    });
    // A document without geometry and images has no buffer at all, and glbContainer then leaves
    // out the BIN chunk too.
    if (bin.viewCount > 0) {
        json += ",\"accessors\":[" + bin.accessors + "],\"bufferViews\":[" + bin.views + "]";
        // The bytes are padded to a multiple of 4 already, so this length equals that of the BIN
        // chunk.
        json += ",\"buffers\":[{\"byteLength\":" + std::to_string(bin.bytes.size()) + "}]";
    }
    json += '}';
    return glbContainer(json, bin.bytes);
}

std::string glbWorldPath(const std::string& worldPath)
{
    std::string path = x3dWorldPath(worldPath);
    // Cuts five characters without a test, so the path from x3dWorldPath must end in ".x3dv":
    // "maps/base1.x3dv" gives "maps/base1.glb".
    path.resize(path.size() - 5); // ".x3dv"
    return path + ".glb";
}

void writeGlbWorld(ConversionJob& job)
{
    job.setStage("Writing glTF file...", 1);
    const GltfDocument doc = buildGltfDocument(job);
    // A cancelled build leaves an incomplete document, so nothing is written from it.
    if (job.cancelled())
        return;
    // The whole file is made in memory first, so the error for more than 4 GB is thrown before an
    // output file is created.
    const std::vector<std::uint8_t> bytes = glbFile(doc);
    const std::string path = glbWorldPath(job.outputFileName);
    StagedFile out(path);
    const bool written = out.created() && writeAll(out.descriptor(), bytes.data(), bytes.size());
    // commit is tried only after all bytes were written. errno serves as the reason when the
    // staged file has recorded no error of its own.
    if (!written || !out.commit())
        throwSystemError(out.error() ? out.error() : errno, "Can't create file '%s'.", path.c_str());
    std::size_t entities = 0;
    // Nodes with extras are the entities, the worldspawn included; child nodes and leftover brush
    // models carry none.
    for (const GltfNode& node : doc.nodes)
        entities += node.extras.empty() ? 0 : 1;
    job.log.beginEntry(kInfo)
        .appendText("glTF file '")
        .appendText(path)
        .appendText("' successfully wrote.\nFile size ")
        .appendInt(static_cast<std::int64_t>(bytes.size()))
        .appendText(" Bytes: ")
        .appendInt(static_cast<std::int64_t>(doc.meshes.size()))
        .appendText(" meshes, ")
        .appendInt(static_cast<std::int64_t>(doc.materials.size()))
        .appendText(" materials, ")
        .appendInt(static_cast<std::int64_t>(doc.images.size()))
        .appendText(" images, ")
        .appendInt(static_cast<std::int64_t>(entities))
        .appendText(" entities.");
    job.addSteps(1);
}

} // namespace brushlight

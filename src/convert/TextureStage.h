#pragma once
// The texture stage: before any world is written, resolves the texture table
// (name and size of each texture the worlds' Shapes use) once, so that the
// VRML, X3D and glTF writers and the extraction stage only read it and no
// writer opens an archive.

#include <cstdint>
#include <vector>

namespace brushlight {

class ConversionJob;

// The texture table indexes of the facesets the run's writers write, in the
// order they first meet them: the VRML world's (the submodels the entities
// draw, in the entities' order, then the world model; the X3D world has the
// same), then with a .glb (writesGlb) the glTF world's (the world model, the entities'
// brush models in the entity list's order, then every other model). Repeats
// are kept; -1 for a name outside the table.
std::vector<std::int32_t> texturesInWritingOrder(ConversionJob& job);

// The stage (doTextures): resolves the slots of texturesInWritingOrder, so the
// log's texture warnings keep the order the writers meet the textures in.
void resolveWorldTextures(ConversionJob& job);

} // namespace brushlight

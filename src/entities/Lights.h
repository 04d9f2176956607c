#pragma once
// Switchable lights: a "light" entity of a style from 32 to 63 that other
// entities target is a SwitchedLight node that each event turns on or off
// (so the entities that fire it are kept, as the game keeps them). In an
// animated X3D world the world's LightStyleNodes routes its level to the
// MultiTextures of its style's layer; in a VRML world, which has no light of
// the map, nothing listens to it. A light nothing targets is not written.

#include "entities/EntityConverter.h"

namespace brushlight {

class VrmlWriter;

bool validateSwitchedLight(ConversionEntry& entry, EntityContext& context);
void writeSwitchedLight(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kSwitchedLightConverter{validateSwitchedLight, writeSwitchedLight};

// The PROTO declaration (through requireProto).
void writeSwitchedLightProto(VrmlWriter& writer);

} // namespace brushlight

#pragma once
// Platforms: func_plat as instances of the PROTO Plat, lifts that rise when
// the viewer steps on them (a ProximitySensor over their footprint inside the
// PROTO) and go down again after a while; a targeted platform starts at the
// top and an input sends it down. A PlatSpeaker plays the start, loop and end
// sounds of each ride.

#include "entities/EntityConverter.h"
#include "entities/MoverHelpers.h"

namespace brushlight {

// Converter of func_plat. A platform is dropped only when it has no usable submodel.
void writePlat(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kPlatConverter{validateMover, writePlat};

// The PROTO declarations (through requireProto). PlatSpeaker's ranges follow
// the writer's scale; it is not spatialized when the stereo flag is off.
void writePlatProto(VrmlWriter& writer);
void writePlatSpeakerProto(VrmlWriter& writer);

} // namespace brushlight

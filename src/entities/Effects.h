#pragma once
// Triggered visual effects: target_splash becomes a Splash, a burst of
// coloured points that fly out along a direction and fall for 1.5 seconds each
// time it is fired; target_laser becomes a Laser, a thin translucent beam from
// the laser to the point it aims at, whose colour cycles and which its
// triggers switch on and off. Both take their colours from the game palette,
// which the conversion loads only when textures are extracted.

#include "entities/EntityConverter.h"

namespace brushlight {

class VrmlWriter;

// target_splash: only sparks ("sounds" 1) that something fires, with a palette.
bool validateSplash(ConversionEntry& entry, EntityContext& context);
void writeSplash(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kSplashConverter{validateSplash, writeSplash};

// target_laser: only a laser that something fires or that is on from the
// start, with a palette, aiming at a converted target when it names one, and
// not at its own place. Its beam only aims: no route goes to its target.
bool validateLaser(ConversionEntry& entry, EntityContext& context);
void writeLaser(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kLaserConverter{validateLaser, writeLaser};

// The PROTO declarations (through requireProto); their numbers follow the
// writer's scale, and the splash sound is not spatialized with stereo off.
void writeSplashProto(VrmlWriter& writer);
void writeSplashSoundProto(VrmlWriter& writer);
void writeLaserProto(VrmlWriter& writer);

} // namespace brushlight

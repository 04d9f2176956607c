#pragma once
// Triggered visual effects: target_splash becomes a Splash, a burst of
// coloured points that fly out along a direction and fall for 1.5 seconds each
// time it is fired; target_laser becomes a Laser, a thin translucent beam from
// the laser to the point it aims at, whose colour cycles and which its
// triggers switch on and off. Both take their colours from the game palette,
// which the conversion loads only when textures are extracted.

namespace brushlight {

class ConversionJob;
class MapModel;
class VrmlWriter;
struct ConversionEntry;

// target_splash: only sparks ("sounds" 1) that something fires, with a palette.
bool convertSplash(MapModel& map, VrmlWriter* writer, ConversionEntry& entry, ConversionJob& job);
// target_laser: only a laser that something fires or that is on from the
// start, with a palette, aiming at a converted target when it names one.
bool convertLaser(MapModel& map, VrmlWriter* writer, ConversionEntry& entry, ConversionJob& job);

// The PROTO declarations (through requireProto); their numbers follow the
// writer's scale, and the splash sound is not spatialized with stereo off.
void writeSplashProto(VrmlWriter& writer);
void writeSplashSoundProto(VrmlWriter& writer);
void writeLaserProto(VrmlWriter& writer);

} // namespace brushlight

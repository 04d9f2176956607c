#pragma once
// Speakers: the map's target_speaker entities as sound sources. An untargeted
// speaker that loops from the start becomes a SimpleSpeaker, which plays while
// the viewer is near it; a speaker that other entities fire or switch becomes
// a LocalSpeaker at its place; a speaker with attenuation -1 becomes a
// WorldSpeaker, heard everywhere at full level. Each speaker written puts its
// "noise" on the job's sound list, so the sound stage copies the WAV file.

#include "entities/EntityConverter.h"

namespace brushlight {

// Converter of target_speaker. A speaker is dropped (nothing written) when it
// is untargeted and not a looping static sound with static sounds on, targeted
// with animated sounds off, without "noise", or, unless attenuation is -1,
// without a usable "origin".
bool validateSpeaker(ConversionEntry& entry, EntityContext& context);
void writeSpeaker(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kSpeakerConverter{validateSpeaker, writeSpeaker};

// The PROTO declarations (through requireProto). The ranges of SimpleSpeaker
// and LocalSpeaker follow the writer's scale, and both are not spatialized
// when the writer's stereo flag is off; WorldSpeaker is a fixed text.
void writeSimpleSpeakerProto(VrmlWriter& writer);
void writeLocalSpeakerProto(VrmlWriter& writer);
void writeWorldSpeakerProto(VrmlWriter& writer);

} // namespace brushlight

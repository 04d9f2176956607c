#pragma once
// Doors: func_door and func_door_rotating as instances of the PROTOs Door and
// DoorRotating, whose scripts open the door's geometry when the door gets an
// event, when the viewer comes near (a ProximitySensor around the door's team,
// ahead of the door) or when the viewer clicks a shootable door (a TouchSensor
// on its geometry), and close it again after its wait. A DoorSpeaker plays the
// start and end sounds of each move. Water (func_water) moves through the same
// Door PROTO and DoorSpeaker.

#include "entities/EntityConverter.h"
#include "entities/MoverHelpers.h"
#include "input/BspTypes.h"

#include <cstdint>

namespace brushlight {

class ConversionJob;

// Converter of func_door and func_door_rotating. A door is dropped only when
// it has no usable submodel.
void writeDoor(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kDoorConverter{validateMover, writeDoor};

// The PROTO declarations (through requireProto). DoorSpeaker's ranges follow
// the writer's scale; it is not spatialized when the stereo flag is off.
void writeDoorProto(VrmlWriter& writer);
void writeDoorRotatingProto(VrmlWriter& writer);
void writeDoorSpeakerProto(VrmlWriter& writer);

// A DoorSpeaker at location (a map point) routed from the mover's isActive,
// with its two sounds on the job's sound list: the door's own sounds when
// urlStart and urlEnd are null, else those.
void writeDoorSpeaker(VrmlWriter& writer, ConversionJob& job, std::int32_t moverId, const Vec3& location,
                      const char* urlStart = nullptr, const char* urlEnd = nullptr);

} // namespace brushlight

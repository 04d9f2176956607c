#pragma once
// Buttons: func_button as instances of the PROTO Button, which go in when
// pressed, send their output to the entities they target and come back after
// their wait. A button is pressed by a viewer stepping into the
// ProximitySensor in front of it, by a click (shootable buttons, through a
// TouchSensor on it) or by the entities that target it. Every button of a
// file plays one shared click sound.

#include "entities/EntityConverter.h"

#include <cstdint>

namespace brushlight {

// Converter of func_button. A button that targets nothing, or has no usable
// submodel, is dropped.
bool validateButton(ConversionEntry& entry, EntityContext& context);
void writeButton(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kButtonConverter{validateButton, writeButton};

// The PROTO declaration (through requireProto).
void writeButtonProto(VrmlWriter& writer);
// The shared click sound, its AudioClip named by id.
void writeButtonSound(VrmlWriter& writer, std::int32_t id);

} // namespace brushlight

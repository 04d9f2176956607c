/*
 * Writes a targeted light of a switchable style as a SwitchedLight node and registers it with the
 * writer's LightStyleNodes, when there is one. Validation and writing share one range check on the
 * style, so writing goes on only with a style in range.
 */
#include "entities/Lights.h"

#include "entities/EmbeddedProtos.h"
#include "entities/EntityContext.h"
#include "input/Entity.h"
#include "light/LightStyles.h"
#include "light/LightTable.h"
#include "vrml/LightStyleNodes.h"
#include "vrml/ProtoText.h"
#include "vrml/VrmlWriter.h"

namespace brushlight {

namespace {

// The light's style when it is switchable, else -1.
std::int32_t switchedStyle(const ConversionEntry& entry)
{
    std::int32_t style = 0;
    // Both ends of the range are switchable; a style that cannot be read counts as not switchable.
    if (!entry.entity->getInt("style", style) || style < kFirstSwitchedStyle || style > kLastSwitchedStyle)
        return -1;
    return style;
}

} // namespace

void writeSwitchedLightProto(VrmlWriter& writer)
{
    writeProtoText(writer, kSwitchedLightProto);
}

bool validateSwitchedLight(ConversionEntry& entry, EntityContext&)
{
    return entry.isTarget && switchedStyle(entry) >= 0;
}

void writeSwitchedLight(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer)
{
    if (!validateSwitchedLight(entry, context))
        return;
    const std::int32_t style = switchedStyle(entry);
    LightStyleNodes* const lightStyles = writer.lightStyles;
    writer.requireProto(writeSwitchedLightProto);
    writer.defName(entry.nodeId).putText("SwitchedLight {\n");
    if (entry.spawnflags & kLightStartOff)
        writer.putText("on FALSE\n");
    if (lightStyles && lightStyles->light().bakedLevel(style) <= 0.0f)
        writer.putText("baked FALSE\n");
    writer.putText("}\n");
    // Registered after the node is written, as VRML lets a ROUTE name only nodes defined earlier
    // in the file.
    if (lightStyles)
        lightStyles->addSwitch(style, entry.nodeId);
}

} // namespace brushlight

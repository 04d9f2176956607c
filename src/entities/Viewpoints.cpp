/*
 * Writes player starts as Viewpoint nodes with a position, an optional heading and a description.
 * The class and targetname choose the description, and a counter in the shared context numbers the
 * deathmatch starts in the order they are written. An entity without a usable origin yields
 * nothing and uses up no number.
 */
#include "entities/Viewpoints.h"

#include "base/MapText.h"
#include "entities/EntityContext.h"
#include "input/Entity.h"
#include "job/ConversionJob.h"
#include "vrml/VrmlNames.h"
#include "vrml/VrmlWriter.h"

#include <cstring>
#include <string>

namespace brushlight {

namespace {

// Descriptions are kept to 63 characters; a longer "From ..." text is cut.
constexpr std::size_t kDescriptionMax = 63;

} // namespace

bool validateViewpoint(ConversionEntry& entry, EntityContext&)
{
    Vec3 origin{0, 0, 0};
    return entry.entity->getOrigin(origin);
}

void writeViewpoint(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer)
{
    const Entity& entity = *entry.entity;
    Vec3 origin{0, 0, 0};
    if (!entity.getOrigin(origin))
        return;

    std::string description;
    if (std::strcmp(entity.classname, "info_player_start") != 0) {
        description = "Deathmatch " + std::to_string(context.deathmatchCount++);
    } else if (const char* targetName = entity.value("targetname")) {
        // "From " takes 5 of the 63 characters, leaving 58 for the name. The DEF name is built
        // from the whole targetname and must go out before the node it names.
        description = std::string("From ") + targetName;
        if (context.job.doCrossLevel)
            writer.putText("DEF ").putText(vrmlIdentifier(targetName)).putText(" ");
    } else {
        description = "Start";
    }
    // Cut in map characters, before each becomes its UTF-8 glyph.
    if (description.size() > kDescriptionMax)
        description.resize(kDescriptionMax);
    description = decodeMapText(description);

    writer.putText("Viewpoint {\nposition ").putPosition(origin).putText("\n");
    float angle = 0;
    // A missing or zero angle keeps the node's default heading; 90 becomes about 1.571 radians
    // around the vertical y axis.
    if (entity.getFloat("angle", angle) && angle != 0) {
        writer.putText("orientation 0 1 0 ").putNumber(degreesToRadians(angle)).putText("\n");
    }
    writer.putText("description ").putString(description).putText("\n}\n");
}

} // namespace brushlight

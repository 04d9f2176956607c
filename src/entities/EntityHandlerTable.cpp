#include "entities/EntityHandlerTable.h"

#include "entities/Doors.h"
#include "entities/Speakers.h"
#include "entities/StaticSubmodel.h"
#include "entities/Viewpoints.h"

namespace brushlight {

namespace {

// One array in table order; a converter family adds its rows at their place.
constexpr HandlerRow kRows[] = {
    // Player starts: always converted, never linked.
    {"info_player_start", convertViewpoint, kAlwaysAllowed, nullptr},
    {"info_player_deathmatch", convertViewpoint, kAlwaysAllowed, nullptr},

    // Speakers: only with sounds on; other entities can fire them.
    {"target_speaker", convertSpeaker, kNeedsSounds | kCanBeTargeted, "speaker"},

    // Brush entities that move, with animation on; they can be targeted,
    // most of them can target.
    {"func_door", convertDoor, kNeedsSubmodels | kNeedsAnimation | kCanBeTargeted | kCanTarget, "door"},
    {"func_door_rotating", convertDoor, kNeedsSubmodels | kNeedsAnimation | kCanBeTargeted | kCanTarget, "rotating door"},

    // Brush entities as plain groups of their geometry: every brush class when
    // animation is off, and the classes without an animated converter.
    {"func_plat", convertStaticSubmodel, kNeedsSubmodels, nullptr},
    {"func_button", convertStaticSubmodel, kNeedsSubmodels, nullptr},
    {"func_door", convertStaticSubmodel, kNeedsSubmodels, nullptr},
    {"func_door_secret", convertStaticSubmodel, kNeedsSubmodels, nullptr},
    {"func_door_rotating", convertStaticSubmodel, kNeedsSubmodels, nullptr},
    {"func_rotating", convertStaticSubmodel, kNeedsSubmodels, nullptr},
    {"func_train", convertStaticSubmodel, kNeedsSubmodels, nullptr},
    {"func_water", convertStaticSubmodel, kNeedsSubmodels, nullptr},
    {"func_conveyor", convertStaticSubmodel, kNeedsSubmodels, nullptr},
    {"func_wall", convertStaticSubmodel, kNeedsSubmodels, nullptr},
    {"func_object", convertStaticSubmodel, kNeedsSubmodels, nullptr},
    {"func_explosive", convertStaticSubmodel, kNeedsSubmodels, nullptr},
    {"func_killbox", convertStaticSubmodel, kNeedsSubmodels, nullptr},
};

} // namespace

std::span<const HandlerRow> entityHandlerTable()
{
    return kRows;
}

} // namespace brushlight

#include "entities/EntityHandlerTable.h"

#include "entities/Doors.h"
#include "entities/Effects.h"
#include "entities/LogicEntities.h"
#include "entities/Speakers.h"
#include "entities/StaticSubmodel.h"
#include "entities/Viewpoints.h"

namespace brushlight {

namespace {

// One array in table order; a converter family adds its rows at their place.
constexpr HandlerRow kRows[] = {
    // Player starts: always converted, never linked.
    {"info_player_start", kViewpointConverter, kAlwaysAllowed, nullptr},
    {"info_player_deathmatch", kViewpointConverter, kAlwaysAllowed, nullptr},

    // Level changes and help messages: fired by other entities, never firing.
    {"target_changelevel", kLevelChangeConverter, kNeedsAnimation | kCanBeTargeted, nullptr},
    {"target_help", kHelpConverter, kNeedsAnimation | kCanBeTargeted, nullptr},

    // Speakers: only with sounds on; other entities can fire them.
    {"target_speaker", kSpeakerConverter, kNeedsSounds | kCanBeTargeted, "speaker"},

    // Effects: sparks and laser beams, fired by other entities.
    {"target_splash", kSplashConverter, kNeedsAnimation | kNeedsEffects | kCanBeTargeted, "spark"},
    {"target_laser", kLaserConverter, kNeedsAnimation | kNeedsEffects | kCanBeTargeted | kCanTarget, "laser beam"},

    // Logic: entities that pass events between the others.
    {"func_timer", kTimerConverter, kNeedsAnimation | kCanBeTargeted | kCanTarget, "timer"},
    {"trigger_multiple", kTriggerConverter, kNeedsAnimation | kCanBeTargeted | kCanTarget, "trigger"},
    {"trigger_once", kTriggerConverter, kNeedsAnimation | kCanBeTargeted | kCanTarget, "one-time trigger"},
    {"trigger_counter", kCounterConverter, kNeedsAnimation | kCanBeTargeted | kCanTarget, "counter"},
    {"trigger_relay", kRelayConverter, kNeedsAnimation | kCanBeTargeted | kCanTarget, "relay trigger"},
    {"target_secret", kRelayConverter, kNeedsAnimation | kCanBeTargeted | kCanTarget, "secret"},
    {"target_explosion", kRelayConverter, kNeedsAnimation | kCanBeTargeted | kCanTarget, "relay trigger"},
    {"trigger_key", kRelayConverter, kNeedsAnimation | kCanBeTargeted | kCanTarget, "key trigger"},

    // Brush entities that move, with animation on; they can be targeted,
    // most of them can target.
    {"func_door", kDoorConverter, kNeedsSubmodels | kNeedsAnimation | kCanBeTargeted | kCanTarget, "door"},
    {"func_door_rotating", kDoorConverter, kNeedsSubmodels | kNeedsAnimation | kCanBeTargeted | kCanTarget, "rotating door"},

    // Brush entities as plain groups of their geometry: every brush class when
    // animation is off, and the classes without an animated converter.
    {"func_plat", kStaticSubmodelConverter, kNeedsSubmodels, nullptr},
    {"func_button", kStaticSubmodelConverter, kNeedsSubmodels, nullptr},
    {"func_door", kStaticSubmodelConverter, kNeedsSubmodels, nullptr},
    {"func_door_secret", kStaticSubmodelConverter, kNeedsSubmodels, nullptr},
    {"func_door_rotating", kStaticSubmodelConverter, kNeedsSubmodels, nullptr},
    {"func_rotating", kStaticSubmodelConverter, kNeedsSubmodels, nullptr},
    {"func_train", kStaticSubmodelConverter, kNeedsSubmodels, nullptr},
    {"func_water", kStaticSubmodelConverter, kNeedsSubmodels, nullptr},
    {"func_conveyor", kStaticSubmodelConverter, kNeedsSubmodels, nullptr},
    {"func_wall", kStaticSubmodelConverter, kNeedsSubmodels, nullptr},
    {"func_object", kStaticSubmodelConverter, kNeedsSubmodels, nullptr},
    {"func_explosive", kStaticSubmodelConverter, kNeedsSubmodels, nullptr},
    {"func_killbox", kStaticSubmodelConverter, kNeedsSubmodels, nullptr},
};

} // namespace

std::span<const HandlerRow> entityHandlerTable()
{
    return kRows;
}

} // namespace brushlight

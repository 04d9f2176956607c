#include "entities/EntityHandlerTable.h"

#include "entities/Buttons.h"
#include "entities/Doors.h"
#include "entities/Effects.h"
#include "entities/Explosives.h"
#include "entities/Lights.h"
#include "entities/LogicEntities.h"
#include "entities/Platforms.h"
#include "entities/Rotating.h"
#include "entities/Speakers.h"
#include "entities/StaticSubmodel.h"
#include "entities/Trains.h"
#include "entities/Viewpoints.h"
#include "entities/Walls.h"
#include "entities/Water.h"

namespace brushlight {

namespace {

// A brush entity that moves: its own geometry, animation on, targetable.
constexpr std::uint32_t kMover = kNeedsSubmodels | kNeedsAnimation | kCanBeTargeted;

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

    // Switchable lights: their style's layer in an animated X3D world, when fired.
    {"light", kSwitchedLightConverter, kNeedsAnimation | kCanBeTargeted, "switched light"},

    // Logic: entities that pass events between the others.
    {"func_timer", kTimerConverter, kNeedsAnimation | kCanBeTargeted | kCanTarget, "timer"},
    {"trigger_multiple", kTriggerConverter, kNeedsAnimation | kCanBeTargeted | kCanTarget, "trigger"},
    {"trigger_once", kTriggerConverter, kNeedsAnimation | kCanBeTargeted | kCanTarget, "one-time trigger"},
    {"trigger_counter", kCounterConverter, kNeedsAnimation | kCanBeTargeted | kCanTarget, "counter"},
    {"trigger_relay", kRelayConverter, kNeedsAnimation | kCanBeTargeted | kCanTarget, "relay trigger"},
    {"target_secret", kRelayConverter, kNeedsAnimation | kCanBeTargeted | kCanTarget, "secret"},
    {"target_explosion", kRelayConverter, kNeedsAnimation | kCanBeTargeted | kCanTarget, "relay trigger"},
    {"trigger_key", kRelayConverter, kNeedsAnimation | kCanBeTargeted | kCanTarget, "key trigger"},

    // Path points: they write nothing, but a train's path runs through their
    // targets; they never get a node id, so no route names them.
    {"path_corner", kPathPointConverter, kNeedsAnimation | kCanBeTargeted | kCanTarget | kNoNodeId, nullptr},
    {"info_null", kPathPointConverter, kNeedsAnimation | kCanBeTargeted | kNoNodeId, nullptr},
    {"info_notnull", kPathPointConverter, kNeedsAnimation | kCanBeTargeted | kNoNodeId, nullptr},

    // Brush entities that move, with animation on; all can be targeted.
    {"func_explosive", kExplosiveConverter, kMover | kCanTarget, "explosive"},
    {"func_door", kDoorConverter, kMover | kCanTarget, "door"},
    {"func_door_rotating", kDoorConverter, kMover | kCanTarget, "rotating door"},
    {"func_water", kWaterConverter, kMover | kCanTarget, "water"},
    {"func_button", kButtonConverter, kMover | kCanTarget, "button"},
    {"func_train", kTrainConverter, kMover | kCanTarget, "train"},
    {"func_plat", kPlatConverter, kMover, "platform"},
    {"func_rotating", kRotatingConverter, kMover, "rotating"},
    {"func_wall", kWallConverter, kMover, "wall"},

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

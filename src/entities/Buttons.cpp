/*
 * Writes func_button entities as Button nodes, wired by routes to and from the entry's node id. A
 * button gets at most one press sensor of its own: a click sensor if it has health, otherwise a
 * proximity box if no entity targets it. The click sound is written with the first button that
 * needs it and shared through the id kept in the context; later buttons only add a route to it.
 */
#include "entities/Buttons.h"

#include "entities/EmbeddedProtos.h"
#include "entities/EntityContext.h"
#include "entities/EntityDriver.h"
#include "entities/MoverHelpers.h"
#include "extract/SoundList.h"
#include "input/Entity.h"
#include "job/ConversionJob.h"
#include "vrml/ProtoText.h"
#include "vrml/VrmlWriter.h"

#include <cmath>

namespace brushlight {

namespace {

constexpr const char* kClick = "switches/butn2.wav";

} // namespace

void writeButtonProto(VrmlWriter& writer)
{
    writeProtoText(writer, kButtonProto);
}

void writeButtonSound(VrmlWriter& writer, std::int32_t id)
{
    // Heard everywhere at one level, never spatialized.
    writer.putText("Sound {\n"
                   "priority .8\n"
                   "maxBack 10000\n"
                   "maxFront 10000\n"
                   "minBack 10000\n"
                   "minFront 10000\n"
                   "intensity .8\n"
                   "spatialize FALSE\n"
                   "source ");
    writer.defName(id).putText("AudioClip {\nurl ").putString(kClick).putText("\n}\n}\n");
}

bool validateButton(ConversionEntry& entry, EntityContext& context)
{
    return hasUsableSubmodel(context.map, entry) && entry.targets && entry.targets[0];
}

void writeButton(ConversionEntry& entry, EntityContext& context, VrmlWriter& w)
{
    if (!validateButton(entry, context))
        return;
    const MapModel& map = context.map;
    ConversionJob& job = context.job;
    const Entity& entity = *entry.entity;
    w.requireProto(writeButtonProto);

    std::int32_t touchId = 0;
    if (entity.value("health")) {
        // The id is taken and routed here, but the TouchSensor itself is written later among the
        // button's children, where a click on their geometry reaches it.
        touchId = w.newNodeId();
        w.addRoute(touchId, entry.nodeId, "touchTime", "input");
    } else if (!entry.isTarget) {
        // The box in front of the button, stretched against the direction in
        // which it goes in: 5 units across, and 25 up for a button that moves
        // sideways or 55 against the way of one that moves up or down.
        MoverBox box = teamBounds(map, entry);
        const float margin = 0.5f / w.scale;
        const Vec3 d = entity.angleDirection();
        // For a button going in along +x, p is (5, 0, -25): the centre moves by -2.5 in x and
        // +12.5 in z, and the size grows by 5 and 25 there, besides the margin on each axis. Going
        // in along -z, p is (0, 0, -55), so the box reaches 55 units further up.
        const Vec3 p{5 * d[0], 5 * d[1], d[2] != 0 ? 55 * d[2] : -25.0f};
        for (int i = 0; i < 3; ++i) {
            box.center[i] -= 0.5f * p[i];
            box.size[i] += std::fabs(p[i]) + margin;
        }
        const std::int32_t sensorId = w.newNodeId();
        w.defName(sensorId).putText("ProximitySensor {\ncenter ").putPosition(box.center);
        w.putText("\nsize ").putSize(box.size).putText("\n}\n");
        w.addRoute(sensorId, entry.nodeId, "enterTime", "input");
    }

    beginSubmodelInstance(w, entry.nodeId, "Button", entry.submodel);
    float wait = 0.0f;
    if (entity.getFloat("wait", wait))
        w.putText("wait ").putNumber(wait).putText("\n");
    const MoveRange range = moveRange(map, entry, 40.0f, 4.0f);
    w.putText("range [").putVector(range.rest).putText(", ").putVector(range.moved).putText("]\nchildren [\n");
    if (touchId != 0)
        w.defName(touchId).putText("TouchSensor {\n}\n");
    endSubmodelInstance(w, job, entry.submodel);

    // A missing sounds key counts as audible; the value 1 keeps the button silent.
    std::int32_t sounds = 0;
    if (job.doSounds && job.doModelSnds && (!entity.getInt("sounds", sounds) || sounds != 1)) {
        if (context.buttonSoundId == 0) {
            context.buttonSoundId = w.newNodeId();
            writeButtonSound(w, context.buttonSoundId);
        }
        w.addRoute(entry.nodeId, context.buttonSoundId, "output", "startTime");
        addSound(job, kClick);
    }
}

} // namespace brushlight

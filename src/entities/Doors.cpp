#include "entities/Doors.h"

#include "entities/EmbeddedProtos.h"
#include "entities/EntityContext.h"
#include "entities/EntityDriver.h"
#include "entities/MoverHelpers.h"
#include "extract/SoundList.h"
#include "input/Entity.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "vrml/ProtoText.h"
#include "vrml/VrmlWriter.h"

#include <cmath>
#include <cstring>

namespace brushlight {

namespace {

// spawnflags bits of a door.
constexpr std::int32_t kStartOpen = 1;
constexpr std::int32_t kReverse = 2;
constexpr std::int32_t kToggle = 32;
constexpr std::int32_t kAboutX = 64;
constexpr std::int32_t kAboutY = 128;

// How much wider than the door's team the box is that opens it on approach
// (map units, besides half a VRML unit).
constexpr float kApproach = 120.0f;

constexpr const char* kDoorStart = "doors/dr1_strt.wav";
constexpr const char* kDoorEnd = "doors/dr1_end.wav";

// Walks the team chain from its master (or the entry alone).
template <typename Visit>
void forEachTeamMember(ConversionEntry& entry, Visit visit)
{
    for (ConversionEntry* member = entry.teamMaster ? entry.teamMaster : &entry; member; member = member->teamNext)
        visit(*member);
}

} // namespace

void writeDoorProto(VrmlWriter& writer)
{
    writeProtoText(writer, kDoorProto, {{"SLIDING", true}, {"ROTATING", false}});
}

void writeDoorRotatingProto(VrmlWriter& writer)
{
    writeProtoText(writer, kDoorProto, {{"SLIDING", false}, {"ROTATING", true}});
}

void writeDoorSpeakerProto(VrmlWriter& writer)
{
    writeMoverSpeakerProto(writer, kDoorSpeakerProto, 400.0f, 100.0f);
}

void writeDoorSpeaker(VrmlWriter& writer, ConversionJob& job, std::int32_t moverId, const Vec3& location,
                      const char* urlStart, const char* urlEnd)
{
    writer.requireProto(writeDoorSpeakerProto);
    const std::int32_t speakerId = writer.newNodeId();
    writer.defName(speakerId).putText("DoorSpeaker {\nlocation ").putPosition(location).putText("\n");
    if (urlStart && urlEnd)
        writer.putText("urlStart ").putString(urlStart).putText("\nurlEnd ").putString(urlEnd).putText("\n");
    writer.putText("}\n");
    writer.addRoute(moverId, speakerId, "isActive", "activate");
    addSound(job, urlStart ? urlStart : kDoorStart);
    addSound(job, urlEnd ? urlEnd : kDoorEnd);
}

void writeDoor(ConversionEntry& entry, EntityContext& context, VrmlWriter& w)
{
    if (!validateMover(entry, context))
        return;
    MapModel& map = context.map;
    ConversionJob& job = context.job;
    const Entity& entity = *entry.entity;
    const bool rotating = std::strcmp(entity.classname, "func_door_rotating") == 0;
    w.requireProto(rotating ? writeDoorRotatingProto : writeDoorProto);

    // A rotating door's geometry is stored around its origin point; the boxes
    // of its sensor and speaker are moved there with it.
    Vec3 origin{0, 0, 0};
    const bool placed = rotating && entity.getOrigin(origin);

    // A shootable door opens when clicked: the click reaches its whole team.
    // The team master gives every member its id before any of them is
    // written, so that a follower's click routes name defined nodes.
    std::int32_t touchId = 0;
    if (!entry.isTeamFollower && entry.teamMaster) {
        bool shootable = false;
        forEachTeamMember(entry, [&](ConversionEntry& m) { shootable = shootable || m.entity->value("health"); });
        if (shootable)
            forEachTeamMember(entry, [&](ConversionEntry& m) { ensureNodeId(w, m); });
    }
    if (entity.value("health")) {
        touchId = w.newNodeId();
        forEachTeamMember(entry, [&](ConversionEntry& m) { w.addRoute(touchId, ensureNodeId(w, m), "touchTime", "input"); });
    }

    MoverBox box{};
    if (!entry.isTeamFollower) {
        box = teamBounds(map, entry);
        if (placed)
            for (int i = 0; i < 3; ++i)
                box.center[i] += origin[i];
        std::int32_t sensorId = 0;
        if (touchId == 0 && (!entry.isTarget || entry.hasMessage)) {
            Vec3 size = box.size;
            const float grow = kApproach + 0.5f / w.scale;
            size[0] += grow;
            size[1] += grow;
            sensorId = w.newNodeId();
            w.defName(sensorId).putText("ProximitySensor {\ncenter ").putPosition(box.center);
            w.putText("\nsize ").putSize(size).putText("\n}\n");
        }
        if (entry.isTarget) {
            // Coming near shows the door's message until it first opens.
            w.addRoute(sensorId, entry.messageId, "enterTime", "input");
            w.addRoute(entry.nodeId, sensorId, "deact", "enabled");
        } else {
            // Coming near opens the whole team; leaving lets it close.
            for (ConversionEntry* m = &entry; m; m = m->teamNext)
                w.addRoute(sensorId, ensureNodeId(w, *m), "isActive", "lock");
        }
    }
    // The door shows its message through its sensor, not through its output.
    entry.messageId = 0;

    beginSubmodelInstance(w, entry.nodeId, rotating ? "DoorRotating" : "Door", entry.submodel);
    float wait = 0.0f;
    if (entity.getFloat("wait", wait))
        w.putText("wait ").putNumber(wait).putText("\n");
    if (entry.spawnflags & kToggle)
        w.putText("toggle TRUE\n");
    if (!rotating) {
        MoveRange range = moveRange(map, entry, 100.0f, 8.0f);
        if (entry.spawnflags & kStartOpen)
            std::swap(range.rest, range.moved);
        w.putText("cycle ").putNumber(cycleTime(range.cycle)).putText("\nrange [").putVector(range.rest);
        w.putText(", ").putVector(range.moved).putText("]\n");
    } else {
        const float speed = moverSpeed(entry, 100.0f);
        float distance = 90.0f;
        entity.getFloat("distance", distance);
        if (placed)
            offsetCentre(w, origin);
        const Vec3 axis = rotationAxis(w, entry.spawnflags & kReverse, entry.spawnflags & kAboutX,
                                       entry.spawnflags & kAboutY);
        double open = degreesToRadians(distance);
        double closed = 0.0;
        if (entry.spawnflags & kStartOpen)
            std::swap(open, closed);
        const BspModel& model = map.models[entry.submodel];
        w.putText("cycle ").putNumber(cycleTime(std::fabs(distance) / speed));
        w.putText("\ncenter ").putPosition(Vec3{model.origin[0], model.origin[1], model.origin[2]});
        w.putText("\nrange [").putVector(axis).putChar(' ').putNumber(closed).putText(", ");
        w.putVector(axis).putChar(' ').putNumber(open).putText("]\n");
    }
    w.putText("children [\n");
    if (touchId != 0)
        w.defName(touchId).putText("TouchSensor {\n}\n");
    endSubmodelInstance(w, job, entry.submodel);
    restoreCentre(w);

    if (job.doSounds && job.doModelSnds && !entry.isTeamFollower) {
        std::int32_t sounds = 0;
        if (!entity.getInt("sounds", sounds) || sounds != 1)
            writeDoorSpeaker(w, job, entry.nodeId, box.center);
    }
}

} // namespace brushlight

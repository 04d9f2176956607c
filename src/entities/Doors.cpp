#include "entities/Doors.h"

#include "entities/EntityDriver.h"
#include "entities/MoverHelpers.h"
#include "extract/SoundList.h"
#include "input/Entity.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"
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

// The Door and DoorRotating PROTOs. inTop is true while the door is open, at
// or moving to range[1]. A viewer near the door locks it open; a closing door
// that ends its move with the viewer near opens again. A pending close is put
// off by a start far in the future, not cancelled with a start of 0 (which a
// browser takes as "now" and starts the move at once).
void writeDoorProtoText(VrmlWriter& writer, bool rotating)
{
    writer.putText(rotating ? "PROTO DoorRotating [\n" : "PROTO Door [\n");
    writer.putText("field SFTime wait 3\n"
                   "field SFBool toggle FALSE\n"
                   "field SFTime cycle 1\n");
    writer.putText(rotating ? "field SFVec3f center 0 0 0\n"
                              "field MFRotation range []\n"
                            : "field MFVec3f range []\n");
    writer.putText("field MFNode children []\n"
                   "eventIn SFTime input\n"
                   "eventIn SFBool lock\n"
                   "eventOut SFTime output\n"
                   "eventOut SFBool isActive\n"
                   "eventOut SFBool deact\n"
                   "]{\n"
                   "Group {\n"
                   "children [\n"
                   "DEF TR Transform {\n");
    if (rotating)
        writer.putText("center IS center\n");
    writer.putText("children IS children\n"
                   "}\n"
                   "DEF TM TimeSensor {\n"
                   "enabled FALSE\n"
                   "cycleInterval IS cycle\n"
                   "isActive IS isActive\n"
                   "}\n");
    writer.putText(rotating ? "DEF PI OrientationInterpolator {\n" : "DEF PI PositionInterpolator {\n");
    writer.putText("key [0, 1]\n"
                   "keyValue IS range\n"
                   "}\n"
                   "DEF SC Script {\n"
                   "directOutput TRUE\n"
                   "field SFTime wait IS wait\n"
                   "field SFBool toggle IS toggle\n"
                   "field SFBool locked FALSE\n"
                   "field SFBool inTop FALSE\n"
                   "field SFNode timer USE TM\n"
                   "eventIn SFTime input IS input\n"
                   "eventIn SFBool lock IS lock\n"
                   "eventIn SFBool hit\n"
                   "eventIn SFFloat set_fraction\n"
                   "eventOut SFTime output IS output\n"
                   "eventOut SFFloat fraction_changed\n"
                   "eventOut SFBool deact IS deact\n"
                   "url \"javascript:\n"
                   "function initialize () {\n"
                   "fraction_changed = 0;\n"
                   "}\n"
                   "function input (val) {\n"
                   "if (!timer.enabled && (!inTop || toggle)) {\n"
                   "output = val;\n"
                   "deact = false;\n"
                   "timer.startTime = val;\n"
                   "timer.enabled = true;\n"
                   "}\n"
                   "}\n"
                   "function hit (val, ts) {\n"
                   "if (val)\n"
                   "\tinTop = !inTop;\n"
                   "else if (!inTop || wait < 0 || toggle) {\n"
                   "timer.enabled = false;\n"
                   "set_fraction(1);\n"
                   "if (locked && !inTop)\n"
                   "\tinput(ts);\n"
                   "}\n"
                   "else if (!locked)\n"
                   "\ttimer.startTime = ts + wait;\n"
                   "}\n"
                   "function lock (val, ts) {\n"
                   "locked = val;\n"
                   "if (timer.enabled && !timer.isActive)\n"
                   "\ttimer.startTime = val ? ts + 1e6 : ts + wait;\n"
                   "else if (val)\n"
                   "\tinput(ts);\n"
                   "}\n"
                   "function set_fraction (val) {\n"
                   "fraction_changed = inTop ? val : 1-val;\n"
                   "}\"\n"
                   "}\n"
                   "]\n"
                   "}\n"
                   "ROUTE TM.isActive TO SC.hit\n"
                   "ROUTE TM.fraction_changed TO SC.set_fraction\n"
                   "ROUTE SC.fraction_changed TO PI.set_fraction\n");
    writer.putText(rotating ? "ROUTE PI.value_changed TO TR.set_rotation\n" : "ROUTE PI.value_changed TO TR.set_translation\n");
    writer.putText("}\n");
}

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
    writeDoorProtoText(writer, false);
}

void writeDoorRotatingProto(VrmlWriter& writer)
{
    writeDoorProtoText(writer, true);
}

void writeDoorSpeakerProto(VrmlWriter& writer)
{
    writer.putText("PROTO DoorSpeaker [\n"
                   "field SFVec3f location 0 0 0\n"
                   "field MFString urlStart \"doors/dr1_strt.wav\"\n"
                   "field MFString urlEnd \"doors/dr1_end.wav\"\n"
                   "eventIn SFBool activate\n"
                   "]{\n"
                   "Group {\n"
                   "children [\n");
    writeMoverSound(writer, 400.0f, 100.0f);
    writer.putText("DEF SC Script {\n"
                   "directOutput TRUE\n"
                   "field SFNode acStart AudioClip {\n"
                   "url IS urlStart\n"
                   "}\n"
                   "field SFNode acEnd AudioClip {\n"
                   "url IS urlEnd\n"
                   "}\n"
                   "eventIn SFBool activate IS activate\n"
                   "eventOut SFNode source\n"
                   "url \"javascript:\n"
                   "function activate (val, ts) {\n"
                   "source = val ? acStart : acEnd;\n"
                   "source.startTime = ts;\n"
                   "}\"\n"
                   "}\n"
                   "]\n"
                   "}\n"
                   "ROUTE SC.source TO SND.set_source\n"
                   "}\n");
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

bool convertDoor(MapModel& map, VrmlWriter* writer, ConversionEntry& entry, ConversionJob& job)
{
    if (!hasUsableSubmodel(map, entry))
        return false;
    if (!writer)
        return true;
    VrmlWriter& w = *writer;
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
        Vec3 axis{0, 0, 0};
        const float unit = (entry.spawnflags & kReverse) ? -1.0f / w.scale : 1.0f / w.scale;
        axis[(entry.spawnflags & kAboutX) ? 0 : (entry.spawnflags & kAboutY) ? 1 : 2] = unit;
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
    return true;
}

} // namespace brushlight

/*
 * Gives the converters of moving brushes their shared arithmetic and output steps. One group works
 * out bounds, speeds and travel from the submodels of an entry and its team; another turns a chain
 * of path corners into position interpolators. The rest opens and closes submodel instances and
 * shifts the writer's centre for a while. Submodel numbers are checked with hasUsableSubmodel
 * before a model is looked up, and the centre shift lives in the writer until restoreCentre takes
 * it back.
 */
#include "entities/MoverHelpers.h"

#include "entities/EntityContext.h"
#include "entities/EntityDriver.h"
#include "model/MapModel.h"
#include "vrml/GeometryWriter.h"
#include "vrml/ProtoText.h"
#include "vrml/VrmlWriter.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace brushlight {

namespace {

// Does no range check: call it only after hasUsableSubmodel has accepted the entry.
const BspModel& submodelOf(const MapModel& map, const ConversionEntry& entry)
{
    return map.models[entry.submodel];
}

// The corner a path goes on to: the first entry of its targets list.
const ConversionEntry* successor(const ConversionEntry* corner)
{
    return corner->targets ? corner->targets[0] : nullptr;
}

float cornerWait(const ConversionEntry& corner)
{
    float wait = 0.0f;
    corner.entity->getFloat("wait", wait);
    return wait;
}

} // namespace

bool validateMover(ConversionEntry& entry, EntityContext& context)
{
    return hasUsableSubmodel(context.map, entry);
}

// An id of 0 means none yet. Later calls return the id given first, so it is harmless to call this
// before each use.
std::int32_t ensureNodeId(VrmlWriter& writer, ConversionEntry& entry)
{
    if (entry.nodeId == 0)
        entry.nodeId = writer.newNodeId();
    return entry.nodeId;
}

// Walks from the given entry along teamNext, so members before it are left out; pass the head of
// the team for the whole box. Spans of 0 to 64 and 32 to 128 on one axis give centre 64 and size
// 128. Without a usable submodel the box is all zeros.
MoverBox teamBounds(const MapModel& map, const ConversionEntry& entry)
{
    Vec3 lo{0, 0, 0};
    Vec3 hi{0, 0, 0};
    bool any = false;
    for (const ConversionEntry* member = &entry; member; member = member->teamNext) {
        if (!hasUsableSubmodel(map, *member))
            continue;
        const BspModel& model = submodelOf(map, *member);
        for (int i = 0; i < 3; ++i) {
            lo[i] = any ? std::min(lo[i], model.mins[i]) : model.mins[i];
            hi[i] = any ? std::max(hi[i], model.maxs[i]) : model.maxs[i];
        }
        any = true;
    }
    MoverBox box;
    for (int i = 0; i < 3; ++i) {
        box.center[i] = (lo[i] + hi[i]) * 0.5f;
        box.size[i] = hi[i] - lo[i];
    }
    return box;
}

float moverSpeed(const ConversionEntry& entry, float fallback)
{
    float speed = 0.0f;
    // Zero, negative, infinite and not-a-number speeds all give the fallback, which is itself
    // returned unchecked and is later used as a divisor.
    if (entry.entity->getFloat("speed", speed) && speed > 0.0f && std::isfinite(speed))
        return speed;
    return fallback;
}

double cycleTime(double seconds)
{
    // The floor of a millisecond keeps a cycle from being zero or negative.
    return seconds > 0.001 ? seconds : 0.001;
}

// Finds where this entry rests and moves to, and one time for its whole team. A brush 64 units
// long along its direction with a lip of 8 travels 56 units, which takes 0.56 seconds at speed
// 100.
MoveRange moveRange(const MapModel& map, const ConversionEntry& entry, float defaultSpeed, float defaultLip)
{
    const float speed = moverSpeed(entry, defaultSpeed);
    MoveRange range{};
    if (hasUsableSubmodel(map, entry)) {
        const BspModel& own = submodelOf(map, entry);
        range.rest = range.moved = Vec3{own.origin[0], own.origin[1], own.origin[2]};
    }
    // Without any usable member this start value remains, and the cycle becomes extremely long.
    float shortest = 1e10f;
    for (const ConversionEntry* member = entry.teamMaster ? entry.teamMaster : &entry; member;
         member = member->teamNext) {
        if (!hasUsableSubmodel(map, *member))
            continue;
        const BspModel& model = submodelOf(map, *member);
        const Vec3 d = member->entity->angleDirection();
        float lip = defaultLip;
        member->entity->getFloat("lip", lip);
        float distance = -lip;
        for (int i = 0; i < 3; ++i)
            distance += std::fabs(d[i]) * (model.maxs[i] - model.mins[i]);
        // A lip larger than the brush makes the distance negative, so the brush moves against its
        // direction; only the time uses the absolute value.
        shortest = std::min(shortest, std::fabs(distance));
        if (member == &entry)
            for (int i = 0; i < 3; ++i)
                range.moved[i] += d[i] * distance;
    }
    // The team's shortest travel sets the time, so members with a longer way move faster and
    // arrive together, as long as they share a speed.
    range.cycle = shortest / speed;
    return range;
}

Vec3 rotationAxis(const VrmlWriter& writer, bool reverse, bool aboutX, bool aboutY)
{
    Vec3 axis{0, 0, 0};
    // X wins over Y, and neither means Z. The length is 1 / scale, so multiplying by the writer's
    // scale gives a unit axis.
    axis[aboutX ? 0 : aboutY ? 1 : 2] = reverse ? -1.0f / writer.scale : 1.0f / writer.scale;
    return axis;
}

// Writes one interpolator per stretch of path and adds its duration to cycles and whether the
// train halts after it to breaks. Returns the index of the stretch where the repeating part
// starts, or 0. For corners A, B, C and back to B, it writes A-B, then B-C-B, and returns 1.
std::int32_t writeTrainPath(VrmlWriter& writer, const ConversionEntry& firstCorner, const Vec3& base, float speed,
                            std::vector<float>& cycles, std::vector<bool>& breaks)
{
    // The loop entry: the first corner that the walk reaches a second time.
    const ConversionEntry* loopEntry = nullptr;
    {
        std::unordered_set<const ConversionEntry*> seen{&firstCorner};
        for (const ConversionEntry* q = successor(&firstCorner); q; q = successor(q)) {
            if (!seen.insert(q).second) {
                loopEntry = q;
                break;
            }
        }
    }

    std::vector<Vec3> points;
    std::vector<double> times;
    Vec3 last{0, 0, 0}; // where a corner without a usable origin stands
    const auto append = [&](const ConversionEntry& corner) {
        Vec3 origin;
        if (corner.entity->getOrigin(origin))
            last = Vec3{origin[0] - base[0], origin[1] - base[1], origin[2] - base[2]};
        points.push_back(last);
        // A time of 0 marks a leg whose duration writeSegment works out from its length.
        times.push_back(0.0);
    };
    const auto writeSegment = [&](bool stops) {
        const std::size_t n = points.size();
        for (std::size_t i = 1; i < n; ++i) {
            if (times[i] == 0.0) {
                double squares = 0.0;
                for (int k = 0; k < 3; ++k)
                    squares += double(points[i][k] - points[i - 1][k]) * (points[i][k] - points[i - 1][k]);
                times[i] = std::sqrt(squares) / speed;
            }
            // Turns durations into running sums. A leg of 100 units at speed 100 and a pause of 2
            // seconds give 0, 1, 3, hence keys 0, 1/3 and 1.
            times[i] += times[i - 1];
        }
        const double total = times[n - 1];
        cycles.push_back(float(cycleTime(total)));
        breaks.push_back(stops);
        writer.putText("PositionInterpolator {\nkey [");
        for (std::size_t i = 0; i < n; ++i) {
            // A segment that takes no time at all spreads its keys evenly.
            const double key = total > 0.0 ? times[i] / total : double(i) / double(n > 1 ? n - 1 : 1);
            writer.putNumber(key).putText(i + 1 < n ? ", " : "]\n");
        }
        writer.putText("keyValue [");
        for (std::size_t i = 0; i < n; ++i)
            writer.putVector(points[i]).putText(i + 1 < n ? ", " : "]\n");
        writer.putText("}\n");
        points.clear();
        times.clear();
    };

    std::int32_t loopIndex = 0;
    const ConversionEntry* cur = &firstCorner;
    for (;;) {
        append(*cur);
        // A stretch's first corner skips the tests below. Its pause was already written at the end
        // of the stretch before, and a corner with a negative wait would otherwise end stretch
        // after stretch without moving on.
        if (points.size() == 1 && successor(cur)) {
            cur = successor(cur);
            continue;
        }
        const float wait = cornerWait(*cur);
        if (wait > 0.0f && points.size() > 1) {
            // A pause is the same point again, reached after the wait.
            points.push_back(points.back());
            times.push_back(wait);
        }
        const ConversionEntry* next = successor(cur);
        if (next && cur != loopEntry && wait >= 0.0f) {
            cur = next;
            continue;
        }
        writeSegment(!next || wait < 0.0f);
        if (!next)
            break;
        // The first arrival at the loop entry notes where the loop begins; the second closes it.
        // When the path starts on the loop entry, a single round is enough.
        if (cur == loopEntry) {
            if (cur == &firstCorner || loopIndex != 0)
                break;
            loopIndex = std::int32_t(cycles.size());
        }
    }
    return loopIndex;
}

bool hasUsableSubmodel(const MapModel& map, const ConversionEntry& entry)
{
    return entry.submodel > 0 && entry.submodel < map.models.count();
}

void writeMoverSpeakerProto(VrmlWriter& writer, std::string_view text, float largest, float full)
{
    writeProtoText(writer, text,
                   {{"MAX", largest * writer.scale}, {"MIN", full * writer.scale},
                    {"MONO", !writer.stereo}});
}

void offsetCentre(VrmlWriter& writer, const Vec3& offset)
{
    if (!writer.originShifted) {
        // The centre is saved on the first shift only, so several shifts add up and one
        // restoreCentre undoes them all.
        writer.originShifted = true;
        writer.savedCentre = writer.centre;
    }
    for (int i = 0; i < 3; ++i)
        writer.centre[i] -= offset[i];
}

void restoreCentre(VrmlWriter& writer)
{
    if (writer.originShifted) {
        writer.originShifted = false;
        writer.centre = writer.savedCentre;
    }
}

VrmlWriter& beginSubmodelInstance(VrmlWriter& writer, std::int32_t nodeId, const char* nodeName,
                                  std::int32_t submodel)
{
    // Leaves the node open so the caller can add fields; the caller must also open children before
    // endSubmodelInstance.
    return writer.defName(nodeId).putText(nodeName).putText(" {\t# submodel ").putInt(submodel).putText("\n");
}

void endSubmodelInstance(VrmlWriter& writer, ConversionJob& job, std::int32_t submodel)
{
    writeModelGeometry(writer, job, submodel);
    // Closes the children list and then the node, both opened earlier.
    writer.putText("]\n}\n");
}

void writeSubmodelChildren(VrmlWriter& writer, ConversionJob& job, std::int32_t submodel)
{
    writer.putText("children [\n");
    endSubmodelInstance(writer, job, submodel);
}

} // namespace brushlight

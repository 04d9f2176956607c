/*
 * Writes a train as its submodel's geometry plus the path it follows from its first corner. The
 * target links lead from the train to that corner and on to the next, and a path without a second
 * corner yields a plain Group instead of a Train. The geometry is moved onto the first corner
 * through the writer's centre, which stays shifted until the children are written.
 */
#include "entities/Trains.h"

#include "entities/EmbeddedProtos.h"
#include "entities/EntityContext.h"
#include "entities/EntityDriver.h"
#include "entities/MoverHelpers.h"
#include "input/Entity.h"
#include "model/MapModel.h"
#include "model/TrainStart.h"
#include "vrml/ProtoText.h"
#include "vrml/VrmlWriter.h"

#include <cstring>
#include <vector>

namespace brushlight {

namespace {

// spawnflags bits of a train.
constexpr std::int32_t kStartOn = 1;
constexpr std::int32_t kToggle = 2;

// Null when the entry has no target list; further targets are ignored.
const ConversionEntry* firstTarget(const ConversionEntry& entry)
{
    return entry.targets ? entry.targets[0] : nullptr;
}

} // namespace

void writeTrainProto(VrmlWriter& writer)
{
    writeProtoText(writer, kTrainProto);
}

bool validatePathPoint(ConversionEntry& entry, EntityContext&)
{
    return entry.isTarget;
}

void writePathPoint(ConversionEntry&, EntityContext&, VrmlWriter&) {}

bool validateTrain(ConversionEntry& entry, EntityContext& context)
{
    const ConversionEntry* first = firstTarget(entry);
    Vec3 origin;
    // Without the first corner's place the train has nowhere to stand.
    return hasUsableSubmodel(context.map, entry) && first && std::strcmp(first->entity->classname, "path_corner") == 0
           && first->entity->getOrigin(origin);
}

void writeTrain(ConversionEntry& entry, EntityContext& context, VrmlWriter& w)
{
    if (!validateTrain(entry, context))
        return;
    const ConversionEntry& first = *firstTarget(entry);
    const BspModel& model = context.map.models[entry.submodel];
    Vec3 origin{0, 0, 0};
    first.entity->getOrigin(origin);

    // The corner of the train's box with the smallest coordinates stands on
    // the first corner.
    offsetCentre(w, trainStartOffset(model, origin));
    // A Group has none of Train's fields, so the entry gives up its node id as well.
    if (!firstTarget(first)) {
        // A path of one corner: the train stands there for good.
        entry.nodeId = 0;
        beginSubmodelInstance(w, 0, "Group", entry.submodel);
    } else {
        w.requireProto(writeTrainProto);
        beginSubmodelInstance(w, entry.nodeId, "Train", entry.submodel).putText("positions [\n");
        std::vector<float> cycles;
        std::vector<bool> breaks;
        // The interpolators go straight into the open positions list, while times and stops are
        // collected for the lists after it. Positions are relative to the first corner because the
        // geometry already stands there; absolute ones would add that corner twice.
        const std::int32_t loopIndex = writeTrainPath(w, first, origin, moverSpeed(entry, 100.0f), cycles, breaks);
        w.putText("]\ncycles [");
        // The last element closes its list and, here, opens the next, so both loops rely on at
        // least one segment. Stops of false and true come out as "0, 1]".
        for (std::size_t i = 0; i < cycles.size(); ++i)
            w.putNumber(cycles[i]).putText(i + 1 < cycles.size() ? ", " : "]\nbreaks [");
        for (std::size_t i = 0; i < breaks.size(); ++i)
            w.putInt(breaks[i] ? 1 : 0).putText(i + 1 < breaks.size() ? ", " : "]\n");
        // A train that nothing targets would never get a start event, so it runs from the load.
        if ((entry.spawnflags & kStartOn) || !entry.isTarget)
            w.putText("enabled TRUE\n");
        if (entry.spawnflags & kToggle)
            w.putText("toggle TRUE\n");
        // Index 0 means either no loop or a loop from the first segment; the field is left out for
        // both.
        if (loopIndex != 0)
            w.putText("indLoop ").putInt(loopIndex).putText("\n");
    }
    writeSubmodelChildren(w, context.job, entry.submodel);
    restoreCentre(w);
}

} // namespace brushlight

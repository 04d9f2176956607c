#include "entities/MoverHelpers.h"

#include "entities/EntityDriver.h"
#include "model/MapModel.h"
#include "vrml/GeometryWriter.h"
#include "vrml/VrmlWriter.h"

namespace brushlight {

bool hasUsableSubmodel(const MapModel& map, const ConversionEntry& entry)
{
    return entry.submodel > 0 && entry.submodel < map.models.count();
}

void offsetCentre(VrmlWriter& writer, const Vec3& offset)
{
    if (!writer.originShifted) {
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
    return writer.defName(nodeId).putText(nodeName).putText(" {\t# submodel ").putInt(submodel).putText("\n");
}

void endSubmodelInstance(VrmlWriter& writer, ConversionJob& job, std::int32_t submodel)
{
    writeModelGeometry(writer, job, submodel);
    writer.putText("]\n}\n");
}

void writeSubmodelChildren(VrmlWriter& writer, ConversionJob& job, std::int32_t submodel)
{
    writer.putText("children [\n");
    endSubmodelInstance(writer, job, submodel);
}

} // namespace brushlight

#pragma once
// Trains: func_train as instances of the PROTO Train, which carry their
// geometry along their chain of path_corner entities, one interpolator per
// segment, stopping where the path says so and looping where it closes. The
// path points (path_corner, info_null, info_notnull) write nothing: they take
// part only so that target links reach them.

#include "entities/EntityConverter.h"

namespace brushlight {

// Converter of func_train. A train is dropped when it has no usable submodel,
// targets nothing, or its first target is not a path_corner with a usable
// origin.
bool validateTrain(ConversionEntry& entry, EntityContext& context);
void writeTrain(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kTrainConverter{validateTrain, writeTrain};

// Converter of the path points: kept exactly when something targets them.
bool validatePathPoint(ConversionEntry& entry, EntityContext& context);
void writePathPoint(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer);
inline constexpr EntityConverter kPathPointConverter{validatePathPoint, writePathPoint};

// The PROTO declaration (through requireProto).
void writeTrainProto(VrmlWriter& writer);

} // namespace brushlight

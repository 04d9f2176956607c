#pragma once
// World file writer: the pipeline stage that writes the VRML world. It opens
// the output, writes the header, WorldInfo, NavigationInfo and Background,
// lets the entity driver convert the entities, writes the world's geometry,
// the queued ROUTEs and a statistics comment, finishes the file and puts a
// summary into the log.

namespace brushlight {

class ConversionJob;
class MapModel;
class VrmlWriter;

// The stage: writes job.map to job.outputFileName (compressed with
// doCompress). Errors end it by ErrorText; a cancelled run leaves no file and
// no log entry.
void writeWorld(ConversionJob& job);

// The Background node with the six sky faces of the worldspawn "sky" value
// (env/<sky><suffix>.jpg).
void writeBackground(VrmlWriter& writer, const MapModel& map);

} // namespace brushlight

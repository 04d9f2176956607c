#pragma once
// EntityContext: what the converters of one conversion share. The driver owns
// it for the run and hands it to both steps of every converter: the map and
// the job, and the state that one converter's entities carry from one to the
// next (a converter family adds its fields here, never to the writer).

#include <cstdint>

namespace brushlight {

class ConversionJob;
class MapModel;

class EntityContext {
public:
    EntityContext(MapModel& map, ConversionJob& job) : map(map), job(job) {}

    MapModel& map;
    ConversionJob& job;

    // Deathmatch starts written so far: they are described "Deathmatch 0", "Deathmatch 1", ...
    std::int32_t deathmatchCount = 0;
    // Node id of the file's Console, which messages and counters write to; 0 = none.
    std::int32_t consoleId = 0;
    // Node id of the colour list that splashes of the default count share; 0 until the first.
    std::int32_t splashColorId = 0;
    // Node id of the click sound that every button of the file plays; 0 until the first.
    std::int32_t buttonSoundId = 0;
};

} // namespace brushlight

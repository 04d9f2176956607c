#pragma once
// Side jobs: a second job of the same run, for a world written beside the
// main one on a thread of its own. It starts from what the main job has
// prepared (options, map, light, texture table, palette, the sounds asked
// for so far) and has a log, a progress and a sound list of its own, so the
// two threads share nothing they write. Cancelling the main job (or its
// batch) stops the side job too.

namespace brushlight {

class ConversionJob;
struct ConversionResources;

// Fills side, a fresh job, from main: the map and the light are shared (read
// only), the rest copied. The archives stay with main.
void prepareSideJob(ConversionJob& side, const ConversionJob& main);

// Hands the archives (input and primary PACK) from one job to the other, so
// that the one writer that reads them while the worlds are written holds them.
void moveArchives(ConversionResources& from, ConversionResources& to);

} // namespace brushlight

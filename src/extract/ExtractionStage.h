#pragma once
// The texture and background extraction stage: after the world is written it
// converts every texture the written geometry used (those whose size slot was
// filled) into a GIF file and the six faces of the map's sky (mapSky: the
// default sky for a worldspawn that names none) into JPEG files, with one
// progress bar for both, and logs how many files it wrote.

namespace brushlight {

class ConversionJob;

// The pipeline stage "Extracting textures / background..." (doTextures,
// doBackground). A texture weighs width * height + 500 steps, a sky face
// 66536. With nothing to extract it starts no stage and logs nothing. When the
// gamma differs from the one the existing files were made with, every texture
// is written again, whatever doOverwrite says. Item failures are logged and
// the stage goes on; it never ends the pipeline.
void extractTexturesAndBackground(ConversionJob& job);

// The resource files the extraction stages are to write for the written
// world (textures with a size, sky faces, distinct sounds) into
// job.resourcesPlanned, as the stages enabled by the job's options see them.
void countResources(ConversionJob& job);

} // namespace brushlight

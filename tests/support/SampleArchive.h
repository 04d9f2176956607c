#pragma once
// The built-in sample: a small map with its resources in one PACK archive,
// made entirely by the fixture builders, so a conversion can be shown and
// tested on a machine without any game data.
//
//   writeFile(path, buildSampleArchive());
//
// maps/sample.bsp holds a few rooms (one open to a sky), a door, a button, a
// platform, a train on its path of path_corner entities, a trigger with a
// message, speakers, lights, monsters, items and player starts; the brush
// entities have submodels of their own. Beside it the archive holds
// pics/colormap.pcx (the palette), textures/<name>.wal for every texture the
// map uses, the six sky faces env/<sky><rt|lf|bk|ft|up|dn>.tga and the sounds
// under sound/ the speakers and the moving brushes play.

#include "support/PakBuilder.h"

#include <string>
#include <vector>

namespace brushlight {
class ConversionJob;
}

namespace brushlight::test {

// Member name of the sample map.
inline constexpr const char* kSampleMapMember = "maps/sample.bsp";
// The worldspawn "message" of the sample map.
inline constexpr const char* kSampleMapTitle = "Brushlight Sample";

// The bytes of maps/sample.bsp.
std::string buildSampleMap();

// Every member of the sample archive, the map first.
std::vector<PakMember> sampleArchiveMembers();

// The whole archive.
std::string buildSampleArchive();

// Sets job up to convert a map of the PACK archive at pak (already written):
// the archive serves as input and primary PACK file, and the world goes to
// world (its folder made). Options and the preparation are the caller's.
void setUpPackJob(ConversionJob& job, const std::string& pak, const std::string& world);

// Sets job up to convert the sample: the archive written as folder/sample.pak
// serves as input and primary PACK file, and the world goes to
// folder/out/sample.wrl (the folder made). Options and the preparation are
// the caller's.
void setUpSampleJob(ConversionJob& job, const std::string& folder);

} // namespace brushlight::test

#pragma once
// The light stage: reads the map's light into the run's light table before
// visibility clustering and face optimisation change the faces, and the
// writing of the table's pages beside the X3D world.

#include <cstdint>
#include <string>
#include <vector>

namespace brushlight {

class ConversionJob;
class LightTable;
class MessageLog;

// The pipeline stage ("Reading the map's light..."): builds job.light from
// job.map and names its pages after the world (see lightPageName). A map
// compiled without light gets an information entry and an empty table. With
// doOverbright the light is doubled in the pages themselves: a viewer's
// MODULATE2X stage is not generally supported, texture times page is.
void readMapLight(ConversionJob& job);

// The X3D world beside a VRML world: its name with the extension ".x3dv" in
// place of its last one.
std::string x3dWorldPath(const std::string& worldPath);

// Page n's file name beside the world: the world's name without its
// extension, "-light", n and ".png".
std::string lightPageName(const std::string& worldPath, int page);

// The PNG files of the table's pages, in page order, encoded side by side
// (a thread per page, at most one per processor thread).
std::vector<std::vector<std::uint8_t>> encodeLightPages(const LightTable& table);

// Writes the pages' PNG files (encodeLightPages of the table) beside the
// world (always anew: the pages belong to this world as the world file does)
// and logs their count.
void writeLightPages(const LightTable& table, const std::vector<std::vector<std::uint8_t>>& files,
                     const std::string& worldPath, MessageLog& log);

} // namespace brushlight

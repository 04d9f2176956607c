#pragma once
// The light stage: reads the map's light into the run's light table before
// visibility clustering and face optimisation change the faces, and the
// writing of the table's pages beside the X3D world.

#include <string>

namespace brushlight {

class ConversionJob;
class LightTable;
class MessageLog;

// The pipeline stage ("Reading the map's light..."): builds job.light from
// job.map and names its pages after the world (see lightPageName). A map
// compiled without light gets an information entry and an empty table. With
// doOverbright the light is doubled in the pages themselves: a viewer's
// MODULATE2X stage is not generally supported, texture times page is. With
// animation on for the X3D world, the styles that change get their layers.
void readMapLight(ConversionJob& job);

// The X3D world beside a VRML world: its name with the extension ".x3dv" in
// place of its last one.
std::string x3dWorldPath(const std::string& worldPath);

// Page n's file name beside the world: the world's name without its
// extension, "-light", n and ".png".
std::string lightPageName(const std::string& worldPath, int page);

// The file name of page n's layer of a light style: as the page's, with
// "-style", the style's number and ".png" in place of ".png".
std::string lightLayerName(const std::string& worldPath, int page, int style);

// Writes every page and layer of the table as PNG beside the world (always anew: the
// pages belong to this world as the world file does) and logs their count.
void writeLightPages(const LightTable& table, const std::string& worldPath, MessageLog& log);

} // namespace brushlight

#pragma once
// The light stage: reads the map's light into the run's light table before
// visibility clustering and face optimisation change the faces, and the
// writing of the table's pages beside the X3D world.

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "job/SideThreads.h"

namespace brushlight {

class ConversionJob;
class LightTable;
class MessageLog;
class StagedFile;

// The pipeline stage ("Reading the map's light..."): builds job.light from
// job.map and names its pages after the world (see lightPageName). A map
// compiled without light gets an information entry and an empty table. With
// doOverbright the light is doubled in the pages themselves: a viewer's
// MODULATE2X stage is not generally supported, texture times page is. With
// animation on for the X3D world, the styles that change get their layers.
// The table's lightmaps stay unpacked: face optimisation may join them first.
void readMapLight(ConversionJob& job);

// Packs job.light into its pages (once; nothing without a table), after face
// optimisation joined the lightmaps of merged faces, names the pages after
// the world and logs how full they are. Only the placing is done here: the
// pages get their texels from LightTable::fill, which the writers that read
// them call first.
void packMapLight(ConversionJob& job);

// The X3D world beside a VRML world: its name with the extension ".x3dv" in
// place of its last one.
std::string x3dWorldPath(const std::string& worldPath);

// Page n's file name beside the world: the world's name without its
// extension, "-light", n and ".png".
std::string lightPageName(const std::string& worldPath, int page);

// The file name of page n's layer of a light style: as the page's, with
// "-style", the style's number and ".png" in place of ".png".
std::string lightLayerName(const std::string& worldPath, int page, int style);

// The table's pages and layers as PNG files beside the world (always anew:
// they belong to this world as the world file does), encoded side by side (on
// the calling thread and side threads, at most one thread per file and per
// processor thread) and written to the disk
// under temporary names, not yet in their place: pages first, then layers.
// Throws ErrorText "Can't create file '%s'" when one cannot be written;
// destroyed uncommitted, they leave nothing.
std::vector<std::unique_ptr<StagedFile>> stageLightPages(const LightTable& table, const std::string& worldPath);

// The table's pages filled (LightTable::fill: at once when a world's writer
// filled them already; another waits in it meanwhile) and then stageLightPages,
// on a side thread (see SideThreads.h), begun when made (nothing to do
// without a table or for one without pages), with the deferred commits in
// effect on the thread that makes it. The X3D world's text needs only the
// placements, so it is written while the pages are filled and encoded.
class LightPageStaging {
public:
    LightPageStaging(LightTable* table, const std::string& worldPath);
    ~LightPageStaging() = default; // waits for the thread; pages never taken are discarded
    LightPageStaging(const LightPageStaging&) = delete;
    LightPageStaging& operator=(const LightPageStaging&) = delete;

    // Waits for the thread and hands its staged pages over (once); rethrows
    // what made it fail.
    std::vector<std::unique_ptr<StagedFile>> take();

private:
    std::vector<std::unique_ptr<StagedFile>> pages_;
    std::exception_ptr failure_;
    SideTask task_; // last: waited for before the pages go
};

// Puts the staged pages and layers in their place (once their world is) and
// logs their count. Throws ErrorText "Can't create file '%s'" when one cannot be.
void commitLightPages(std::vector<std::unique_ptr<StagedFile>>& pages, MessageLog& log);

} // namespace brushlight

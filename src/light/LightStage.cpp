#include "light/LightStage.h"

#include "job/ConversionJob.h"
#include "light/LightStyles.h"
#include "light/LightTable.h"
#include "light/PngImage.h"
#include "model/MapModel.h"

#include <cstdio>

namespace brushlight {

namespace {

// The world's path without its last extension (a dot in a folder name does not count).
std::string withoutExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        return path;
    return path.substr(0, dot);
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

std::string x3dWorldPath(const std::string& worldPath) { return withoutExtension(worldPath) + ".x3dv"; }

std::string lightPageName(const std::string& worldPath, int page)
{
    return fileNameOf(withoutExtension(worldPath)) + "-light" + std::to_string(page) + ".png";
}

std::string lightLayerName(const std::string& worldPath, int page, int style)
{
    return fileNameOf(withoutExtension(worldPath)) + "-light" + std::to_string(page) + "-style" + std::to_string(style)
        + ".png";
}

void readMapLight(ConversionJob& job)
{
    job.setStage("Reading the map's light...", 1);
    // The animated X3D world draws the styles that change as layers of their own.
    const bool animated = job.doAnimation && job.doX3d;
    const std::array<bool, 256> layered = animated ? layeredLightStyles(*job.map) : std::array<bool, 256>{};
    auto table = std::make_shared<LightTable>(
        LightTable::build(*job.map, job.log, job.doOverbright ? 2.0f : 1.0f, animated ? &layered : nullptr));
    for (std::size_t i = 0; i < table->pages().size(); ++i)
        table->pages()[i].fileName = lightPageName(job.outputFileName, static_cast<int>(i));
    for (LightLayer& layer : table->layers())
        layer.fileName = lightLayerName(job.outputFileName, layer.page, layer.style);
    if (table->lumpEmpty) {
        job.log.beginEntry(kInfo).appendText("The map was compiled without light: its X3D world is lit as the VRML one.");
    } else {
        char fill[32];
        std::snprintf(fill, sizeof fill, "%.1f", 100.0 * table->fillRatio());
        job.log.beginEntry(kInfo)
            .appendText("Lightmaps of ")
            .appendInt(table->litFaces())
            .appendText(" faces packed into ")
            .appendInt(static_cast<std::int64_t>(table->pages().size()))
            .appendText(" pages (")
            .appendText(fill)
            .appendText("% filled).");
    }
    job.light = std::move(table);
    job.addSteps(1);
}

void writeLightPages(const LightTable& table, const std::string& worldPath, MessageLog& log)
{
    const std::string folder = folderOf(worldPath);
    for (const LightPage& page : table.pages())
        writePngFile(folder + page.fileName, page.rgb.data(), page.size, page.size);
    for (const LightLayer& layer : table.layers()) {
        const std::int32_t size = table.pages()[layer.page].size;
        writePngFile(folder + layer.fileName, layer.rgb.data(), size, size);
    }
    if (!table.pages().empty())
        log.beginEntry(kInfo)
            .appendInt(static_cast<std::int64_t>(table.pages().size() + table.layers().size()))
            .appendText(" lightmap pages written beside the X3D world.");
}

} // namespace brushlight

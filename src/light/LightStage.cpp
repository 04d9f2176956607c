/*
 * Takes the map's light from the loaded map to lightmap images beside the X3D world. readMapLight
 * builds the table in the job, packMapLight places the lightmaps and names each page and layer,
 * LightPageStaging fills and encodes them on a side thread, and commitLightPages puts the staged
 * files in place. The order matters: staging uses the names that packing set, and the commit needs
 * the files that take() hands over.
 */
#include "light/LightStage.h"

#include "base/ErrorText.h"
#include "base/Processors.h"
#include "base/StagedFile.h"
#include "job/ConversionJob.h"
#include "light/LightStyles.h"
#include "light/LightTable.h"
#include "light/PngImage.h"
#include "model/MapModel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

namespace brushlight {

namespace {

// The world's path without its last extension (a dot in a folder name does not count).
std::string withoutExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // Without a slash, slash + 1 wraps to 0, so the last test catches a leading dot there too:
    // .hidden and maps/.hidden stay whole, as does maps.v2/base, while maps/base.wrl becomes
    // maps/base.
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

// For out/base.wrl and page 0 this gives base-light0.png, without the folder, which
// stageLightPages adds.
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
    // The threads of the worlds beside the VRML one and of the pages (with
    // the helpers that fill and encode the pages beside their thread), made
    // now, are idle and ready when the worlds are written (see SideThreads.h).
    const int pageHelpers = static_cast<int>(std::min(kMostPngThreads, usableProcessors())) - 1;
    // With 4 usable processors and a PNG limit of at least 4, pageHelpers is 3, so doX3d asks for
    // 5 idle threads and writesGlb() for one more.
    prepareSideThreads((job.doX3d ? 2 + pageHelpers : 0) + (job.writesGlb() ? 1 : 0));
    // The animated X3D world draws the styles that change as layers of their own.
    const bool animated = job.doAnimation && job.doX3d;
    const std::array<bool, 256> layered = animated ? layeredLightStyles(*job.map) : std::array<bool, 256>{};
    job.light = std::make_shared<LightTable>(
        LightTable::read(*job.map, job.log, job.doOverbright ? 2.0f : 1.0f, animated ? &layered : nullptr));
    job.lightmapJoins = job.light;
    if (job.light->lumpEmpty)
        job.log.beginEntry(kInfo).appendText("The map was compiled without light: its X3D world is lit as the VRML one.");
    job.addSteps(1);
}

void packMapLight(ConversionJob& job)
{
    // A table already packed keeps its places and names, so a second call changes nothing.
    if (!job.light || job.light->packed())
        return;
    LightTable& table = *job.light;
    // Placing is enough for the names and the entry; the pages' texels are
    // filled by the first world that draws them (LightTable::fill), beside the
    // VRML world, which does not.
    table.place();
    for (std::size_t i = 0; i < table.pages().size(); ++i)
        table.pages()[i].fileName = lightPageName(job.outputFileName, static_cast<int>(i));
    for (LightLayer& layer : table.layers())
        layer.fileName = lightLayerName(job.outputFileName, layer.page, layer.style);
    if (table.lumpEmpty)
        return;
    char fill[32];
    // A ratio of 0.873 is logged as 87.3.
    std::snprintf(fill, sizeof fill, "%.1f", 100.0 * table.fillRatio());
    job.log.beginEntry(kInfo)
        .appendText("Lightmaps of ")
        .appendInt(table.litFaces())
        .appendText(" faces packed into ")
        .appendInt(static_cast<std::int64_t>(table.pages().size()))
        .appendText(" pages (")
        .appendText(fill)
        .appendText("% filled).");
}

std::vector<std::unique_ptr<StagedFile>> stageLightPages(const LightTable& table, const std::string& worldPath)
{
    const std::string folder = folderOf(worldPath);
    // Every image to write: the pages, then the layers (each its page's size).
    struct Image {
        const std::uint8_t* rgb;
        std::int32_t size;
        const std::string* name;
    };
    std::vector<Image> images;
    for (const LightPage& page : table.pages())
        images.push_back({page.rgb.data(), page.size, &page.fileName});
    // The layer takes its size from its page, so the index is checked before it is used; a layer
    // without a valid page is left out.
    for (const LightLayer& layer : table.layers())
        if (layer.page >= 0 && static_cast<std::size_t>(layer.page) < table.pages().size())
            images.push_back({layer.rgb.data(), table.pages()[layer.page].size, &layer.fileName});
    // One slot per image lets the threads store results without a lock and keeps pages before
    // layers, whichever thread ends first.
    std::vector<std::unique_ptr<StagedFile>> files(images.size());
    std::vector<std::exception_ptr> failures(images.size());
    std::atomic<std::size_t> next{0};
    // Read on the calling thread and reopened by a Scope in each worker, so that files staged on
    // side threads fall under the caller's group.
    const StagedFileGroup::InEffect commits = StagedFileGroup::inEffect();
    auto stage = [&] {
        const StagedFileGroup::Scope together(commits);
        // fetch_add hands each index to one thread; a thread leaves once its index passes the end.
        for (std::size_t i; (i = next.fetch_add(1)) < images.size();) {
            try {
                const Image& image = images[i];
                files[i] = stagePngFile(folder + *image.name, encodePng(image.rgb, image.size, image.size));
            } catch (...) {
                // Kept per image because SideTask's destructor waits but does not rethrow: a
                // helper's failure would be lost. The remaining images still get their turn.
                failures[i] = std::current_exception();
            }
        }
    };
    const std::size_t threads = std::min<std::size_t>(images.size(), usableProcessors());
    workSideBySide(threads, stage);
    // Every thread has ended here; the first failure in image order is thrown.
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return files;
}

LightPageStaging::LightPageStaging(LightTable* table, const std::string& worldPath)
{
    if (!table || table->pages().empty())
        return;
    // The task writes members through this and uses the table by reference, so both must stay in
    // place until it ends; worldPath is copied.
    task_ = SideTask([this, &table = *table, worldPath, commits = StagedFileGroup::inEffect()] {
        const StagedFileGroup::Scope together(commits);
        try {
            table.fill();
            pages_ = stageLightPages(table, worldPath);
        } catch (...) {
            failure_ = std::current_exception();
        }
    });
}

std::vector<std::unique_ptr<StagedFile>> LightPageStaging::take()
{
    // Until this returns, the side thread may still be writing pages_ and failure_. With no task
    // started it returns at once and the list is empty.
    task_.wait();
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
    return std::move(pages_);
}

void commitLightPages(std::vector<std::unique_ptr<StagedFile>>& pages, MessageLog& log)
{
    // The first failed commit throws, so the log entry appears only when all succeeded.
    for (const std::unique_ptr<StagedFile>& page : pages)
        if (!page->commit())
            throwError("Can't create file '%s'", page->target().c_str());
    if (!pages.empty())
        log.beginEntry(kInfo)
            .appendInt(static_cast<std::int64_t>(pages.size()))
            .appendText(" lightmap pages written beside the X3D world.");
}

} // namespace brushlight

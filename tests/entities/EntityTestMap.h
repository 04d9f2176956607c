#pragma once
// A map built from an entity text (and optionally pieces of geometry), loaded
// into a job, and converted by the entity driver into a plain world file whose
// text comes back with CR-LF turned into LF (tabs kept).

#include "entities/EntityDriver.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "support/BspBuilder.h"
#include "support/LoadedMap.h"
#include "support/TempFiles.h"
#include "vrml/VrmlWriter.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace brushlight::test {

class EntityTestMap {
public:
    explicit EntityTestMap(const std::string& entityText, BspBuilder builder = {})
    {
        builder.entities(entityText);
        job.map = loadMap(builder.build(), kBspMaskGeometry);
        // The console is written only by the tests of messages.
        job.doMessages = 0;
    }

    // Runs the driver with the table (the program's table when empty) on a new
    // writer; before(writer) runs first. Returns the file's text.
    std::string convert(std::span<const HandlerRow> table = {},
                        const std::function<void(VrmlWriter&)>& before = {})
    {
        const std::string path = dir.file("out.wrl");
        {
            VrmlWriter writer(path, false);
            if (before)
                before(writer);
            if (table.empty())
                convertEntities(*job.map, writer, job);
            else
                convertEntities(*job.map, writer, job, table);
            writer.finish();
        }
        std::string text = readFile(path);
        std::string lf;
        for (char c : text)
            if (c != '\r')
                lf.push_back(c);
        return lf;
    }

    // The texts of the job's log entries of one type ('i', 'w' or 'e'), in order.
    std::vector<std::string> logTexts(char type) const
    {
        std::vector<std::string> out;
        for (const LogEntry& entry : job.log.entries())
            if (entry.type == type)
                out.push_back(entry.text);
        return out;
    }

    TempDir dir;
    ConversionJob job;
};

} // namespace brushlight::test

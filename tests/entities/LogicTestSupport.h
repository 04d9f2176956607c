#pragma once
// Shared by the tests of the logic, message and effect converters: the
// program's handler table plus a sink row (an entity that can be targeted and
// writes "Sink {}" under its node id), the conversion of an entity text with
// the options these converters read, and the world text without its PROTO
// declarations.

#include "EntityTestMap.h"
#include "entities/EntityHandlerTable.h"
#include "job/ConversionJob.h"
#include "support/WorldText.h"

#include <sstream>
#include <string>
#include <vector>

namespace brushlight::test {

inline bool acceptSink(ConversionEntry&, EntityContext&) { return true; }
inline void writeSink(ConversionEntry& entry, EntityContext&, VrmlWriter& writer)
{
    writer.defName(entry.nodeId).putText("Sink {\n}\n");
}

inline const std::vector<HandlerRow>& tableWithSink()
{
    static const std::vector<HandlerRow> table = [] {
        std::vector<HandlerRow> rows(entityHandlerTable().begin(), entityHandlerTable().end());
        rows.push_back({"test_sink", EntityConverter{acceptSink, writeSink}, kAlwaysAllowed | kCanBeTargeted, nullptr});
        return rows;
    }();
    return table;
}

// A sink named "s".
inline constexpr const char* kSink = R"({"classname" "test_sink" "targetname" "s"})";

struct LogicOptions {
    bool messages = false;
    bool crossLevel = true;
    bool effects = true;
    bool palette = true;
    bool sounds = false;
    bool stereo = true;
};

struct LogicResult {
    std::string text;
    std::vector<std::string> infos;
    std::vector<std::string> warnings;
    std::vector<std::string> sounds;
};

// Palette entry i is the grey (i, i, i).
inline std::unique_ptr<Palette> greyPalette()
{
    auto palette = std::make_unique<Palette>();
    for (std::size_t i = 0; i < 768; ++i)
        (*palette)[i] = static_cast<std::uint8_t>(i / 3);
    return palette;
}

// Converts at scale 0.05 with animation on.
inline LogicResult convertLogic(const std::string& entities, LogicOptions options = {}, BspBuilder builder = BspBuilder())
{
    EntityTestMap map(entities, std::move(builder));
    map.job.doAnimation = 1;
    map.job.doMessages = options.messages;
    map.job.doCrossLevel = options.crossLevel;
    map.job.doEffects = options.effects;
    map.job.doSounds = options.sounds;
    map.job.doModelSnds = options.sounds;
    if (options.palette)
        map.job.palette = greyPalette();
    LogicResult result;
    result.text = map.convert(tableWithSink(), [&](VrmlWriter& w) {
        w.scale = 0.05f;
        w.stereo = options.stereo;
    });
    result.infos = map.logTexts('i');
    result.warnings = map.logTexts('w');
    result.sounds = map.job.sounds;
    return result;
}

// The text without its PROTO declarations: collapsed to their "PROTO Name"
// lines, which are then left out.
inline std::string withoutProtos(const std::string& text)
{
    std::istringstream lines(collapseProtos(text));
    std::string out;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("PROTO ", 0) != 0)
            out += line + "\n";
    return out;
}

} // namespace brushlight::test

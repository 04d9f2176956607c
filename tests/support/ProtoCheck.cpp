#include "support/ProtoCheck.h"

#include "support/ExternalTools.h"
#include "support/ImageBuilder.h"
#include "support/TempFiles.h"
#include "support/WorldText.h"
#include "vrml/VrmlWriter.h"

#include <filesystem>
#include <regex>

namespace brushlight::test {

namespace {

// Puts a short valid sound file at every relative "*.wav" url of the world, so
// that the parser loads the sounds the text names and a message of its is the
// world's own fault, not a missing file's.
void provideSounds(const TempDir& dir, const std::string& text)
{
    static const std::regex kSoundUrl("\"([A-Za-z0-9_/.-]+\\.wav)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), kSoundUrl), end; it != end; ++it) {
        const std::filesystem::path file = dir.file((*it)[1].str());
        std::filesystem::create_directories(file.parent_path());
        writeFile(file.string(), buildWav({0, 1000, -1000, 0}));
    }
}

} // namespace

ProtoWorld writeProtoWorld(ProtoWriter writeProto, const std::string& protoName, const ProtoWorldOptions& options)
{
    TempDir dir;
    const std::string path = dir.file(options.compress ? "proto.wrz" : "proto.wrl");
    {
        VrmlWriter writer(path, options.compress);
        writer.scale = options.scale;
        writer.stereo = options.stereo;
        writer.putText("#VRML V2.0 utf8\n").requireProto(writeProto).putText(protoName).putText(" {}\n");
        writer.finish();
    }
    ProtoWorld world;
    world.text = options.compress ? gunzipFile(path) : readFile(path);
    if (haveTool("tovrmlx3d")) {
        provideSounds(dir, world.text);
        world.parserErrors = vrmlParserErrors(path);
    }
    return world;
}

} // namespace brushlight::test

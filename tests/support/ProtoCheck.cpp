#include "support/ProtoCheck.h"

#include "support/ExternalTools.h"
#include "support/TempFiles.h"
#include "support/WorldText.h"
#include "vrml/VrmlWriter.h"

namespace brushlight::test {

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
    if (haveTool("tovrmlx3d"))
        world.parserErrors = vrmlParserErrors(path);
    return world;
}

} // namespace brushlight::test

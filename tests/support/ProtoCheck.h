#pragma once
// Checks one PROTO declaration as a browser would get it: a small world with
// the declaration, written by its PROTO writer, and one instance of it with
// the default fields, read by the VRML parser.
//
//   const ProtoWorld world = writeProtoWorld(writeClusterProto, "Cluster", {});
//   EXPECT_EQ(world.text.find("${"), std::string::npos);
//   EXPECT_EQ(world.parserErrors, "");

#include "vrml/ProtoRegistry.h"

#include <string>

namespace brushlight::test {

struct ProtoWorldOptions {
    bool compress = false;
    bool stereo = true;
    float scale = 0.05f;
};

struct ProtoWorld {
    std::string text;         // the world as written (unpacked when compressed)
    std::string parserErrors; // what the VRML parser says; empty when it accepts it or is not installed
};

ProtoWorld writeProtoWorld(ProtoWriter writeProto, const std::string& protoName, const ProtoWorldOptions& options);

} // namespace brushlight::test

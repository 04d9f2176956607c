#pragma once
// The guard against a world that would replace a file the conversion reads.
// The world is written under a temporary name and renamed over its target, so
// an output path naming the input .bsp/.pak or the primary PACK file (also
// through a link or another spelling of the path) would destroy that file.

#include <string>

namespace brushlight {

class ConversionJob;

// Empty when job.outputFileName names neither job.inputFileName nor
// job.primaryPackName; otherwise the reason, e.g.
// "the output file '/maps/base1.bsp' is the input file". Both front ends call
// it before the conversion preparation and refuse to go on.
std::string outputOverSource(const ConversionJob& job);

} // namespace brushlight

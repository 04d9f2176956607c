#pragma once
// Output paths for extracted resources. Every resource is written beside the
// world file under its own relative name, so names taken from maps and
// archives are checked first: an absolute name or one with a ".." part would
// leave the output folder and is refused. A "\" inside a resource name counts
// as a folder separator, like "/". A resource's file is named by
// resourceFileName, and the world's url for it is made from that same name.

#include <optional>
#include <string>
#include <string_view>

namespace brushlight {

class ConversionJob;

// True when name, taken relative to the output folder, stays inside it: it does
// not begin with a separator and none of its parts (split at "/" and "\") is "..".
bool isSafeResourceName(std::string_view name);

// The name a resource's file gets, relative to the output folder, and by which
// the world refers to it: the resource name with "#" written as "~23" and "?"
// as "~3F", every other byte as it is. Some viewers decode a url before they
// look for a fragment, so even a percent-encoded "#" cuts the file name short
// there; "?", which starts a query, is kept out of the name for readers that
// split the same way. "~" is carried by a url as it is. The mapping adds no
// separator and no dot, so a name is as safe after it as before.
std::string resourceFileName(std::string_view name);

// How a resource's file name ends: sounds get their extension only when the
// name has no dot; textures and sky faces always get theirs, since the world
// refers to them by the name plus the extension.
enum class ExtensionRule { whenNoDot, always };

// The output file for a resource: the folder of job.outputFileName, then the
// resource's file name (resourceFileName) with every "\" turned into "/", then
// extension (e.g. ".gif") as the rule says. An unsafe name gets the error entry
// "Illegal resource name '<name>'." and no path.
std::optional<std::string> outputPath(ConversionJob& job, std::string_view resourceName,
                                      std::string_view extension, ExtensionRule rule = ExtensionRule::whenNoDot);

// Creates the missing folders of a file path, parents first, logging
// "Created directory '<folder>'." for each one made. On failure returns false
// and leaves path cut to the deepest folder that could not be made.
bool ensureFolders(ConversionJob& job, std::string& path);

// Whether a resource file is to be written: false (with a warning) when it
// exists and job.doOverwrite is off, false (with an error) when its folder
// cannot be created, true otherwise. In a batch (job.resourceClaims set), a
// file that another job of the batch claimed first is false without an entry.
bool prepareOutput(ConversionJob& job, const std::string& path);

} // namespace brushlight

#pragma once
// The url by which the world refers to an extracted resource (a texture GIF, a
// sky face JPEG, a sound), relative to the world file, and the url of any other
// file beside it (a world, a web page's files).
//
// resourceUrl percent-encodes a file name wherever a url cannot carry the byte
// itself: blanks, "#", "%", "?", ":" (which would make the name a scheme),
// quotes and the other characters outside the unreserved and sub-delimiter
// sets, control bytes and bytes of 128 and above; "\" is read as the folder
// separator "/" (as the file was written).
//
// An extracted resource's file is not named by the bytes of its resource name
// alone: outputPath writes it under resourceFileName (extract/OutputPaths.h),
// and extractedFileUrl is the url of that same file, so the two always meet.

#include <string>
#include <string_view>

namespace brushlight {

std::string resourceUrl(std::string_view name);

// The url of the file an extracted resource is written to, for a resource name
// that ends in its extension (e.g. "e1u1/floor1_3.gif"): resourceUrl of
// resourceFileName(name).
std::string extractedFileUrl(std::string_view name);

} // namespace brushlight

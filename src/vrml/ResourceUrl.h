#pragma once
// The url by which the world refers to an extracted resource (a texture GIF, a
// sky face JPEG, a sound), relative to the world file. The resource's file keeps
// the bytes of its name on disk; its url is that name with "\" read as the
// folder separator "/" (as the file was written) and percent-encoded wherever a
// url cannot carry the byte itself: blanks, "#", "%", "?", ":" (which would make
// the name a scheme), quotes and the other characters outside the unreserved
// and sub-delimiter sets, control bytes and bytes of 128 and above.

#include <string>
#include <string_view>

namespace brushlight {

std::string resourceUrl(std::string_view name);

} // namespace brushlight

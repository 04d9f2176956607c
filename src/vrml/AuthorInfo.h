#pragma once
// The author's addresses written into every world's header comment and
// WorldInfo. Settings of the build: change them here.

namespace brushlight {

inline constexpr const char* kAuthorEmail = "brushlight@example.org";
inline constexpr const char* kAuthorWebPage = "https://brushlight.example.org/";

} // namespace brushlight

#pragma once
// Name comparisons that ignore letter case, as archive members, map titles and
// file names are compared: byte for byte with ASCII letters folded, and a
// shorter text that the longer one starts with sorting first.

#include <string_view>

namespace brushlight {

bool equalIgnoringCase(std::string_view a, std::string_view b) noexcept;
bool lessIgnoringCase(std::string_view a, std::string_view b) noexcept;

} // namespace brushlight

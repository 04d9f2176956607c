/*
 * Compares names through strncasecmp, bounded by the views' sizes because a view need not end in a
 * null.
 */
#include "base/IgnoringCase.h"

#include <strings.h>

#include <algorithm>

namespace brushlight {

bool equalIgnoringCase(std::string_view a, std::string_view b) noexcept
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool lessIgnoringCase(std::string_view a, std::string_view b) noexcept
{
    // Only the common length is compared; sizes settle a tie.
    const int order = ::strncasecmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return order < 0 || (order == 0 && a.size() < b.size());
}

} // namespace brushlight

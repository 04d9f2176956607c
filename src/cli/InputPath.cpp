#include "cli/InputPath.h"

#include "base/IgnoringCase.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace brushlight {

bool isPackName(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    return dot != std::string::npos && equalIgnoringCase(std::string_view(path).substr(dot), ".pak");
}

std::string fullPath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

} // namespace brushlight

/*
 * Resolves a path against the current directory and folds dot segments by text alone, never
 * following symbolic links.
 */
#include "cli/InputPath.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace brushlight {

std::string fullPath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

} // namespace brushlight

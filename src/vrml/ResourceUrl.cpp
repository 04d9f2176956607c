#include "vrml/ResourceUrl.h"

#include "extract/OutputPaths.h"

#include <cstring>

namespace brushlight {

namespace {

// Letters, digits, the unreserved marks, the sub-delimiters and "@": what a
// url path segment holds as it is.
bool plainInUrl(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || (c != 0 && std::strchr("-._~!$&'()*+,;=@", c) != nullptr);
}

} // namespace

std::string resourceUrl(std::string_view name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url;
    url.reserve(name.size());
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\') {
            url.push_back('/');
        } else if (plainInUrl(c)) {
            url.push_back(ch);
        } else {
            url.push_back('%');
            url.push_back(kHex[c >> 4]);
            url.push_back(kHex[c & 15]);
        }
    }
    return url;
}

std::string extractedFileUrl(std::string_view name)
{
    return resourceUrl(resourceFileName(name));
}

} // namespace brushlight

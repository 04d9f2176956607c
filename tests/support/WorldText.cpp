#include "support/WorldText.h"

#include "support/TempFiles.h"

#include <zlib.h>

namespace brushlight::test {

std::string withoutLayout(const std::string& text)
{
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (c == '\r' || (c == '\t' && lineStart))
            continue;
        lineStart = c == '\n';
        out.push_back(c);
    }
    return out;
}

std::string gunzipFile(const std::string& path)
{
    std::string out;
    gzFile in = gzopen(path.c_str(), "rb");
    if (!in)
        return out;
    char buffer[4096];
    int n;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    gzclose(in);
    return out;
}

std::string worldText(const std::string& path, bool compressed)
{
    return compressed ? gunzipFile(path) : withoutLayout(readFile(path));
}

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace brushlight::test

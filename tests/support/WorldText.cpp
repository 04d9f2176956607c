#include "support/WorldText.h"

#include "support/TempFiles.h"

#include <zlib.h>

#include <clocale>
#include <cwchar>
#include <locale.h>
#include <stdexcept>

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

bool isValidUtf8(const std::string& text)
{
    // The C library's own UTF-8 decoder judges, not a copy of the program's.
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (!utf8)
        throw std::runtime_error("no C.UTF-8 locale");
    const locale_t previous = uselocale(utf8);
    std::mbstate_t state{};
    bool valid = true;
    for (std::size_t i = 0; i < text.size() && valid;) {
        wchar_t c;
        const std::size_t n = std::mbrtowc(&c, text.data() + i, text.size() - i, &state);
        valid = n != std::size_t(-1) && n != std::size_t(-2);
        i += n == 0 ? 1 : n;
    }
    uselocale(previous);
    freelocale(utf8);
    return valid;
}

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace brushlight::test

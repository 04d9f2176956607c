/*
 * Turns written world files back into strings that a test can compare, and checks or shortens such
 * strings. worldText picks the reading by its flag: a compressed world is unpacked through zlib, a
 * plain one is read whole and stripped of its layout. The other functions keep no state between
 * calls. Failures differ: a gzip file that cannot be opened gives an empty string, while the plain
 * path and the UTF-8 check throw.
 */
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
        // A dropped character leaves lineStart as it was, so both tabs of "\t\tShape" go, while
        // the tab in "a\tb" stays.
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
    // gzread gives 0 at the end and -1 on an error; both end the loop, and what was unpacked until
    // then is returned.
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
    // uselocale changes the calling thread only. The previous locale must be back in place before
    // utf8 is freed.
    const locale_t previous = uselocale(utf8);
    std::mbstate_t state{};
    bool valid = true;
    for (std::size_t i = 0; i < text.size() && valid;) {
        wchar_t c;
        const std::size_t n = std::mbrtowc(&c, text.data() + i, text.size() - i, &state);
        valid = n != std::size_t(-1) && n != std::size_t(-2);
        // mbrtowc gives 0 for a NUL character, which still takes one byte; a step of 0 would never
        // end.
        i += n == 0 ? 1 : n;
    }
    uselocale(previous);
    freelocale(utf8);
    return valid;
}

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    // Moving on by one character, not by the length of what, counts "aa" twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

namespace {

// The index just past the bracket that closes the one at open, brackets inside
// VRML strings left aside; npos when it is not closed.
std::size_t pastClosing(const std::string& text, std::size_t open, char opening, char closing)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == opening) {
            ++depth;
        } else if (c == closing && --depth == 0) {
            return i + 1;
        }
    }
    return std::string::npos;
}

} // namespace

std::string collapseProtos(const std::string& text)
{
    std::string out;
    std::size_t done = 0;
    for (std::size_t at = text.find("PROTO "); at != std::string::npos; at = text.find("PROTO ", done)) {
        const std::size_t interface = text.find('[', at);
        // A bracket that is missing or not closed gives npos, and a find that starts at npos gives
        // npos again, so end becomes npos as well.
        const std::size_t body = interface == std::string::npos ? interface
                                                                : text.find('{', pastClosing(text, interface, '[', ']'));
        const std::size_t end = body == std::string::npos ? body : pastClosing(text, body, '{', '}');
        if (end == std::string::npos)
            break;
        std::string name = text.substr(at + 6, interface - at - 6);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        out += text.substr(done, at - done) + "PROTO " + name + "\n";
        // The next search starts behind the body, so a PROTO nested in it goes with it.
        done = end < text.size() && text[end] == '\n' ? end + 1 : end;
    }
    return out + text.substr(done);
}

} // namespace brushlight::test

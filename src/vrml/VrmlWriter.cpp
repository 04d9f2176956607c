#include "vrml/VrmlWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace brushlight {

namespace {

// Room for "%.*f" of any finite double at the precisions in use.
constexpr std::size_t kNumberTextSize = 352;
constexpr int kMaxPrecision = 16;
// The largest half-extent of a world in VRML units.
constexpr double kMaxHalfExtent = 2000.0;

constexpr double kPowersOfTen[kMaxPrecision + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                                    1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

// The text "%.*f" gives for x, into text; returns its length.
//
// Map coordinates are small, so x times 10^digits mostly stays below 2^32,
// where the product is within 2^-21 of the exact one. Unless its fraction
// lies within 10^-6 of one half, rounding it to a whole number then gives the
// exactly rounded value, which is written as whole digits with a point put
// in. Everything else (large values, ties and near-ties) goes through
// to_chars, which rounds exactly as printf does.
std::size_t fixedText(char* text, std::size_t size, double x, int digits)
{
    const double scaled = std::fabs(x) * kPowersOfTen[digits];
    if (scaled < 4294967296.0) {
        const double whole = std::floor(scaled);
        const double fraction = scaled - whole; // exact
        if (std::fabs(fraction - 0.5) > 1e-6) {
            std::uint64_t n = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
            // Digits from the last, at least one before the point.
            char reversed[32];
            int count = 0;
            do {
                reversed[count++] = static_cast<char>('0' + n % 10);
                n /= 10;
            } while (n != 0 || count <= digits);
            char* out = text;
            if (std::signbit(x))
                *out++ = '-';
            for (int i = count - 1; i >= 0; --i) {
                *out++ = reversed[i];
                if (i == digits && digits > 0)
                    *out++ = '.';
            }
            return static_cast<std::size_t>(out - text);
        }
    }
    const std::to_chars_result end = std::to_chars(text, text + size, x, std::chars_format::fixed, digits);
    return static_cast<std::size_t>(end.ptr - text);
}

} // namespace

VrmlWriter::VrmlWriter(const std::string& path, bool compress)
    : stream_(path, compress), compressed_(compress)
{
}

namespace {

// Characters that neither layout changes or drops and that change no layout
// state but the last character: everything but line feeds, blanks, commas,
// brackets, braces, quotes and backslashes.
constexpr std::array<bool, 256> kKeptAsIs = [] {
    std::array<bool, 256> kept{};
    kept.fill(true);
    for (unsigned char c : std::string_view("\n ,[]{}\"\\"))
        kept[c] = false;
    return kept;
}();

} // namespace

VrmlWriter& VrmlWriter::putText(std::string_view s)
{
    // Runs of characters kept as they are go to the buffer in one piece; the
    // others (and in plain output the first character of a line, which gets
    // the indentation) go through putChar.
    if (x3d_) { // every character is looked at for the keywords
        for (char c : s)
            putX3dChar(c);
        return *this;
    }
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end) {
        if (!compressed_ && last_ == '\n') {
            putChar(*p++);
            continue;
        }
        const char* run = p;
        while (run < end && kKeptAsIs[static_cast<unsigned char>(*run)])
            ++run;
        if (run == p) {
            putChar(*p++);
            continue;
        }
        stream_.write(p, static_cast<std::size_t>(run - p));
        last_ = run[-1];
        p = run;
    }
    return *this;
}

VrmlWriter& VrmlWriter::putString(std::string_view s)
{
    putChar('"');
    for (char c : s) {
        if (c == '"' || c == '\\')
            putChar('\\');
        putChar(c);
    }
    return putChar('"');
}

VrmlWriter& VrmlWriter::putInt(std::int64_t n)
{
    char text[24];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, n);
    return putText(std::string_view(text, static_cast<std::size_t>(end.ptr - text)));
}

VrmlWriter& VrmlWriter::putNumber(double x)
{
    // A map with broken coordinates must still give numbers a browser can read.
    if (!std::isfinite(x))
        x = 0.0;
    char text[kNumberTextSize];
    const int digits = std::clamp(precision, 0, kMaxPrecision);
    std::size_t length = fixedText(text, sizeof text, x, digits);
    if (digits > 0) { // the text has a point
        while (text[length - 1] == '0')
            --length;
        if (text[length - 1] == '.')
            --length;
    }
    std::string_view number(text, length);
    if (compressed_) {
        if (number.starts_with("0."))
            number.remove_prefix(1);
        else if (number.starts_with("-0.")) {
            putChar('-');
            number.remove_prefix(2);
        }
    }
    return putText(number);
}

VrmlWriter& VrmlWriter::putPosition(const Vec3& p)
{
    putNumber(-(p[1] - centre[1]) * scale).putChar(' ');
    putNumber((p[2] - centre[2]) * scale).putChar(' ');
    return putNumber(-(p[0] - centre[0]) * scale);
}

VrmlWriter& VrmlWriter::putVector(const Vec3& v)
{
    putNumber(-v[1] * scale).putChar(' ');
    putNumber(v[2] * scale).putChar(' ');
    return putNumber(-v[0] * scale);
}

VrmlWriter& VrmlWriter::putSize(const Vec3& v)
{
    putNumber(std::fabs(v[1]) * scale).putChar(' ');
    putNumber(std::fabs(v[2]) * scale).putChar(' ');
    return putNumber(std::fabs(v[0]) * scale);
}

VrmlWriter& VrmlWriter::defName(std::int32_t id)
{
    if (id != 0)
        putText("DEF L").putInt(id).putChar(' ');
    return *this;
}

VrmlWriter& VrmlWriter::useName(std::int32_t id)
{
    if (id != 0)
        putText("USE L").putInt(id).putChar('\n');
    return *this;
}

VrmlWriter& VrmlWriter::addRoute(std::int32_t fromId, std::int32_t toId, const char* fromEvent, const char* toEvent)
{
    if (fromId != 0 && toId != 0)
        routes_.append(QueuedRoute{fromId, toId, fromEvent, toEvent});
    return *this;
}

VrmlWriter& VrmlWriter::flushRoutes()
{
    for (const QueuedRoute& route : routes_) {
        putText("ROUTE L").putInt(route.fromId).putChar('.').putText(route.fromEvent);
        putText(" TO L").putInt(route.toId).putChar('.').putText(route.toEvent).putChar('\n');
    }
    routes_.clear();
    return *this;
}

VrmlWriter& VrmlWriter::requireProto(ProtoWriter fn)
{
    if (protos_.add(fn))
        fn(*this);
    return *this;
}

VrmlWriter& VrmlWriter::setView(float scaleSetting, const Vec3& mins, const Vec3& maxs)
{
    const double s = scaleSetting;
    double halfExtent = 0.0;
    for (int i = 0; i < 3; ++i) {
        centre[i] = static_cast<float>(std::floor((s * (static_cast<double>(mins[i]) + maxs[i]) + 1.0) * 0.5) / s);
        halfExtent = std::max(halfExtent, (static_cast<double>(maxs[i]) - mins[i]) * 0.5);
    }
    scale = scaleSetting;
    if (halfExtent > 0.0 && s >= kMaxHalfExtent / halfExtent)
        scale = static_cast<float>(kMaxHalfExtent / halfExtent);
    return *this;
}

void VrmlWriter::flushX3dWord()
{
    if (wordLength_ == 0)
        return;
    static constexpr std::pair<std::string_view, std::string_view> kKeywords[] = {
        {"eventIn", "inputOnly"},
        {"eventOut", "outputOnly"},
        {"field", "initializeOnly"},
        {"exposedField", "inputOutput"},
    };
    std::string_view word(word_, wordLength_);
    for (const auto& [vrml, x3d] : kKeywords)
        if (word == vrml)
            word = x3d;
    // A Switch's VRML field "choice" is "children" in X3D; a PROTO's or a
    // Script's own field of that name stays. The list that follows tells
    // them apart: the word waits for the next character that is not white space.
    if (word == "choice" && !x3dString_ && !x3dComment_) {
        choicePending_ = true;
        wordLength_ = 0;
        return;
    }
    for (char c : word)
        putVrmlChar(c);
    wordLength_ = 0;
}

void VrmlWriter::putX3dChar(char c)
{
    if (choicePending_) {
        if ((c == ' ' || c == '\n' || c == '\t') && pendingSpace_.size() < 64) {
            pendingSpace_ += c;
            return;
        }
        choicePending_ = false;
        for (char k : std::string_view(c == '[' ? "children" : "choice"))
            putVrmlChar(k);
        for (char k : pendingSpace_)
            putVrmlChar(k);
        pendingSpace_.clear();
    }
    const bool wordChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (wordChar && !x3dString_ && !x3dComment_) {
        if (longWord_) {
            putVrmlChar(c);
        } else if (wordLength_ == sizeof word_) { // too long for a keyword: written as it comes
            flushX3dWord();
            longWord_ = true;
            putVrmlChar(c);
        } else {
            word_[wordLength_++] = c;
        }
        return;
    }
    longWord_ = false;
    flushX3dWord();
    if (choicePending_) { // the word just ended was "choice": c decides what it is
        putX3dChar(c);
        return;
    }
    if (x3dString_) {
        if (x3dEscaping_)
            x3dEscaping_ = false;
        else if (c == '\\')
            x3dEscaping_ = true;
        else if (c == '"')
            x3dString_ = false;
    } else if (x3dComment_) {
        x3dComment_ = c != '\n';
    } else if (c == '"') {
        x3dString_ = true;
    } else if (c == '#') {
        x3dComment_ = true;
    }
    putVrmlChar(c);
}

VrmlWriter& VrmlWriter::complete()
{
    flushX3dWord();
    if (choicePending_)
        putX3dChar('\n');
    if (!stream_.finished()) {
        flushRoutes();
        stream_.complete();
    }
    return *this;
}

VrmlWriter& VrmlWriter::finish()
{
    complete();
    stream_.finish();
    return *this;
}

} // namespace brushlight

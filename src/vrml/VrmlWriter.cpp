#include "vrml/VrmlWriter.h"

#include "vrml/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace brushlight {

namespace {

// Room for "%.*f" of any finite double at the precisions in use.
constexpr std::size_t kNumberTextSize = 352;
// The largest half-extent of a world in VRML units.
constexpr double kMaxHalfExtent = 2000.0;

// Characters an X3D world's short text may hold and still bypass the keyword
// filter from a clean state: digits (a word that starts with one is never a
// keyword) and everything outside words but quotes and comment marks.
constexpr std::array<bool, 256> kX3dDirect = [] {
    std::array<bool, 256> direct{};
    direct.fill(true);
    for (int c = 'a'; c <= 'z'; ++c)
        direct[c] = direct[c - 'a' + 'A'] = false;
    direct['_'] = direct['"'] = direct['#'] = false;
    return direct;
}();

} // namespace

VrmlWriter::VrmlWriter(const std::string& path, bool compress)
    : stream_(path, compress), compressed_(compress)
{
}

VrmlWriter::VrmlWriter(bool compress) : compressed_(compress) {}

void VrmlWriter::beginList(std::int32_t depth)
{
    stream_.takeText();
    depth_ = depth;
    last_ = '\n';
    inString_ = escaping_ = false;
}

void VrmlWriter::endList(ListText& out)
{
    out.text = stream_.takeText();
    out.depth = depth_;
    out.last = last_;
}

bool VrmlWriter::appendList(const ListText& list)
{
    // A body holds no letters or quotes: from a clean state the keyword
    // filter passes it unchanged and stays clean.
    // (Compact text has no indentation: there the depth is not kept.)
    if (list.depth < 0 || (!compressed_ && list.depth != depth_) || last_ != '\n' || inString_)
        return false;
    if (x3d_ && (wordLength_ != 0 || choicePending_ || x3dString_ || x3dComment_))
        return false;
    stream_.write(list.text.data(), list.text.size());
    last_ = list.last;
    longWord_ = list.last >= '0' && list.last <= '9';
    return true;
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

// How a character changes the plain layout: a line feed (kLineFeed) becomes
// CR LF and starts a line; an opening bracket or brace is one level deeper
// (+1), a closing one less (-1), before the line's indentation; everything
// else is 0.
constexpr std::int8_t kLineFeed = 2;
constexpr std::array<std::int8_t, 256> kPlainLayout = [] {
    std::array<std::int8_t, 256> layout{};
    layout['\n'] = kLineFeed;
    layout['['] = layout['{'] = 1;
    layout[']'] = layout['}'] = -1;
    return layout;
}();

} // namespace

bool VrmlWriter::putShortText(std::string_view s)
{
    if (x3d_) {
        // From a clean state (no word gathered, outside strings and
        // comments) such a text leaves the keyword filter unchanged; a last
        // digit leaves a word that is written as it comes (longWord_).
        if (wordLength_ != 0 || choicePending_ || x3dString_ || x3dComment_ || s.empty())
            return false;
        for (char c : s)
            if (!kX3dDirect[static_cast<unsigned char>(c)])
                return false;
        longWord_ = s.back() >= '0' && s.back() <= '9';
    }
    const std::size_t depth = depth_ > 0 ? static_cast<std::size_t>(depth_) : 0;
    if (depth > kDirectDepth)
        return false;
    // Each character at most opens a line one deeper than the last: tabs, the
    // character, CR (and the tabs' last store may reach 7 bytes further).
    char* out = stream_.reserve(s.size() * (depth + s.size() + 2) + 8);
    char last = last_;
    if (compressed_) { // putCompact, character by character
        bool inString = inString_, escaping = escaping_;
        for (char c : s) {
            if (inString) {
                if (escaping)
                    escaping = false;
                else if (c == '\\')
                    escaping = true;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if ((c == ' ' || c == '\n')
                       && (last == ',' || last == '[' || last == ']' || last == '{' || last == '}')) {
                last = c;
                continue;
            }
            *out++ = c;
            last = c;
        }
        inString_ = inString;
        escaping_ = escaping;
    } else { // putLaidOut, character by character
        std::int32_t d = depth_;
        bool lineStart = last == '\n';
        for (char c : s) {
            const std::int8_t change = kPlainLayout[static_cast<unsigned char>(c)];
            if (change == kLineFeed) {
                *out++ = '\r';
            } else {
                d += change;
                // The line's tabs, eight at a time (the room reserved covers
                // the stores past the last one, which the text overwrites).
                if (lineStart && d > 0) {
                    for (std::int32_t i = 0; i < d; i += 8)
                        numbertext::storeWord(out + i, 0x0909090909090909ull);
                    out += d;
                }
            }
            lineStart = change == kLineFeed;
            *out++ = c;
        }
        if (!s.empty())
            last = s.back();
        depth_ = d;
    }
    last_ = last;
    stream_.advance(out);
    return true;
}

char* VrmlWriter::beginNumber(std::size_t room)
{
    // A number's characters (digits, a sign, a point) are never dropped and
    // change no depth; outside a quoted string they only need the line's
    // indentation before them. In an X3D world they pass the keyword filter
    // unchanged from a clean state.
    if (inString_ || depth_ > kDirectDepth)
        return nullptr;
    if (x3d_ && (wordLength_ != 0 || choicePending_ || x3dString_ || x3dComment_))
        return nullptr;
    char* out = stream_.reserve(room + kDirectDepth);
    if (!compressed_ && last_ == '\n' && depth_ > 0) {
        // The line's tabs, eight at a time: the stores past the last tab stay
        // within kDirectDepth, and the number overwrites them.
        for (std::int32_t i = 0; i < depth_; i += 8)
            numbertext::storeWord(out + i, 0x0909090909090909ull);
        out += depth_;
    }
    return out;
}

void VrmlWriter::endNumber(char* end)
{
    last_ = end[-1];
    if (x3d_) // the number ends in a digit: what follows it is no keyword
        longWord_ = true;
    stream_.advance(end);
}

VrmlWriter& VrmlWriter::putText(std::string_view s)
{
    if (s.size() <= kShortText && putShortText(s))
        return *this;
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
    // The literal is put together first and written as one text (putText
    // lays it out as it would character by character): the quotes and
    // escapes then cost no call per character.
    thread_local std::string literal;
    literal.assign(1, '"');
    for (char c : s) {
        if (c == '"' || c == '\\')
            literal += '\\';
        literal += c;
    }
    literal += '"';
    return putText(literal);
}

VrmlWriter& VrmlWriter::putInt(std::int64_t n)
{
    if (char* out = beginNumber(kNumberRoom)) {
        endNumber(writeSigned(out, n));
        return *this;
    }
    char text[24];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, n);
    return putText(std::string_view(text, static_cast<std::size_t>(end.ptr - text)));
}

VrmlWriter& VrmlWriter::putNumber(double x)
{
    // A map with broken coordinates must still give numbers a browser can read.
    if (!std::isfinite(x))
        x = 0.0;
    const int digits = std::clamp(precision, 0, kMaxFixedDigits);
    std::uint64_t n;
    char* out;
    if (!roundedFixed(x, digits, n) || (out = beginNumber(kNumberRoom)) == nullptr) {
        putNumberExactly(x, digits);
        return *this;
    }
    endNumber(writeFixed(out, std::signbit(x), n, digits, compressed_));
    return *this;
}

char* VrmlWriter::numbersAtOnce(const double* values, int count, std::size_t after)
{
    // A blank after a number's last digit is kept in both layouts and passes
    // the keyword filter.
    constexpr int kMost = 3;
    const int digits = std::clamp(precision, 0, kMaxFixedDigits);
    double x[kMost];
    std::uint64_t n[kMost];
    if (count > kMost)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        x[i] = std::isfinite(values[i]) ? values[i] : 0.0;
        if (!roundedFixed(x[i], digits, n[i]))
            return nullptr;
    }
    char* out = beginNumber(kMost * (kNumberRoom + 1) + after);
    if (out == nullptr)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            *out++ = ' ';
        out = writeFixed(out, std::signbit(x[i]), n[i], digits, compressed_);
    }
    return out;
}

VrmlWriter& VrmlWriter::putNumbers(const double* values, int count)
{
    if (char* out = numbersAtOnce(values, count, 0)) {
        endNumber(out);
        return *this;
    }
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            putChar(' ');
        putNumber(values[i]);
    }
    return *this;
}

VrmlWriter& VrmlWriter::putNumbersAndComma(const double* values, int count)
{
    // ",\n" after a digit: a comma and CR LF in plain text, the line feed
    // dropped in compact text (where it is still the last character seen),
    // neutral to the keyword filter.
    char* out = count > 0 ? numbersAtOnce(values, count, 3) : nullptr;
    if (out == nullptr)
        return putNumbers(values, count).putText(",\n");
    *out++ = ',';
    if (!compressed_) {
        *out++ = '\r';
        *out++ = '\n';
    }
    last_ = '\n';
    if (x3d_)
        longWord_ = false;
    stream_.advance(out);
    return *this;
}

VrmlWriter& VrmlWriter::putIntAndComma(std::int64_t n)
{
    // ", " after a digit: kept whole in plain text, the blank dropped in
    // compact text (where it is still the last character seen), neutral to
    // the keyword filter.
    char* out = beginNumber(kNumberRoom + 2);
    if (out == nullptr)
        return putInt(n).putText(", ");
    out = writeSigned(out, n);
    *out++ = ',';
    if (!compressed_)
        *out++ = ' ';
    last_ = ' ';
    if (x3d_)
        longWord_ = false;
    stream_.advance(out);
    return *this;
}

VrmlWriter& VrmlWriter::putIndexLine(const std::int32_t* indexes, std::size_t count, bool endsList)
{
    // At once where putIntAndComma would write directly and the line fits a
    // buffer; empty and long lines take the calls. Digits, commas, blanks and
    // the line break leave an X3D world's keyword filter as clean as
    // beginNumber found it. Each index stores at most kIndexRoom bytes from
    // its start (writeSigned's stores reach no further than its sign and
    // eight bytes), and the room of one more covers the line's end.
    constexpr std::size_t kIndexRoom = 13; // a sign, ten digits and ", "
    constexpr std::size_t kMostIndexes = 256;
    char* out = count > 0 && count <= kMostIndexes ? beginNumber((count + 1) * kIndexRoom) : nullptr;
    if (out == nullptr) {
        for (std::size_t i = 0; i < count; ++i) {
            if (i + 1 < count || !endsList)
                putIntAndComma(indexes[i]);
            else
                putInt(indexes[i]);
        }
        if (!endsList)
            putText("-1,");
        return putChar('\n');
    }
    for (std::size_t i = 0; i < count; ++i) {
        out = writeSigned(out, indexes[i]);
        if (i + 1 < count || !endsList) {
            *out++ = ',';
            if (!compressed_)
                *out++ = ' ';
        }
    }
    if (!endsList) {
        *out++ = '-';
        *out++ = '1';
        *out++ = ',';
    }
    // The line break: CR LF in plain text; in compact text dropped after a comma.
    if (!compressed_)
        *out++ = '\r';
    if (!compressed_ || endsList)
        *out++ = '\n';
    last_ = '\n';
    longWord_ = false;
    stream_.advance(out);
    return *this;
}

void VrmlWriter::putNumberExactly(double x, int digits)
{
    char text[kNumberTextSize];
    std::uint64_t n;
    if (roundedFixed(x, digits, n)) { // a number the fast paths format, here through putText
        const char* end = writeFixed(text, std::signbit(x), n, digits, compressed_);
        putText(std::string_view(text, static_cast<std::size_t>(end - text)));
        return;
    }
    // From 2^32 units of the last digit: to_chars rounds exactly as printf does.
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, digits);
    std::size_t length = static_cast<std::size_t>(end.ptr - text);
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
    putText(number);
}

void VrmlWriter::positionOf(const Vec3& p, double* xyz) const noexcept
{
    xyz[0] = -(p[1] - centre[1]) * scale;
    xyz[1] = (p[2] - centre[2]) * scale;
    xyz[2] = -(p[0] - centre[0]) * scale;
}

VrmlWriter& VrmlWriter::putPosition(const Vec3& p)
{
    double xyz[3];
    positionOf(p, xyz);
    return putNumbers(xyz, 3);
}

VrmlWriter& VrmlWriter::putVector(const Vec3& v)
{
    const double xyz[3] = {-v[1] * scale, v[2] * scale, -v[0] * scale};
    return putNumbers(xyz, 3);
}

VrmlWriter& VrmlWriter::putSize(const Vec3& v)
{
    const double xyz[3] = {std::fabs(v[1]) * scale, std::fabs(v[2]) * scale, std::fabs(v[0]) * scale};
    return putNumbers(xyz, 3);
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

WorldView worldView(float scaleSetting, const Vec3& mins, const Vec3& maxs)
{
    WorldView view;
    const double s = scaleSetting;
    double halfExtent = 0.0;
    for (int i = 0; i < 3; ++i) {
        view.centre[i] = static_cast<float>(std::floor((s * (static_cast<double>(mins[i]) + maxs[i]) + 1.0) * 0.5) / s);
        halfExtent = std::max(halfExtent, (static_cast<double>(maxs[i]) - mins[i]) * 0.5);
    }
    view.scale = scaleSetting;
    if (halfExtent > 0.0 && s >= kMaxHalfExtent / halfExtent)
        view.scale = static_cast<float>(kMaxHalfExtent / halfExtent);
    return view;
}

VrmlWriter& VrmlWriter::setView(float scaleSetting, const Vec3& mins, const Vec3& maxs)
{
    const WorldView view = worldView(scaleSetting, mins, maxs);
    centre = view.centre;
    scale = view.scale;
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

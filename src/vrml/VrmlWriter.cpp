#include "vrml/VrmlWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace brushlight {

namespace {

// Room for "%.*f" of any finite double at the precisions in use.
constexpr std::size_t kNumberTextSize = 352;
constexpr int kMaxPrecision = 16;
// The largest half-extent of a world in VRML units.
constexpr double kMaxHalfExtent = 2000.0;

} // namespace

VrmlWriter::VrmlWriter(const std::string& path, bool compress)
    : stream_(path, compress), compressed_(compress)
{
}

VrmlWriter& VrmlWriter::putText(std::string_view s)
{
    for (char c : s)
        putChar(c);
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
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(n));
    return putText(text);
}

VrmlWriter& VrmlWriter::putNumber(double x)
{
    // A map with broken coordinates must still give numbers a browser can read.
    if (!std::isfinite(x))
        x = 0.0;
    char text[kNumberTextSize];
    int digits = std::clamp(precision, 0, kMaxPrecision);
    std::snprintf(text, sizeof text, "%.*f", digits, x);
    std::size_t length = std::strlen(text);
    if (std::memchr(text, '.', length) != nullptr) {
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

VrmlWriter& VrmlWriter::complete()
{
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

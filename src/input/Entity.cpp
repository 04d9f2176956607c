#include "input/Entity.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace brushlight {

namespace {

char lowerAscii(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(const char* a, const char* b) noexcept
{
    for (; *a && lowerAscii(*a) == lowerAscii(*b); ++a, ++b) {
    }
    return lowerAscii(*a) == lowerAscii(*b);
}

bool isWhiteSpace(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The "C" locale for number parsing, so a user's locale with a decimal comma
// does not change how maps read.
locale_t numericLocale() noexcept
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// True when text begins with an integer: white space, an optional sign and
// at least one digit.
bool beginsWithInt(const char* text) noexcept
{
    while (isWhiteSpace(*text))
        ++text;
    if (*text == '+' || *text == '-')
        ++text;
    return *text >= '0' && *text <= '9';
}

// The number text begins with, as strtod reads it in the "C" locale, when a
// float holds it; false for text without a number, for infinities and NaNs
// and for numbers beyond the float range (which a cast could not convert).
// end is set past the number.
bool readFloat(const char* text, float& out, const char*& end) noexcept
{
    char* stop = nullptr;
    const locale_t locale = numericLocale();
    const double number = locale ? strtod_l(text, &stop, locale) : std::strtod(text, &stop);
    end = stop;
    if (stop == text || !std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max())
        return false;
    out = static_cast<float>(number);
    return true;
}

} // namespace

std::int32_t leadingInt(const char* text) noexcept
{
    while (isWhiteSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    // Held one past the 32-bit range so that both limits come out right.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value < limit)
            value = value * 10 + (*text - '0');
    if (value > limit)
        value = limit;
    if (negative)
        return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(value == limit ? limit - 1 : value);
}

double leadingFloat(const char* text) noexcept
{
    if (const locale_t locale = numericLocale())
        return strtod_l(text, nullptr, locale);
    return std::strtod(text, nullptr);
}

const char* Entity::value(const char* key) const noexcept
{
    if (!key)
        return nullptr;
    for (const KeyValue& pair : *this)
        if (equalsIgnoringCase(pair.key, key))
            return pair.value;
    return nullptr;
}

bool Entity::getInt(const char* key, std::int32_t& out) const noexcept
{
    const char* text = value(key);
    if (!text || !beginsWithInt(text))
        return false;
    out = leadingInt(text);
    return true;
}

bool Entity::getFloat(const char* key, float& out) const noexcept
{
    const char* text = value(key);
    const char* end = nullptr;
    return text && readFloat(text, out, end);
}

bool Entity::getOrigin(Vec3& out) const noexcept { return getVector("origin", out); }

bool Entity::getVector(const char* key, Vec3& out) const noexcept
{
    const char* text = value(key);
    if (!text)
        return false;
    for (float& component : out) {
        const char* end = nullptr;
        if (!readFloat(text, component, end))
            return false;
        text = end;
        while (*text && *text != ' ')
            ++text;
    }
    return true;
}

bool Entity::getSubmodel(std::int32_t& out) const noexcept
{
    const char* text = value("model");
    if (!text || *text != '*')
        return false;
    out = leadingInt(text + 1);
    return out > 0;
}

std::int32_t Entity::spawnflags() const noexcept
{
    const char* text = value("spawnflags");
    return text ? leadingInt(text) : 0;
}

Vec3 Entity::angleDirection() const noexcept
{
    float angle = 0;
    getFloat("angle", angle);
    if (angle == -1)
        return {0, 0, 1};
    if (angle == -2)
        return {0, 0, -1};
    const double radians = degreesToRadians(angle);
    return {static_cast<float>(std::cos(radians)), static_cast<float>(std::sin(radians)), 0};
}

double degreesToRadians(float degrees) noexcept
{
    return static_cast<double>(degrees) * 3.141592653589793 * (1.0 / 180);
}

} // namespace brushlight

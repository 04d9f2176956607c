/*
 * Holds the less common paths behind the inline number writers: integers of nine digits or more,
 * fixed-point numbers too long for the short form, and fractions of exactly one half. Digits are
 * produced from the last to the first, so each writer settles the length before it stores them.
 */
#include "vrml/NumberText.h"

#include <cmath>

namespace brushlight::numbertext {

namespace {

constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// Writes the count last digits of n (leading zeros included) ending at end,
// two at a time.
void writeDigitsBackwards(char* end, std::uint64_t n, std::ptrdiff_t count)
{
    char* p = end;
    for (; count >= 2; count -= 2, n /= 100) {
        const std::size_t pair = static_cast<std::size_t>(n % 100) * 2;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
    }
    if (count > 0)
        *--p = static_cast<char>('0' + n % 10);
}

} // namespace

char* writeLongUnsigned(char* out, std::uint64_t n)
{
    int length = 1;
    // The bound of 20 keeps the index inside the table; 0 still counts as one digit.
    while (length < 20 && n >= kWholePowersOfTen[length])
        ++length;
    writeDigitsBackwards(out + length, n, length);
    return out + length;
}

bool roundsUpFromHalf(double magnitude, double scale, double scaled, std::uint64_t whole)
{
    // The fused multiply-add gives the exact product less the rounded one. With two digits 0.125
    // scales to 12.5 without error and stays at the even 12, while 0.375 scales to 37.5 and goes
    // up to 38.
    const double error = std::fma(magnitude, scale, -scaled);
    return error > 0 || (error == 0 && (whole & 1) != 0);
}

char* writeLongFixed(char* out, std::uint64_t n, int digits, bool compact)
{
    const std::uint64_t whole = n / kWholePowersOfTen[digits];
    const std::uint64_t fraction = n - whole * kWholePowersOfTen[digits];
    if (!(compact && whole == 0 && fraction != 0))
        out = writeUnsigned(out, whole);
    if (fraction == 0)
        return out;
    *out++ = '.';
    // All the digits are stored first so that leading zeros survive: 2500000 at 8 digits becomes
    // 02500000, then 025 once the end is trimmed. The trimming stops because the fraction is not
    // zero here.
    char* end = out + digits;
    writeDigitsBackwards(end, fraction, digits);
    while (end[-1] == '0')
        --end;
    return end;
}

} // namespace brushlight::numbertext

#include "vrml/NumberText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace brushlight;

namespace {

// The formatter the writer used before the eight-digit conversion, kept as
// the reference: digits two at a time from the last, then the fraction's
// trailing zeros cut.
namespace reference {

constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

char* writeUnsigned(char* out, std::uint64_t n)
{
    int length = 1;
    while (length < 20 && n >= kWholePowersOfTen[length])
        ++length;
    char* end = out + length;
    char* p = end;
    while (n >= 100) {
        const std::size_t pair = static_cast<std::size_t>(n % 100) * 2;
        n /= 100;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
    }
    if (n >= 10) {
        *--p = kDigitPairs[n * 2 + 1];
        *--p = kDigitPairs[n * 2];
    } else {
        *--p = static_cast<char>('0' + n);
    }
    return end;
}

char* writeFixed(char* out, bool negative, std::uint64_t n, int digits, bool compact)
{
    if (negative)
        *out++ = '-';
    const std::uint64_t whole = n / kWholePowersOfTen[digits];
    std::uint64_t fraction = n - whole * kWholePowersOfTen[digits];
    if (!(compact && whole == 0 && fraction != 0))
        out = writeUnsigned(out, whole);
    if (fraction == 0)
        return out;
    *out++ = '.';
    char* const end = out + digits;
    char* p = end;
    for (; p - out >= 2; fraction /= 100) {
        const std::size_t pair = static_cast<std::size_t>(fraction % 100) * 2;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
    }
    if (p > out)
        *--p = static_cast<char>('0' + fraction % 10);
    p = end;
    while (p[-1] == '0')
        --p;
    return p;
}

} // namespace reference

constexpr char kUntouched = '\x7f';

// A writer's text, and whether it stored nothing beyond kNumberRoom bytes
// from its start.
struct Written {
    std::string text;
    bool withinScratch;
};

template <typename Write>
Written written(Write write)
{
    char buffer[kNumberRoom + 16];
    std::fill(std::begin(buffer), std::end(buffer), kUntouched);
    const char* end = write(buffer);
    Written w{std::string(static_cast<const char*>(buffer), end), true};
    for (const char* p = buffer + kNumberRoom; p < std::end(buffer); ++p)
        w.withinScratch = w.withinScratch && *p == kUntouched;
    return w;
}

std::string referenceFixed(bool negative, std::uint64_t n, int digits, bool compact)
{
    char text[64];
    return std::string(text, reference::writeFixed(text, negative, n, digits, compact));
}

// Values of n to try at every size: all small ones, those beside each power
// of ten and of 2^32 (the largest n roundedFixed gives), and random ones of
// every length up to 20 digits.
std::vector<std::uint64_t> sampleValues()
{
    std::vector<std::uint64_t> values;
    for (std::uint64_t n = 0; n < 100000; ++n)
        values.push_back(n);
    for (const std::uint64_t power : kWholePowersOfTen)
        for (std::uint64_t d = 0; d < 4; ++d) {
            values.push_back(power + d);
            values.push_back(power - 1 - d);
        }
    for (std::uint64_t d = 0; d < 4; ++d) {
        values.push_back((std::uint64_t{1} << 32) - d);
        values.push_back(std::numeric_limits<std::uint64_t>::max() - d);
    }
    std::mt19937_64 random(29);
    for (int i = 0; i < 100000; ++i)
        values.push_back(random() >> (random() % 64));
    return values;
}

} // namespace

// Integers: the text to_chars gives, for every value below 10^8 (all the
// eight-digit conversion takes) and for longer ones, signed ones and the
// extremes; never a byte stored beyond kNumberRoom.
TEST(NumberText, IntegersAreTheirDecimalText)
{
    std::size_t differences = 0;
    char expected[24];
    auto check = [&](std::uint64_t n) {
        char text[32];
        const char* end = writeUnsigned(text, n);
        const char* expectedEnd = std::to_chars(expected, expected + sizeof expected, n).ptr;
        if (std::string_view(text, end) != std::string_view(expected, expectedEnd) && ++differences <= 5)
            ADD_FAILURE() << n << " written as " << std::string(static_cast<const char*>(text), end);
    };
    for (std::uint64_t n = 0; n < kWholePowersOfTen[8]; ++n)
        check(n);
    for (const std::uint64_t n : sampleValues())
        check(n);
    EXPECT_EQ(differences, 0u);

    for (const std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-7}, std::int64_t{-10},
                                 std::int64_t{-99999999}, std::int64_t{-100000000}, std::int64_t{2147483647},
                                 std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        const Written w = written([&](char* out) { return writeSigned(out, n); });
        EXPECT_EQ(w.text, std::to_string(n));
        EXPECT_TRUE(w.withinScratch) << n;
    }
    for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{5}, std::uint64_t{12345678},
                                  std::numeric_limits<std::uint64_t>::max()})
        EXPECT_TRUE(written([&](char* out) { return writeUnsigned(out, n); }).withinScratch) << n;
}

// Fixed-point text from the rounded digits: the earlier formatter's text in
// both layouts and with either sign, at every precision, for all the small
// values, the edges of every digit count and random values; every text fits
// and stores within kNumberRoom bytes.
TEST(NumberText, FixedTextIsTheEarlierFormattersText)
{
    const std::vector<std::uint64_t> values = sampleValues();
    for (int digits = 0; digits <= kMaxFixedDigits; ++digits) {
        std::size_t differences = 0;
        for (const std::uint64_t n : values) {
            if (n > (std::uint64_t{1} << 32) && n / kWholePowersOfTen[digits] >= kWholePowersOfTen[10])
                continue; // longer than any text of a value roundedFixed takes
            for (const bool compact : {false, true})
                for (const bool negative : {false, true}) {
                    const Written w = written([&](char* out) { return writeFixed(out, negative, n, digits, compact); });
                    const std::string expected = referenceFixed(negative, n, digits, compact);
                    if ((w.text != expected || !w.withinScratch || w.text.size() > kNumberRoom)
                        && ++differences <= 5)
                        ADD_FAILURE() << n << " at " << digits << " digits" << (compact ? " compact" : "")
                                      << (negative ? " negative" : "") << ": " << w.text << " instead of "
                                      << expected << (w.withinScratch ? "" : ", stored past its room");
                }
        }
        EXPECT_EQ(differences, 0u) << digits << " digits";
    }
    // Every value the default precision formats in one conversion, in plain text.
    std::size_t differences = 0;
    for (std::uint64_t n = 0; n < kWholePowersOfTen[8]; n += 1 + n % 3) {
        char text[64], expected[64];
        const char* end = writeFixed(text, false, n, 4, false);
        const char* expectedEnd = reference::writeFixed(expected, false, n, 4, false);
        if (std::string_view(text, end) != std::string_view(expected, expectedEnd) && ++differences <= 5)
            ADD_FAILURE() << n << ": " << std::string(static_cast<const char*>(text), end);
    }
    EXPECT_EQ(differences, 0u);
}

// From a double: "%.*f" with the trailing zeros cut, for ties (printf rounds
// them to even), values beside them, tiny and huge values, negative zero and
// the edge of the range roundedFixed takes; beyond it (and for NaN and the
// infinities) it declines.
TEST(NumberText, RoundedTextIsPrintfsText)
{
    std::vector<double> values = {0.0, -0.0, 5e-324, -5e-324, 1e-300, 2.2250738585072014e-308, 1e300, -1e300,
                                  std::numeric_limits<double>::max(), 0.5, 1.5, 2.5, -2.5, 0.125, 0.375,
                                  1.0 / 3, 2.0 / 3, 0.0049999999999999999, 123456789.123456789};
    std::mt19937_64 random(31);
    for (int digits = 0; digits <= kMaxFixedDigits; ++digits) {
        const double unit = 1 / numbertext::kPowersOfTen[digits];
        for (int i = 0; i < 3000; ++i) {
            const double tie = (static_cast<double>(random() % 2000000) + 0.5) * unit;
            values.push_back(tie);
            values.push_back(-tie);
            values.push_back(std::nextafter(tie, 0.0));
            values.push_back(std::nextafter(tie, 1e300));
        }
        const double edge = 4294967296.0 * unit;
        for (const double x : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1e300), edge - unit / 2})
            values.push_back(x), values.push_back(-x);
    }
    for (int i = 0; i < 20000; ++i) {
        const double x = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random),
                                    static_cast<int>(random() % 80) - 60);
        values.push_back(x);
        values.push_back(static_cast<float>(x));
    }
    for (int digits = 0; digits <= kMaxFixedDigits; ++digits) {
        std::size_t differences = 0, formatted = 0;
        for (const double x : values) {
            std::uint64_t n;
            if (!roundedFixed(x, digits, n)) {
                EXPECT_GE(std::fabs(x) * numbertext::kPowersOfTen[digits], 4294967296.0) << x;
                continue;
            }
            ++formatted;
            char text[400];
            std::snprintf(text, sizeof text, "%.*f", digits, x);
            std::string expected = text;
            if (digits > 0) {
                expected.erase(expected.find_last_not_of('0') + 1);
                if (expected.back() == '.')
                    expected.pop_back();
            }
            const Written w = written([&](char* out) { return writeFixed(out, std::signbit(x), n, digits, false); });
            if (w.text != expected && ++differences <= 5)
                ADD_FAILURE() << std::setprecision(17) << x << " at " << digits << " digits: " << w.text
                              << " instead of " << expected;
        }
        EXPECT_EQ(differences, 0u) << digits << " digits";
        EXPECT_GT(formatted, 12000u) << digits << " digits";
    }
    std::uint64_t n;
    for (const double x : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(roundedFixed(x, 4, n)) << x;
}

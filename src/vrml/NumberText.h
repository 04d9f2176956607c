#pragma once
// NumberText: the characters of the numbers in a world's text, written
// straight into a buffer. Integers are decimal; a fixed-point number is the
// text "%.*f" gives for it with the trailing zeros of the fraction (and a bare
// point) cut, and in compact text without the 0 before the point.
//
//   std::uint64_t n;
//   if (roundedFixed(x, 4, n))
//       end = writeFixed(out, std::signbit(x), n, 4, compact);
//
// The writers store into at most kNumberRoom bytes from where they start:
// the text, and at times bytes past its end (whole 8-byte words, the
// fraction's cut zeros), which the next text written there overwrites.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brushlight {

// The most digits after the point the writers take.
constexpr int kMaxFixedDigits = 16;
// What writeUnsigned, writeSigned and writeFixed store into at most: the
// longest text is 28 bytes (a sign, ten digits before the point of a value
// below 2^32 units of the last digit, the point and sixteen digits after it;
// an integer's sign and twenty digits), and no store goes further.
constexpr std::size_t kNumberRoom = 32;

// 10^0 to 10^19, every power of ten below 2^64.
inline constexpr std::uint64_t kWholePowersOfTen[20] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull, 1000000000ull,
    10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull, 100000000000000ull,
    1000000000000000ull, 10000000000000000ull, 100000000000000000ull, 1000000000000000000ull,
    10000000000000000000ull};

namespace numbertext {

// Stores the eight bytes of w at out, its lowest byte first on every machine.
inline void storeWord(char* out, std::uint64_t w)
{
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    std::memcpy(out, &w, sizeof w);
}

// The four decimal digits of each value below 10^4 in the 32-bit lanes of
// word (one lane in a 32-bit word, two in a 64-bit one), with leading
// zeros, as values 0 to 9, one a byte, the most significant in the lane's
// lowest byte. The lanes' pairs are split at once, each in a 16-bit lane,
// then their digits (x * 10486 >> 20 is x / 100 below 10^4, x * 103 >> 10 is
// x / 10 below 100), so no digit waits for another.
template <typename Word>
Word laneDigitValues(Word word)
{
    const Word hundreds = ((word * 10486) >> 20) & static_cast<Word>(0x0000007F0000007Full);
    const Word pairs = ((word - 100 * hundreds) << 16) + hundreds;
    const Word tens = ((pairs * 103) >> 10) & static_cast<Word>(0x000F000F000F000Full);
    return ((pairs - 10 * tens) << 8) + tens;
}

// Below 10^4: the four digits of n.
inline std::uint32_t fourDigitValues(std::uint32_t n) { return laneDigitValues(n); }

// Below 10^8: the eight digits of n, the first four in the low lane.
inline std::uint64_t digitValues(std::uint32_t n)
{
    return laneDigitValues((n / 10000) | (std::uint64_t{n % 10000} << 32));
}

constexpr std::uint64_t kAsciiZeros = 0x3030303030303030ull;

// The count of decimal digits of n below 10^8 (1 for 0), from n alone, not
// from its digits: where the next text starts is known early, while the
// digits are still being worked out. The bit length times log10(2)
// (1233 / 4096) is the count less one, or one less still below the power of
// ten it reaches. n | 1 has the count of n (the powers of ten but 1 are
// even) and makes 0 count as one digit.
inline int decimalLength(std::uint32_t n)
{
    const std::uint32_t odd = n | 1;
    const int guess = (std::bit_width(odd) * 1233) >> 12;
    return guess + (odd >= kWholePowersOfTen[guess] ? 1 : 0);
}

// Digits from the loop of pairs, for values of 10^8 and more.
char* writeLongUnsigned(char* out, std::uint64_t n);

} // namespace numbertext

// Writes n in decimal at out; returns the end.
inline char* writeUnsigned(char* out, std::uint64_t n)
{
    if (n >= kWholePowersOfTen[8])
        return numbertext::writeLongUnsigned(out, n);
    const int length = numbertext::decimalLength(static_cast<std::uint32_t>(n));
    // Without the leading zeros: the digits shifted by their count. Most
    // integers (indexes) have four digits at most.
    if (n < kWholePowersOfTen[4]) {
        const std::uint32_t digits = numbertext::fourDigitValues(static_cast<std::uint32_t>(n));
        numbertext::storeWord(out, (digits + std::uint32_t{0x30303030}) >> (8 * (4 - length)));
        return out + length;
    }
    const std::uint64_t digits = numbertext::digitValues(static_cast<std::uint32_t>(n));
    numbertext::storeWord(out, (digits + numbertext::kAsciiZeros) >> (8 * (8 - length)));
    return out + length;
}

// Writes n in decimal at out, a minus sign first when it is negative; returns the end.
inline char* writeSigned(char* out, std::int64_t n)
{
    std::uint64_t magnitude = static_cast<std::uint64_t>(n);
    if (n < 0) {
        *out++ = '-';
        magnitude = 0 - magnitude;
    }
    return writeUnsigned(out, magnitude);
}

namespace numbertext {

// Whether the exact |x| * scale, whose double product scaled has the
// fraction one half, rounds up from whole (see roundedFixed).
bool roundsUpFromHalf(double magnitude, double scale, double scaled, std::uint64_t whole);

inline constexpr double kPowersOfTen[kMaxFixedDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                                             1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

// writeFixed beyond the short form.
char* writeLongFixed(char* out, std::uint64_t n, int digits, bool compact);

} // namespace numbertext

// The whole number "%.*f" writes the digits of for x (|x| times 10^digits,
// rounded as printf rounds: the exact value to the nearest, a tie to the even
// one), or false when x is too large for it (|x| times 10^digits from 2^32)
// or is no finite number. digits is 0 to kMaxFixedDigits.
//
// Below 2^32 the product is rounded to a multiple of its last place, which is
// at most 2^-21, and so are its fraction and that minus one half: unless the
// fraction is one half, the exact product lies on the same side of the half
// (it is within half a last place of the rounded one). At one half, the
// product's rounding error (exact, from a fused multiply-add) decides, and
// none at all makes a tie. The half is decided apart, so that the common
// case stays small enough to inline. Below 2^32 truncation is the floor, and
// the whole part converts back exactly.
inline bool roundedFixed(double x, int digits, std::uint64_t& n)
{
    const double magnitude = x < 0 ? -x : x;
    const double scale = numbertext::kPowersOfTen[digits];
    const double scaled = magnitude * scale;
    if (!(scaled < 4294967296.0))
        return false;
    // (Signed conversions: one instruction each way.)
    const auto whole = static_cast<std::int64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole); // exact
    n = static_cast<std::uint64_t>(whole);
    // Rounding up from above the half is added, not branched on: the
    // fractions of coordinates follow no pattern a branch could learn.
    n += fraction > 0.5 ? 1 : 0;
    if (fraction == 0.5 && numbertext::roundsUpFromHalf(magnitude, scale, scaled, n))
        ++n;
    return true;
}

// The text of a number that roundedFixed gave n for at digits (0 to
// kMaxFixedDigits): a minus sign when negative (the sign bit of x, so -0 too),
// the whole part, and the fraction's digits up to the last that is not zero
// after a point (none at all when they are all zero). compact drops the whole
// part's 0 when a fraction follows. Returns the end.
//
// Most numbers (below 10^8 in units of the last digit, with one to seven
// digits after the point) take one conversion of eight digits at once: the
// whole part is its first 8 - digits of them, the fraction the rest. The
// whole part's length comes from comparisons with n, so the text after it
// need not wait for the digits.
inline char* writeFixed(char* out, bool negative, std::uint64_t n, int digits, bool compact)
{
    // The sign and the fraction are stored whether or not they are written,
    // and only counted where they are: coordinates follow no pattern of
    // signs or of whole values a branch could learn.
    *out = '-';
    out += negative ? 1 : 0;
    if (digits == 0)
        return writeUnsigned(out, n);
    if (digits > 7 || n >= kWholePowersOfTen[8])
        return numbertext::writeLongFixed(out, n, digits, compact);
    const int wholeDigits = 8 - digits; // 1 to 7
    const std::uint64_t values = numbertext::digitValues(static_cast<std::uint32_t>(n));
    const std::uint64_t fraction = values >> (8 * wholeDigits);
    // The whole part from its first digit that is not zero; a zero whole part
    // is its last digit, or nothing in compact text before a fraction (then
    // any n but 0 has one).
    int wholeLength = numbertext::decimalLength(static_cast<std::uint32_t>(n)) - digits;
    if (wholeLength <= 0)
        wholeLength = compact && n != 0 ? 0 : 1;
    const std::uint64_t text = values + numbertext::kAsciiZeros;
    numbertext::storeWord(out, text >> (8 * (wholeDigits - wholeLength)));
    out += wholeLength;
    // The point and the fraction up to its last digit that is not zero (the
    // highest such byte); no byte at all for a zero fraction.
    *out = '.';
    numbertext::storeWord(out + 1, text >> (8 * wholeDigits));
    const int fractionLength = (64 - std::countl_zero(fraction) + 7) / 8;
    return out + (fraction != 0 ? 1 : 0) + fractionLength;
}

} // namespace brushlight

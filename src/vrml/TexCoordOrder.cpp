#include "vrml/TexCoordOrder.h"

#include <algorithm>
#include <bit>

namespace brushlight {

namespace {

// A float's bits as an unsigned value that sorts as the float does (the
// negative values' bits flipped below the positive ones; NaNs go to the ends).
std::uint32_t orderedBits(float f)
{
    const auto bits = std::bit_cast<std::uint32_t>(f);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

float fromOrderedBits(std::uint32_t bits)
{
    return std::bit_cast<float>((bits & 0x80000000u) != 0 ? bits & 0x7fffffffu : ~bits);
}

// A sort key: the value above, the position in the sequence below, so equal
// values keep sequence order and every key is distinct.
std::uint64_t makeKey(float value, std::size_t position)
{
    return std::uint64_t{orderedBits(value)} << 32 | static_cast<std::uint32_t>(position);
}

float keyValue(std::uint64_t key) { return fromOrderedBits(static_cast<std::uint32_t>(key >> 32)); }

std::size_t keyPosition(std::uint64_t key) { return static_cast<std::uint32_t>(key); }

// The end of the cluster starting at keys[first], among keys sorted by value
// up to end: the run of values each nearly equal to the one before. Returns 0
// when the run spreads wider than the tolerance. Subtraction rounds
// monotonically, so when the run's first and last values are nearly equal,
// so are any two of its members, and a value outside the run is farther from
// every member than from the run's neighbouring end, which it is not nearly
// equal to. A NaN, or an infinity (minus itself a NaN), is not nearly equal
// even to itself, so a run holding one is refused.
std::size_t clusterEnd(const std::vector<std::uint64_t>& keys, std::size_t first, std::size_t end)
{
    std::size_t last = first;
    while (last + 1 < end && nearlyEqual(keyValue(keys[last]), keyValue(keys[last + 1])))
        ++last;
    return nearlyEqual(keyValue(keys[first]), keyValue(keys[last])) ? last + 1 : 0;
}

} // namespace

void stableSortByTexCoord(const std::vector<CornerRecord>& records, std::vector<std::int32_t>& order)
{
    std::stable_sort(order.begin(), order.end(), [&records](std::int32_t a, std::int32_t b) {
        return compareTexCoord(records[static_cast<std::size_t>(a)], records[static_cast<std::size_t>(b)]) < 0;
    });
}

bool sortSeparatedByTexCoord(const std::vector<CornerRecord>& records, std::vector<std::int32_t>& order,
                             std::vector<std::uint64_t>& keys)
{
    const std::size_t n = order.size();
    auto recordAt = [&](std::size_t position) -> const CornerRecord& {
        return records[static_cast<std::size_t>(order[position])];
    };
    keys.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        keys[k] = makeKey(recordAt(k).u, k);
    std::sort(keys.begin(), keys.end());
    for (std::size_t first = 0; first < n;) {
        const std::size_t end = clusterEnd(keys, first, n);
        if (end == 0)
            return false;
        if (end - first > 1) {
            // One u for the whole cluster: v decides, then sequence order.
            for (std::size_t k = first; k < end; ++k)
                keys[k] = makeKey(recordAt(keyPosition(keys[k])).v, keyPosition(keys[k]));
            std::sort(keys.begin() + first, keys.begin() + end);
            for (std::size_t vFirst = first; vFirst < end;) {
                const std::size_t vEnd = clusterEnd(keys, vFirst, end);
                if (vEnd == 0)
                    return false;
                if (vEnd - vFirst > 1)
                    std::sort(keys.begin() + vFirst, keys.begin() + vEnd,
                              [](std::uint64_t a, std::uint64_t b) { return keyPosition(a) < keyPosition(b); });
                vFirst = vEnd;
            }
        }
        first = end;
    }
    // The keys' positions say where each sorted entry was; order is rewritten
    // from them through the keys, which then hold the entries themselves.
    for (std::uint64_t& key : keys)
        key = static_cast<std::uint32_t>(order[keyPosition(key)]);
    for (std::size_t k = 0; k < n; ++k)
        order[k] = static_cast<std::int32_t>(keys[k]);
    return true;
}

void sortByTexCoord(const std::vector<CornerRecord>& records, std::vector<std::int32_t>& order,
                    std::vector<std::uint64_t>& keys)
{
    if (!sortSeparatedByTexCoord(records, order, keys))
        stableSortByTexCoord(records, order);
}

} // namespace brushlight

#pragma once
// The tolerant (u, v) order of texture coordinates that the geometry writer
// sorts a faceset's corners by. Two coordinates closer than the tolerance are
// one; the order is not transitive in general (a chain of values each close to
// the next), so the reference sort is a merge sort, and the order it leaves
// is what the written worlds hold. The fast sort gives that same order
// wherever it can prove the outcome is the same.

#include "vrml/GeometryWriter.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace brushlight {

// Two texture coordinates closer than this are one.
constexpr float kTexCoordTolerance = 0.00005f;

inline bool nearlyEqual(float a, float b) { return std::fabs(a - b) <= kTexCoordTolerance; }

// Tolerant (u, v) order: u decides unless the two are nearly equal, then v.
inline int compareTexCoord(const CornerRecord& a, const CornerRecord& b)
{
    if (!nearlyEqual(a.u, b.u))
        return a.u < b.u ? -1 : 1;
    if (!nearlyEqual(a.v, b.v))
        return a.v < b.v ? -1 : 1;
    return 0;
}

// The reference sort: std::stable_sort of the sequence order (indexes into
// records) under compareTexCoord of their records. It never leaves its range
// whatever the comparisons say, and the permutation it makes depends on the
// comparisons alone, so sorting indexes gives the records' own order.
void stableSortByTexCoord(const std::vector<CornerRecord>& records, std::vector<std::int32_t>& order);

// The fast sort: when the coordinates fall into well separated clusters (the
// u values into groups each within the tolerance and more than it apart, and
// within each such group the v values alike; every value finite),
// compareTexCoord is a strict weak order over them, so every stable sort
// gives one result; this one sorts 64-bit keys (value, position) and puts the
// members of a cluster back in sequence order. Returns false, order
// untouched, when the values are not so separated. keys is working storage.
bool sortSeparatedByTexCoord(const std::vector<CornerRecord>& records, std::vector<std::int32_t>& order,
                             std::vector<std::uint64_t>& keys);

// Sorts order as stableSortByTexCoord does: the fast sort where it applies,
// else the reference sort.
void sortByTexCoord(const std::vector<CornerRecord>& records, std::vector<std::int32_t>& order,
                    std::vector<std::uint64_t>& keys);

} // namespace brushlight

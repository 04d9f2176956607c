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

// Working storage of the fast sort, kept by the caller so that a run of
// sorts reuses it. Entries are positions in the sequence being sorted.
struct TexCoordSortWork {
    std::vector<float> u, v;              // per position
    std::vector<std::uint32_t> sequence;  // positions: in order, then the result
    std::vector<std::uint32_t> sorted;    // positions by v
    std::vector<std::uint32_t> bucket;    // per position: its bucket
    std::vector<std::uint32_t> counts;    // per bucket
};

// The fast sort: when the coordinates fall into well separated clusters (the
// u values into groups each within the tolerance and more than it apart, and
// within each such group the v values alike; every value finite),
// compareTexCoord is a strict weak order over them, so every stable sort
// gives one result: the clusters in (u, v) order, each cluster's entries in
// sequence order. This one finds it with stable bucket sorts by v and then
// by u, and sorts again only the clusters whose members' values are not all
// the same. Returns false, order untouched, when the values are not so
// separated.
bool sortSeparatedByTexCoord(const std::vector<CornerRecord>& records, std::vector<std::int32_t>& order,
                             TexCoordSortWork& work);

// Sorts order as stableSortByTexCoord does: the fast sort where it applies,
// else the reference sort.
void sortByTexCoord(const std::vector<CornerRecord>& records, std::vector<std::int32_t>& order,
                    TexCoordSortWork& work);

} // namespace brushlight

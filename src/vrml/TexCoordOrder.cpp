#include "vrml/TexCoordOrder.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace brushlight {

namespace {

// Buckets larger than this are sorted with a merge sort instead of by insertion.
constexpr std::size_t kInsertionLimit = 16;

// Sorts the positions 0 to n - 1 by values[position] into out (equal values
// in position order, though the callers do not need it); false, when a value
// is not finite. A bucket sort:
// as many buckets as values, evenly over the values' range (the bucket rises
// with the value), dealt out in position order, then each bucket sorted by
// insertion, or by a merge sort where many values share a bucket, so that
// skewed values stay O(n log n). bucketOf and counts are working storage.
bool sortPositionsByValue(const std::vector<float>& values, std::vector<std::uint32_t>& out,
                          std::vector<std::uint32_t>& bucketOf, std::vector<std::uint32_t>& counts)
{
    const std::size_t n = values.size();
    out.resize(n);
    if (n == 0)
        return true;
    float lo = values[0], hi = values[0];
    for (const float x : values) {
        if (!std::isfinite(x))
            return false;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    const double scale = hi > lo ? static_cast<double>(n - 1) / (static_cast<double>(hi) - lo) : 0.0;
    bucketOf.resize(n);
    counts.assign(n + 1, 0);
    for (std::size_t k = 0; k < n; ++k) {
        const double place = (static_cast<double>(values[k]) - lo) * scale;
        bucketOf[k] = std::min(static_cast<std::uint32_t>(place), static_cast<std::uint32_t>(n - 1));
        ++counts[bucketOf[k] + 1];
    }
    for (std::size_t b = 1; b <= n; ++b)
        counts[b] += counts[b - 1];
    for (std::uint32_t k = 0; k < n; ++k)
        out[counts[bucketOf[k]]++] = k;
    // counts[b] is now the end of bucket b.
    auto before = [&values](std::uint32_t a, std::uint32_t b) { return values[a] < values[b]; };
    for (std::size_t b = 0, first = 0; b < n; first = counts[b++]) {
        const std::size_t end = counts[b];
        if (end - first > kInsertionLimit) {
            std::stable_sort(out.begin() + first, out.begin() + end, before);
            continue;
        }
        for (std::size_t i = first + 1; i < end; ++i) {
            const std::uint32_t entry = out[i];
            std::size_t j = i;
            for (; j > first && before(entry, out[j - 1]); --j)
                out[j] = out[j - 1];
            out[j] = entry;
        }
    }
    return true;
}

// Numbers the clusters of the values along sorted (positions in value order;
// with groups, in value order within each run of one group, and a new group
// starts a new cluster): cluster[position] gets its cluster's number, starts
// each cluster's first place in sorted. A cluster is a run of values each
// nearly equal to the one before; false when one spreads wider than the
// tolerance. Subtraction rounds monotonically, so when a run's first and last
// values are nearly equal, so are any two of its members, and a value outside
// the run is farther from every member than from the run's neighbouring end,
// which it is not nearly equal to: the clusters are the classes of the
// tolerant order. Written without branches on the values, as where a cluster
// starts is not predictable.
bool numberClusters(const std::vector<float>& values, const std::vector<std::uint32_t>& sorted,
                    const std::vector<std::uint32_t>* groups, std::vector<std::uint32_t>& cluster,
                    std::vector<std::uint32_t>& starts)
{
    const std::size_t n = sorted.size();
    cluster.resize(n);
    starts.resize(n + 1);
    std::uint32_t count = 0; // clusters so far
    float lo = 0, hi = 0;    // the current cluster's first and last value
    bool passed = true;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = sorted[i];
        const float x = values[p];
        const bool newGroup = i == 0 || (groups && (*groups)[sorted[i - 1]] != (*groups)[p]);
        const bool fresh = newGroup | !nearlyEqual(hi, x);
        passed &= !fresh | (i == 0) | nearlyEqual(lo, hi);
        lo = fresh ? x : lo;
        hi = x;
        starts[count] = static_cast<std::uint32_t>(i); // kept when a cluster starts here
        count += fresh ? 1 : 0;
        cluster[p] = count - 1;
    }
    starts.resize(count);
    return passed && nearlyEqual(lo, hi);
}

} // namespace

void stableSortByTexCoord(const std::vector<CornerRecord>& records, std::vector<std::int32_t>& order)
{
    std::stable_sort(order.begin(), order.end(), [&records](std::int32_t a, std::int32_t b) {
        return compareTexCoord(records[static_cast<std::size_t>(a)], records[static_cast<std::size_t>(b)]) < 0;
    });
}

bool sortSeparatedByTexCoord(const std::vector<CornerRecord>& records, std::vector<std::int32_t>& order,
                             TexCoordSortWork& work)
{
    const std::size_t n = order.size();
    work.u.resize(n);
    work.v.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        const CornerRecord& r = records[static_cast<std::size_t>(order[k])];
        work.u[k] = r.u;
        work.v[k] = r.v;
    }
    // The u clusters, numbered in u order.
    if (!sortPositionsByValue(work.u, work.byU, work.bucket, work.spare)
        || !numberClusters(work.u, work.byU, nullptr, work.uCluster, work.clusterNext))
        return false;
    // The positions by v, then dealt out to their u clusters' places: each u
    // cluster's in v order (positions in order for equal values).
    if (!sortPositionsByValue(work.v, work.byV, work.bucket, work.spare))
        return false;
    work.spare.resize(n);
    for (const std::uint32_t p : work.byV)
        work.spare[work.clusterNext[work.uCluster[p]]++] = p;
    // The v clusters within each u cluster: the (u, v) clusters, in order.
    if (!numberClusters(work.v, work.spare, &work.uCluster, work.vCluster, work.clusterNext))
        return false;
    // The positions in order dealt out to their (u, v) clusters' places.
    for (std::uint32_t p = 0; p < n; ++p)
        work.byU[work.clusterNext[work.vCluster[p]]++] = p;
    for (std::size_t k = 0; k < n; ++k)
        work.spare[k] = static_cast<std::uint32_t>(order[work.byU[k]]);
    for (std::size_t k = 0; k < n; ++k)
        order[k] = static_cast<std::int32_t>(work.spare[k]);
    return true;
}

void sortByTexCoord(const std::vector<CornerRecord>& records, std::vector<std::int32_t>& order,
                    TexCoordSortWork& work)
{
    if (!sortSeparatedByTexCoord(records, order, work))
        stableSortByTexCoord(records, order);
}

} // namespace brushlight

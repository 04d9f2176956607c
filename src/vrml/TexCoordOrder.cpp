#include "vrml/TexCoordOrder.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace brushlight {

namespace {

// The largest value the fast sort takes, far beyond any map's texture
// coordinates.
constexpr float kLargest = 1e30f;

// Moves per entry an insertion sort may make before a merge sort takes over.
constexpr std::size_t kInsertionMoves = 8;

// Sorts [first, last) stably by less: by insertion, quick for the few
// entries of a bucket or a cluster and for many equal ones; where that would
// take many moves, std::stable_sort finishes the range (the entries still
// in their first order among equals), so no range costs O(n^2).
template <typename Less>
void sortRange(std::uint32_t* first, std::uint32_t* last, Less less)
{
    const std::size_t budget = kInsertionMoves * static_cast<std::size_t>(last - first);
    std::size_t moves = 0;
    for (std::uint32_t* i = first + 1; i < last; ++i) {
        const std::uint32_t entry = *i;
        std::uint32_t* j = i;
        for (; j > first && less(entry, j[-1]); --j)
            *j = j[-1];
        *j = entry;
        moves += static_cast<std::size_t>(i - j);
        if (moves > budget) {
            std::stable_sort(first, last, less);
            return;
        }
    }
}

// Sorts the sequence in (every position 0 to n - 1 once) stably by
// values[position], all within +-kLargest, from lo to hi, into out. A bucket sort: as many buckets as
// values, evenly over the values' range (the bucket rises with the value),
// dealt out in sequence order, then each bucket sorted on its own. bucketOf
// and counts are working storage.
void sortStably(const std::vector<float>& values, float lo, float hi, const std::vector<std::uint32_t>& in,
                std::vector<std::uint32_t>& out, std::vector<std::uint32_t>& bucketOf,
                std::vector<std::uint32_t>& counts)
{
    const std::size_t n = in.size();
    out.resize(n);
    if (n == 0)
        return;
    // The values lie within +-kLargest, so the range is finite. Over a range
    // of a few denormals the scale overflows (and 0 times it is no number):
    // there each place is the value's share of the range times the last
    // bucket, one division each. Either way a place rises with its value.
    const float range = hi - lo;
    const float last = static_cast<float>(n - 1);
    const float scale = range > 0 ? last / range : 0.0f;
    const bool scaled = scale <= std::numeric_limits<float>::max();
    const auto lastBucket = static_cast<std::uint32_t>(n - 1);
    bucketOf.resize(n);
    counts.assign(n + 1, 0);
    for (std::size_t p = 0; p < n; ++p) {
        const float place = scaled ? (values[p] - lo) * scale : (values[p] - lo) / range * last;
        bucketOf[p] = std::min(static_cast<std::uint32_t>(place), lastBucket);
        ++counts[bucketOf[p] + 1];
    }
    for (std::size_t b = 1; b <= n; ++b)
        counts[b] += counts[b - 1];
    // Runs of one bucket are common (equal values side by side): the next
    // place of a run is kept at hand rather than reloaded from the counter
    // just stored.
    std::uint32_t run = bucketOf[in[0]], next = counts[run];
    for (const std::uint32_t p : in) {
        if (bucketOf[p] != run) {
            counts[run] = next;
            run = bucketOf[p];
            next = counts[run];
        }
        out[next++] = p;
    }
    counts[run] = next;
    // counts[b] is now the end of bucket b.
    auto before = [&values](std::uint32_t a, std::uint32_t b) { return values[a] < values[b]; };
    for (std::size_t b = 0, first = 0; b < n; first = counts[b++])
        if (counts[b] - first > 1)
            sortRange(out.data() + first, out.data() + counts[b], before);
}

// Calls visit(first, last) for each cluster of [first, last), positions in
// order of their values: a run of values each nearly equal to the one
// before. False when a cluster spreads wider than the tolerance (or visit
// says false). Subtraction rounds monotonically, so when a run's first and
// last values are nearly equal, so are any two of its members, and a value
// outside the run is farther from every member than from the run's
// neighbouring end, which it is not nearly equal to: the clusters are then
// the classes of the tolerant order.
template <typename Visit>
bool forEachCluster(const std::vector<float>& values, std::uint32_t* first, std::uint32_t* last, Visit visit)
{
    while (first != last) {
        std::uint32_t* end = first + 1;
        while (end != last && nearlyEqual(values[end[-1]], values[*end]))
            ++end;
        if (!nearlyEqual(values[*first], values[end[-1]]) || !visit(first, end))
            return false;
        first = end;
    }
    return true;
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
    work.sequence.resize(n);
    float uLo = 0, uHi = 0, vLo = 0, vHi = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const CornerRecord& r = records[static_cast<std::size_t>(order[k])];
        // A NaN is neither before, after nor equal to anything, an infinity
        // minus itself is a NaN, and values out to the float's limits would
        // overflow the bucket sort's range: the reference sort takes those.
        if (!(std::fabs(r.u) <= kLargest) || !(std::fabs(r.v) <= kLargest))
            return false;
        work.u[k] = r.u;
        work.v[k] = r.v;
        work.sequence[k] = static_cast<std::uint32_t>(k);
        uLo = k == 0 ? r.u : std::min(uLo, r.u);
        uHi = k == 0 ? r.u : std::max(uHi, r.u);
        vLo = k == 0 ? r.v : std::min(vLo, r.v);
        vHi = k == 0 ? r.v : std::max(vHi, r.v);
    }
    // By v, then stably by u: the positions in exact (u, v, position) order.
    sortStably(work.v, vLo, vHi, work.sequence, work.sorted, work.bucket, work.counts);
    sortStably(work.u, uLo, uHi, work.sorted, work.sequence, work.bucket, work.counts);
    // A u cluster of one u value is then in (v, position) order; one of
    // several is sorted so. Likewise a v cluster within it of one v value is
    // in position order, one of several is sorted so.
    const std::vector<float>& u = work.u;
    const std::vector<float>& v = work.v;
    auto byV = [&v](std::uint32_t a, std::uint32_t b) { return v[a] < v[b] || (v[a] == v[b] && a < b); };
    auto orderVCluster = [&v](std::uint32_t* first, std::uint32_t* last) {
        if (v[*first] != v[last[-1]])
            sortRange(first, last, std::less<std::uint32_t>());
        return true;
    };
    auto orderUCluster = [&](std::uint32_t* first, std::uint32_t* last) {
        if (last - first == 1)
            return true;
        if (u[*first] != u[last[-1]])
            sortRange(first, last, byV);
        return forEachCluster(v, first, last, orderVCluster);
    };
    if (!forEachCluster(u, work.sequence.data(), work.sequence.data() + n, orderUCluster))
        return false;
    for (std::size_t k = 0; k < n; ++k)
        work.sorted[k] = static_cast<std::uint32_t>(order[work.sequence[k]]);
    for (std::size_t k = 0; k < n; ++k)
        order[k] = static_cast<std::int32_t>(work.sorted[k]);
    return true;
}

void sortByTexCoord(const std::vector<CornerRecord>& records, std::vector<std::int32_t>& order,
                    TexCoordSortWork& work)
{
    if (!sortSeparatedByTexCoord(records, order, work))
        stableSortByTexCoord(records, order);
}

} // namespace brushlight

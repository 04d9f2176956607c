// The fast texture coordinate sort against the reference merge sort: wherever
// the fast one answers, the order must be the reference's, entry for entry,
// because the written worlds list their coordinates in that order.

#include "vrml/TexCoordOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace brushlight {
namespace {

constexpr float kTol = kTexCoordTolerance;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<CornerRecord> recordsOf(const std::vector<std::pair<float, float>>& uv)
{
    std::vector<CornerRecord> records;
    for (const auto& [u, v] : uv)
        records.push_back({u, v, static_cast<std::int32_t>(records.size()), 0});
    return records;
}

std::vector<std::int32_t> identity(std::size_t n)
{
    std::vector<std::int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

std::vector<std::int32_t> referenceOrder(const std::vector<CornerRecord>& records, std::vector<std::int32_t> order)
{
    stableSortByTexCoord(records, order);
    return order;
}

std::string describe(const std::vector<CornerRecord>& records)
{
    std::string text;
    char line[96];
    for (const CornerRecord& r : records) {
        std::snprintf(line, sizeof line, "(%.9g, %.9g) ", r.u, r.v);
        text += line;
    }
    return text;
}

// Hand-made cases, each with whether the fast sort may answer and the order
// both sorts must give.
struct Case {
    const char* what;
    std::vector<std::pair<float, float>> uv;
    bool separated;
    std::vector<std::int32_t> expected;
};

TEST(TexCoordOrder, HandMadeCasesGiveTheMergeSortsOrder)
{
    const float one = 1.0f;
    // The last float above 1 nearly equal to it, and the first one past it.
    float edge = one + kTol;
    while (!nearlyEqual(edge, one))
        edge = std::nextafter(edge, 0.0f);
    while (nearlyEqual(std::nextafter(edge, 2.0f), one))
        edge = std::nextafter(edge, 2.0f);
    const float past = std::nextafter(edge, 2.0f);
    const std::vector<Case> cases = {
        {"one u cluster: v decides, then sequence order, not the exact u",
         {{one + 0.9f * kTol, 0.0f}, {one, 1.0f}, {one + 0.4f * kTol, 0.0f}, {one - 0.05f * kTol, 0.0f}},
         true,
         {0, 2, 3, 1}},
        {"one v cluster inside a u cluster keeps sequence order",
         {{0.5f, 0.25f + 0.3f * kTol}, {0.5f + 0.2f * kTol, 0.25f}, {0.5f, 0.25f - 0.3f * kTol}},
         true,
         {0, 1, 2}},
        {"values at the very edge of the tolerance are one",
         {{edge, 2.0f}, {one, 1.0f}, {edge, 0.0f}},
         true,
         {2, 1, 0}},
        {"the first value past the edge is apart", {{past, 0.0f}, {one, 1.0f}, {past, -1.0f}}, true, {1, 2, 0}},
        {"minus and plus zero are one", {{0.0f, 1.0f}, {-0.0f, 0.0f}, {0.0f, -1.0f}}, true, {2, 1, 0}},
        {"clusters just more than the tolerance apart",
         {{3.0f * kTol, 0.0f}, {1.5f * kTol, 0.0f}, {0.0f, 0.0f}, {0.2f * kTol, -1.0f}},
         true,
         {3, 2, 1, 0}},
        // 0 ~ 0.6 tol ~ 1.2 tol, yet 0 and 1.2 tol are apart: no strict weak
        // order, so the merge sort's own outcome is the answer.
        {"a chain of nearly equal u", {{1.2f * kTol, 0.0f}, {0.6f * kTol, 1.0f}, {0.0f, 2.0f}}, false, {}},
        {"a chain of nearly equal v in one u",
         {{1.0f, 1.2f * kTol}, {1.0f, 0.0f}, {1.0f, 0.6f * kTol}, {2.0f, 0.0f}},
         false,
         {}},
        {"a NaN u", {{1.0f, 0.0f}, {kNaN, 0.0f}, {0.0f, 0.0f}}, false, {}},
        {"a NaN v", {{1.0f, kNaN}, {1.0f, 0.0f}}, false, {}},
        {"infinities", {{kInf, 0.0f}, {-kInf, 0.0f}, {kInf, 1.0f}, {0.0f, 0.0f}}, false, {}},
        {"values out to the float's limits", {{3e38f, 0.0f}, {-3e38f, 0.0f}, {0.0f, 0.0f}}, false, {}},
        // Ranges of a few denormals: the bucket scale would overflow.
        {"u a denormal apart", {{1e-45f, 1.0f}, {0.0f, 0.0f}, {1e-45f, -1.0f}, {0.0f, 2.0f}}, true, {2, 1, 0, 3}},
        {"v a denormal apart", {{0.5f, 3e-45f}, {0.5f, 0.0f}, {0.5f, 1e-45f}}, true, {0, 1, 2}},
        {"nothing", {}, true, {}},
        {"one corner", {{0.25f, 0.75f}}, true, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<CornerRecord> records = recordsOf(c.uv);
        const std::vector<std::int32_t> reference = referenceOrder(records, identity(records.size()));
        if (!c.expected.empty() || c.uv.empty()) {
            EXPECT_EQ(reference, c.expected);
        }
        std::vector<std::int32_t> order = identity(records.size());
        TexCoordSortWork work;
        EXPECT_EQ(sortSeparatedByTexCoord(records, order, work), c.separated);
        EXPECT_EQ(order, c.separated ? reference : identity(records.size())) << "a refused sort leaves the order";
        order = identity(records.size());
        sortByTexCoord(records, order, work);
        EXPECT_EQ(order, reference);
    }
}

// Random coordinates of the kinds that make the tolerant order hard: values
// on the texel grid of real maps, well separated clusters with jitter up to
// nearly the tolerance, clusters spaced close to the tolerance (chains),
// values an ulp or a few from the tolerance's edge, far-off magnitudes where
// neighbouring floats are farther apart than the tolerance, skewed values
// (many in one bucket of the fast sort), and now and then a NaN or an
// infinity.
class CoordinateSource {
public:
    explicit CoordinateSource(std::uint32_t seed) : rng_(seed), kind_(seed % 8) {}

    float next(float centreScale)
    {
        const float centre = centreScale * static_cast<float>(pick(0, 12) - 6);
        switch (kind_) {
        case 0: // the texel grid of a 64-wide texture, with whole-texture offsets
            return static_cast<float>(pick(-4, 4)) + static_cast<float>(pick(0, 64)) / 64.0f;
        case 1: // separated clusters, jitter within the tolerance's half
            return centre + 0.49f * kTol * uniform();
        case 2: // cluster spacing close to the tolerance: chains and near misses
            return static_cast<float>(pick(0, 8)) * kTol * (1.0f + 0.1f * uniform()) + 0.3f * kTol * uniform();
        case 3: { // exactly a tolerance apart, nudged by a few ulps either way
            float x = 0.5f + static_cast<float>(pick(0, 4)) * kTol;
            for (int k = pick(-3, 3); k != 0; k += k > 0 ? -1 : 1)
                x = std::nextafter(x, k > 0 ? 2.0f : -2.0f);
            return x;
        }
        case 4: // large magnitudes: a float step of about 0.001
            return 8192.0f + static_cast<float>(pick(0, 6)) * 0.0009765625f;
        case 5: // skewed: nearly all on a fine grid, now and then one far off
            return pick(0, 99) == 0 ? 5000.0f : static_cast<float>(pick(0, 40)) * 0.25f * kTol;
        case 6: // skewed and well separated, with many equal values
            return pick(0, 99) == 0 ? 5000.0f : static_cast<float>(pick(0, 40)) * 3.0f * kTol;
        default: { // a mix, with rare non-finite values
            const int r = pick(0, 199);
            if (r == 0)
                return kNaN;
            if (r == 1)
                return pick(0, 1) ? kInf : -kInf;
            return centre * 0.01f + static_cast<float>(pick(0, 3)) * 0.7f * kTol;
        }
        }
    }

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    std::mt19937& rng() { return rng_; }

private:
    float uniform() { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng_); }

    std::mt19937 rng_;
    std::uint32_t kind_;
};

TEST(TexCoordOrder, RandomCoordinatesGiveTheMergeSortsOrder)
{
    int fast = 0, refused = 0;
    TexCoordSortWork work; // reused, as the writer reuses it
    for (std::uint32_t seed = 0; seed < 4000; ++seed) {
        CoordinateSource source(seed);
        // Small sequences (the merge sort's insertion runs), medium and large.
        const int size = seed % 50 == 0 ? source.pick(500, 3000) : source.pick(0, seed % 3 == 0 ? 200 : 40);
        const float uScale = source.pick(0, 1) ? 1.0f : 3.0f * kTol;
        std::vector<std::pair<float, float>> uv;
        for (int i = 0; i < size; ++i) {
            const float u = source.next(uScale);
            uv.emplace_back(u, source.next(1.0f));
        }
        const std::vector<CornerRecord> records = recordsOf(uv);
        // The writer's second sort starts from an earlier order: shuffled.
        std::vector<std::int32_t> start = identity(records.size());
        if (seed % 2)
            std::shuffle(start.begin(), start.end(), source.rng());
        const std::vector<std::int32_t> reference = referenceOrder(records, start);

        std::vector<std::int32_t> order = start;
        if (sortSeparatedByTexCoord(records, order, work)) {
            ++fast;
            ASSERT_EQ(order, reference) << "seed " << seed << ": " << describe(records);
        } else {
            ++refused;
            ASSERT_EQ(order, start) << "seed " << seed;
        }
        order = start;
        sortByTexCoord(records, order, work);
        ASSERT_EQ(order, reference) << "seed " << seed;
    }
    // Both ways are taken often, so the comparison covers the fast sort on
    // hard inputs and the refusals.
    EXPECT_GT(fast, 1000);
    EXPECT_GT(refused, 1000);
}

} // namespace
} // namespace brushlight

#include "input/BspFile.h"

#include "base/ErrorText.h"
#include "base/LittleEndian.h"
#include "input/InputFile.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace brushlight {

namespace {

void floatsAt(const std::uint8_t* p, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = f32At(p + 4 * i);
}
void i16sAt(const std::uint8_t* p, std::int16_t* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = i16At(p + 2 * i);
}

BspModel decodeModel(const std::uint8_t* p)
{
    BspModel m;
    floatsAt(p, m.mins, 3);
    floatsAt(p + 12, m.maxs, 3);
    floatsAt(p + 24, m.origin, 3);
    m.headnode = i32At(p + 36);
    m.firstface = i32At(p + 40);
    m.numfaces = i32At(p + 44);
    return m;
}

Vec3 decodeVertex(const std::uint8_t* p) { return {f32At(p), f32At(p + 4), f32At(p + 8)}; }

BspEdge decodeEdge(const std::uint8_t* p) { return {{u16At(p), u16At(p + 2)}}; }

std::int32_t decodeSurfedge(const std::uint8_t* p) { return i32At(p); }

std::uint16_t decodeLeafface(const std::uint8_t* p) { return u16At(p); }

BspFace decodeFace(const std::uint8_t* p)
{
    BspFace f;
    f.planenum = u16At(p);
    f.side = i16At(p + 2);
    f.firstedge = i32At(p + 4);
    f.numedges = i16At(p + 8);
    f.texinfo = i16At(p + 10);
    std::memcpy(f.styles, p + 12, 4);
    f.lightofs = i32At(p + 16);
    return f;
}

BspTexinfo decodeTexinfo(const std::uint8_t* p)
{
    BspTexinfo t;
    floatsAt(p, &t.vecs[0][0], 8);
    t.flags = i32At(p + 32);
    t.value = i32At(p + 36);
    std::memcpy(t.texture, p + 40, sizeof t.texture);
    t.texture[sizeof t.texture - 1] = '\0'; // a name that fills all 32 bytes has no terminator
    t.nexttexinfo = i32At(p + 72);
    return t;
}

BspNode decodeNode(const std::uint8_t* p)
{
    BspNode n;
    n.planenum = i32At(p);
    n.children[0] = i32At(p + 4);
    n.children[1] = i32At(p + 8);
    i16sAt(p + 12, n.mins, 3);
    i16sAt(p + 18, n.maxs, 3);
    n.firstface = u16At(p + 24);
    n.numfaces = u16At(p + 26);
    return n;
}

BspLeaf decodeLeaf(const std::uint8_t* p)
{
    BspLeaf l;
    l.contents = i32At(p);
    l.cluster = i16At(p + 4);
    l.area = i16At(p + 6);
    i16sAt(p + 8, l.mins, 3);
    i16sAt(p + 14, l.maxs, 3);
    l.firstleafface = u16At(p + 20);
    l.numleaffaces = u16At(p + 22);
    l.firstleafbrush = u16At(p + 24);
    l.numleafbrushes = u16At(p + 26);
    return l;
}

struct LumpEntry {
    std::int32_t offset;
    std::int32_t length;
};

const char* lumpName(int lump)
{
    switch (lump) {
    case kLumpEntities: return "entities";
    case kLumpVertexes: return "vertexes";
    case kLumpVisibility: return "visibility";
    case kLumpNodes: return "nodes";
    case kLumpTexinfo: return "texinfo";
    case kLumpFaces: return "faces";
    case kLumpLeafs: return "leafs";
    case kLumpLeaffaces: return "leaffaces";
    case kLumpEdges: return "edges";
    case kLumpSurfedges: return "surfedges";
    case kLumpModels: return "models";
    case kLumpLighting: return "lighting";
    default: return "unknown";
    }
}

// "Illegal BSP file" with where on its second line: the lump, and the record
// when one is at fault (-1 for the lump as a whole), so a map's author can
// find the fault.
[[noreturn]] void illegalBsp(const char* name, int lump, std::int64_t record = -1)
{
    if (record < 0)
        throwError("Illegal BSP file '%s'\n%s lump", name, lumpName(lump));
    throwError("Illegal BSP file '%s'\n%s lump, record %lld", name, lumpName(lump), static_cast<long long>(record));
}

// Reads one lump with a single seek and a single read. The lump must lie inside
// the file; anything else is "Illegal BSP file".
template <typename Buffer>
void readLump(InputFile& file, int index, const LumpEntry& lump, std::int32_t fileSize, Buffer& out,
              std::int32_t extra)
{
    const char* name = file.name().c_str();
    if (lump.offset < 0 || lump.length < 0 || lump.length > INT32_MAX - extra
        || (fileSize >= 0 && static_cast<std::int64_t>(lump.offset) + lump.length > fileSize))
        illegalBsp(name, index);
    out.resize(lump.length + extra);
    if (lump.length == 0)
        return;
    if (file.seek(lump.offset, 0) < 0 || file.read(out.data(), lump.length) != lump.length)
        illegalBsp(name, index);
}

// Reads a lump of fixed-size records and decodes them; a trailing partial
// record is not counted.
template <typename T, typename Decode>
void loadRecords(InputFile& file, int index, const LumpEntry& lump, std::int32_t fileSize, int recordSize,
                 Table<T>& table, Decode decode)
{
    Table<std::uint8_t> bytes;
    readLump(file, index, lump, fileSize, bytes, 0);
    std::int32_t count = lump.length / recordSize;
    T* records = table.resize(count);
    for (std::int32_t i = 0; i < count; ++i)
        records[i] = decode(bytes.data() + static_cast<std::size_t>(i) * recordSize);
}

bool selected(std::uint32_t mask, int lump) { return (mask >> lump) & 1; }

// A BSP child or head index: node n >= 0 or leaf -(n + 1).
bool validTreeIndex(std::int32_t index, std::int32_t nodeCount, std::int32_t leafCount)
{
    if (index >= 0)
        return index < nodeCount;
    return -(static_cast<std::int64_t>(index) + 1) < leafCount;
}

bool validRange(std::int64_t first, std::int64_t count, std::int64_t tableCount)
{
    return first >= 0 && count >= 0 && first + count <= tableCount;
}

// Leaf cluster numbers are 16-bit, so no valid map has more clusters.
constexpr std::int32_t kMaxClusters = 32768;

} // namespace

BspFile::BspFile(InputFile& file, std::uint32_t lumpMask) : lumpMask(lumpMask)
{
    const char* name = file.name().c_str();
    std::uint8_t header[kBspHeaderSize];
    if (file.read(header, kBspHeaderSize) != kBspHeaderSize || std::memcmp(header, "IBSP", 4) != 0
        || i32At(header + 4) != kBspVersion)
        throwError("File '%s' is not a valid BSP file", name);

    LumpEntry lumps[kLumpCount];
    for (int n = 0; n < kLumpCount; ++n)
        lumps[n] = {i32At(header + 8 + 8 * n), i32At(header + 12 + 8 * n)};
    const std::int32_t fileSize = file.size();

    auto load = [&](int lump, int recordSize, auto& table, auto decode) {
        if (selected(lumpMask, lump))
            loadRecords(file, lump, lumps[lump], fileSize, recordSize, table, decode);
    };
    load(kLumpModels, kModelRecordSize, models, decodeModel);
    load(kLumpFaces, kFaceRecordSize, faces, decodeFace);
    load(kLumpVertexes, kVertexRecordSize, vertexes, decodeVertex);
    load(kLumpEdges, kEdgeRecordSize, edges, decodeEdge);
    load(kLumpSurfedges, kSurfedgeRecordSize, surfedges, decodeSurfedge);
    load(kLumpTexinfo, kTexinfoRecordSize, texinfo, decodeTexinfo);
    load(kLumpNodes, kNodeRecordSize, nodes, decodeNode);
    load(kLumpLeafs, kLeafRecordSize, leafs, decodeLeaf);
    load(kLumpLeaffaces, kLeaffaceRecordSize, leaffaces, decodeLeafface);
    Table<std::uint8_t> visibility;
    if (selected(lumpMask, kLumpVisibility))
        readLump(file, kLumpVisibility, lumps[kLumpVisibility], fileSize, visibility, 0);
    if (selected(lumpMask, kLumpLighting))
        readLump(file, kLumpLighting, lumps[kLumpLighting], fileSize, lighting, 0);
    if (selected(lumpMask, kLumpEntities)) {
        readLump(file, kLumpEntities, lumps[kLumpEntities], fileSize, entityText, 1);
        entityText[lumps[kLumpEntities].length] = '\0';
        entityText.truncate(lumps[kLumpEntities].length);
    }

    checkIndexes(lumpMask, name);
    if (visibility.count() > 0)
        decompressVisibility(visibility, name);
    if (entityText.count() > 0)
        entities_.parse(std::string_view(entityText.data(), entityText.size()));
}

void BspFile::checkIndexes(std::uint32_t mask, const char* name) const
{
    auto both = [mask](int a, int b) { return selected(mask, a) && selected(mask, b); };

    if (both(kLumpSurfedges, kLumpEdges))
        for (std::int32_t i = 0; i < surfedges.count(); ++i) {
            const std::int32_t s = surfedges[i];
            if (s == INT32_MIN || (s < 0 ? -s : s) >= edges.count())
                illegalBsp(name, kLumpSurfedges, i);
        }
    if (both(kLumpEdges, kLumpVertexes))
        for (std::int32_t i = 0; i < edges.count(); ++i)
            if (edges[i].v[0] >= vertexes.count() || edges[i].v[1] >= vertexes.count())
                illegalBsp(name, kLumpEdges, i);
    for (std::int32_t i = 0; i < faces.count(); ++i) {
        const BspFace& f = faces[i];
        if ((selected(mask, kLumpSurfedges) && !validRange(f.firstedge, f.numedges, surfedges.count()))
            || (selected(mask, kLumpTexinfo) && (f.texinfo < 0 || f.texinfo >= texinfo.count())))
            illegalBsp(name, kLumpFaces, i);
    }
    for (std::int32_t i = 0; i < models.count(); ++i) {
        const BspModel& m = models[i];
        if ((selected(mask, kLumpFaces) && !validRange(m.firstface, m.numfaces, faces.count()))
            || (both(kLumpNodes, kLumpLeafs) && !validTreeIndex(m.headnode, nodes.count(), leafs.count())))
            illegalBsp(name, kLumpModels, i);
    }
    if (selected(mask, kLumpLeafs))
        for (std::int32_t i = 0; i < nodes.count(); ++i)
            if (!validTreeIndex(nodes[i].children[0], nodes.count(), leafs.count())
                || !validTreeIndex(nodes[i].children[1], nodes.count(), leafs.count()))
                illegalBsp(name, kLumpNodes, i);
    if (selected(mask, kLumpLeaffaces))
        for (std::int32_t i = 0; i < leafs.count(); ++i)
            if (!validRange(leafs[i].firstleafface, leafs[i].numleaffaces, leaffaces.count()))
                illegalBsp(name, kLumpLeafs, i);
    if (selected(mask, kLumpFaces))
        for (std::int32_t i = 0; i < leaffaces.count(); ++i)
            if (leaffaces[i] >= faces.count())
                illegalBsp(name, kLumpLeaffaces, i);
}

void BspFile::decompressVisibility(const Table<std::uint8_t>& lump, const char* name)
{
    const std::int32_t length = lump.count();
    const std::uint8_t* bytes = lump.data();
    if (length < 4)
        illegalBsp(name, kLumpVisibility);
    const std::int32_t n = i32At(bytes);
    if (n < 0 || n > kMaxClusters || 4 + 8 * static_cast<std::int64_t>(n) > length)
        illegalBsp(name, kLumpVisibility);
    // A leaf names its cluster in the matrix; with visibility data present it must be in it.
    if (n > 0)
        for (std::int32_t i = 0; i < leafs.count(); ++i)
            if (leafs[i].cluster >= n)
                illegalBsp(name, kLumpLeafs, i);

    const std::int32_t rowSize = (n + 7) / 8;
    Table<std::uint8_t> matrix;
    matrix.resize(n * rowSize);
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t in = i32At(bytes + 4 + 8 * i);
        // The record of a cluster is its offset pair.
        if (in < 0 || in >= length)
            illegalBsp(name, kLumpVisibility, i);
        std::uint8_t* row = matrix.data() + static_cast<std::size_t>(i) * rowSize;
        std::int32_t out = 0;
        // A run that would read past the lump ends the row, as a cut row does.
        while (out < rowSize && in < length) {
            std::uint8_t b = bytes[in++];
            if (b != 0) {
                row[out++] = b;
                continue;
            }
            if (in >= length)
                break;
            std::int32_t run = bytes[in++];
            out = std::min(out + run, rowSize); // the row is zeroed already
        }
    }

    // Keep visible(i, k) only when visible(k, i) too; the diagonal stays as read.
    for (std::int32_t i = 0; i < n; ++i) {
        std::uint8_t* rowI = matrix.data() + static_cast<std::size_t>(i) * rowSize;
        for (std::int32_t k = i + 1; k < n; ++k) {
            std::uint8_t* rowK = matrix.data() + static_cast<std::size_t>(k) * rowSize;
            const std::uint8_t bitK = static_cast<std::uint8_t>(1u << (k & 7));
            const std::uint8_t bitI = static_cast<std::uint8_t>(1u << (i & 7));
            const bool ik = rowI[k >> 3] & bitK;
            const bool ki = rowK[i >> 3] & bitI;
            if (ik != ki) {
                rowI[k >> 3] &= static_cast<std::uint8_t>(~bitK);
                rowK[i >> 3] &= static_cast<std::uint8_t>(~bitI);
            }
        }
    }
    replaceVisibility(std::move(matrix), n);
}

void BspFile::replaceVisibility(Table<std::uint8_t>&& matrix, std::int32_t newClusterCount)
{
    pvs = std::move(matrix);
    clusterCount = newClusterCount;
}

namespace {

// The first range of [first, end) at least n long, else nullptr with longest
// the longest length there (found only then: most takes succeed).
EdgeRange* firstFit(EdgeRange* first, EdgeRange* end, std::int32_t n, std::int32_t& longest)
{
    EdgeRange* r = first;
    while (r != end && r->length < n)
        ++r;
    if (r != end)
        return r;
    longest = 0;
    for (r = first; r != end; ++r)
        longest = std::max(longest, r->length);
    return nullptr;
}

} // namespace

std::int32_t BspFile::takeFreeEdges(std::int32_t n)
{
    if (n > freeEdgeLongest)
        return -1;
    EdgeRange* const first = freeEdgeRanges.data();
    const std::int32_t count = freeEdgeRanges.count();
    EdgeRange* range = nullptr;
    std::int32_t block = 0; // with block bounds: the block after the range's
    std::int32_t longest = 0;
    if (freeEdgeBlockLongest.empty()) {
        range = firstFit(first, first + count, n, longest);
    } else {
        const auto blocks = static_cast<std::int32_t>(freeEdgeBlockLongest.size());
        for (; block < blocks && !range; ++block) {
            std::int32_t& bound = freeEdgeBlockLongest[static_cast<std::size_t>(block)];
            if (bound < n)
                continue;
            range = firstFit(first + std::ptrdiff_t(block) * kFreeEdgeBlock,
                             first + std::min(count, (block + 1) * kFreeEdgeBlock), n, longest);
            if (!range)
                bound = longest; // exact: every range of the block was looked at
        }
    }
    if (!range) {
        // Every range (or block bound) is now shorter than n: the next take
        // this long fails without a scan.
        freeEdgeLongest = freeEdgeBlockLongest.empty()
            ? longest
            : *std::max_element(freeEdgeBlockLongest.begin(), freeEdgeBlockLongest.end());
        return -1;
    }
    const std::int32_t start = range->start;
    range->start += n;
    range->length -= n;
    if (range->length == 0) {
        std::memmove(static_cast<void*>(range), range + 1, (first + count - range - 1) * sizeof(EdgeRange));
        freeEdgeRanges.truncate(count - 1);
        if (range - first < freeEdgeApartRun)
            --freeEdgeApartRun;
        if (!freeEdgeBlockLongest.empty()) {
            // Each later block takes the first range of the block after it.
            for (std::size_t b = static_cast<std::size_t>(block - 1); b + 1 < freeEdgeBlockLongest.size(); ++b)
                freeEdgeBlockLongest[b] = std::max(freeEdgeBlockLongest[b], freeEdgeBlockLongest[b + 1]);
            if ((count - 1) % kFreeEdgeBlock == 0)
                freeEdgeBlockLongest.pop_back();
        }
    }
    return start;
}

void BspFile::giveBackFreeEdges(std::int32_t start, std::int32_t length)
{
    const bool full = freeEdgeRanges.count() >= freeEdgeThreshold;
    if (!freeEdgeBlockLongest.empty()) {
        if (freeEdgeRanges.count() % kFreeEdgeBlock == 0)
            freeEdgeBlockLongest.push_back(length);
        else
            freeEdgeBlockLongest.back() = std::max(freeEdgeBlockLongest.back(), length);
    }
    freeEdgeRanges.append({start, length});
    freeEdgeLongest = std::max(freeEdgeLongest, length);
    if (full)
        compactFreeEdges();
}

void BspFile::clearFreeEdges()
{
    freeEdgeRanges.clear();
    freeEdgeBlockLongest.clear();
    freeEdgeLongest = 0;
    freeEdgeApartRun = 0;
}

void BspFile::boundFreeEdgeBlocks()
{
    const EdgeRange* const ranges = freeEdgeRanges.data();
    const std::int32_t count = freeEdgeRanges.count();
    if (count < kFreeEdgeBlocksFrom) {
        freeEdgeBlockLongest.clear();
        return;
    }
    freeEdgeBlockLongest.assign(static_cast<std::size_t>((count + kFreeEdgeBlock - 1) / kFreeEdgeBlock), 0);
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t& bound = freeEdgeBlockLongest[static_cast<std::size_t>(i / kFreeEdgeBlock)];
        bound = std::max(bound, ranges[i].length);
    }
}

namespace {

// Whether the ranges, in start order, are non-empty and no one reaches the next
// one's start (none overlap, none touch).
bool apartInOrder(const EdgeRange* ranges, std::ptrdiff_t count)
{
    for (std::ptrdiff_t i = 0; i < count; ++i)
        if (ranges[i].length <= 0
            || (i + 1 < count && ranges[i].start + std::int64_t(ranges[i].length) >= ranges[i + 1].start))
            return false;
    return true;
}

// The most ranges insertSortedTail places in one call.
constexpr std::ptrdiff_t kTailLimit = 64;

// Puts the sorted tail's ranges into the leading run one by one: a range that
// touches a neighbour joins it (one that touches both joins the three),
// otherwise it is inserted, the run's later entries moved up in one block.
// That is the result of merging the two runs by start and joining every
// touching pair, without a pass over the whole run, provided the run's ranges
// are apart and in order, and every tail range is non-empty and overlaps
// neither the run's ranges nor the next tail range. Returns false, changing
// nothing, when a tail range is not so (or there are more than kTailLimit).
// joinedLongest rises to the length of every range a join makes.
// The check finds each tail range's place in the run; the ranges are then
// placed from the last one back, so that every place found still holds: a
// range placed moves only run entries at or after its own place, and no
// earlier tail range's place lies after it.
bool insertSortedTail(Table<EdgeRange>& table, std::int32_t runCount, const EdgeRange* tail,
                      std::ptrdiff_t tailCount, std::int32_t& joinedLongest)
{
    if (tailCount > kTailLimit)
        return false;
    const auto byStart = [](const EdgeRange& a, const EdgeRange& b) { return a.start < b.start; };
    std::array<std::ptrdiff_t, kTailLimit> places; // per tail range: the first run entry starting after it
    const EdgeRange* run = table.data();
    const EdgeRange* from = run; // the tail is sorted: each place is at or after the last one
    for (std::ptrdiff_t k = 0; k < tailCount; ++k) {
        const EdgeRange& r = tail[k];
        if (r.length <= 0 || (k > 0 && tail[k - 1].start + std::int64_t(tail[k - 1].length) > r.start))
            return false;
        const EdgeRange* at = std::upper_bound(from, run + runCount, r, byStart);
        from = at;
        if ((at > run && at[-1].start + std::int64_t(at[-1].length) > r.start)
            || (at < run + runCount && r.start + std::int64_t(r.length) > at->start))
            return false;
        places[k] = at - run;
    }
    std::int32_t count = runCount;
    EdgeRange* ranges = table.data();
    for (std::ptrdiff_t k = tailCount - 1; k >= 0; --k) {
        const EdgeRange& r = tail[k];
        EdgeRange* at = ranges + places[k];
        const bool joinsBefore = at > ranges && at[-1].start + at[-1].length == r.start;
        const bool joinsAfter = at < ranges + count && r.start + r.length == at->start;
        if (joinsBefore && joinsAfter) {
            at[-1].length += r.length + at->length;
            joinedLongest = std::max(joinedLongest, at[-1].length);
            std::memmove(static_cast<void*>(at), at + 1, (ranges + count - at - 1) * sizeof(EdgeRange));
            --count;
        } else if (joinsBefore) {
            at[-1].length += r.length;
            joinedLongest = std::max(joinedLongest, at[-1].length);
        } else if (joinsAfter) {
            at->start = r.start;
            at->length += r.length;
            joinedLongest = std::max(joinedLongest, at->length);
        } else {
            std::memmove(static_cast<void*>(at + 1), at, (ranges + count - at) * sizeof(EdgeRange));
            *at = r;
            ++count;
        }
    }
    table.truncate(count);
    return true;
}

} // namespace

void BspFile::compactFreeEdges()
{
    EdgeRange* ranges = freeEdgeRanges.data();
    const std::int32_t count = freeEdgeRanges.count();
    const auto byStart = [](const EdgeRange& a, const EdgeRange& b) { return a.start < b.start; };
    std::array<EdgeRange, kTailLimit> tail;
    // The common case: the run the last compaction left is apart and in
    // order, the ranges given back since then go into it where they belong.
    const std::int32_t run = std::clamp(freeEdgeApartRun, 0, count);
    if (count - run <= std::int32_t(tail.size())) {
        std::copy(ranges + run, ranges + count, tail.begin());
        std::sort(tail.begin(), tail.begin() + (count - run), byStart);
        std::int32_t joinedLongest = 0;
        if (insertSortedTail(freeEdgeRanges, run, tail.data(), count - run, joinedLongest)) {
            // Takes only shorten ranges, so the bound covers every range but
            // the ones joins lengthened; now it covers those too. (A take that
            // finds no range makes it exact again.)
            freeEdgeLongest = std::max(freeEdgeLongest, joinedLongest);
            freeEdgeApartRun = freeEdgeRanges.count();
            freeEdgeThreshold = freeEdgeRanges.count() + 16;
            boundFreeEdgeBlocks();
            return;
        }
    }
    // The ranges kept by the last compaction are still in start order (a take
    // moves a start up only within its own range); only the ones given back
    // since then need sorting before the two runs are merged.
    EdgeRange* sortedEnd = std::is_sorted_until(ranges, ranges + count, byStart);
    std::sort(sortedEnd, ranges + count, byStart);
    // The unsorted tail is short (the give-backs since the last compaction):
    // merged from the back through a copy of it on the stack, no allocation.
    const std::ptrdiff_t tailCount = ranges + count - sortedEnd;
    if (tailCount <= std::ptrdiff_t(tail.size())) {
        std::copy(sortedEnd, ranges + count, tail.begin());
        EdgeRange* out = ranges + count;
        EdgeRange* head = sortedEnd;       // end of the sorted run still to place
        std::ptrdiff_t t = tailCount;      // tail entries still to place
        while (t > 0) {
            if (head > ranges && byStart(tail[t - 1], head[-1]))
                *--out = *--head;
            else
                *--out = tail[--t];
        }
    } else {
        std::inplace_merge(ranges, sortedEnd, ranges + count, byStart);
    }
    std::int32_t kept = 0;
    freeEdgeLongest = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (kept > 0 && ranges[kept - 1].start + ranges[kept - 1].length == ranges[i].start)
            ranges[kept - 1].length += ranges[i].length;
        else
            ranges[kept++] = ranges[i];
        freeEdgeLongest = std::max(freeEdgeLongest, ranges[kept - 1].length);
    }
    freeEdgeRanges.truncate(kept);
    freeEdgeApartRun = apartInOrder(ranges, kept) ? kept : 0;
    freeEdgeThreshold = kept + 16;
    boundFreeEdgeBlocks();
}

} // namespace brushlight

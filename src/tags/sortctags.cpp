#include "tags/sortctags.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"


namespace {

// Id + 1 of the greatest name added to each bucket so far; 0 while empty.
// With its name's first eight bytes, which settle most comparisons.
uint32_t bucketMax[kNumBuckets];
uint64_t bucketMaxPrefix[kNumBuckets];

// Whether entry a stands before entry b in the gathered list (see
// sortctags.h). Ids grow in add order.
bool GatheredBefore(uint32_t a, uint32_t b)
{
    const Ctag *ta = CtagById(a);
    const Ctag *tb = CtagById(b);
    int r = CmpCtagNames(CtagById(ta->runMax), CtagById(tb->runMax));
    if (r)
        return r < 0;
    if (ta->bucket != tb->bucket)
        return ta->bucket > tb->bucket;
    return a < b;
}

// Comparison objects rather than functions, so that the sort inlines them.
struct CmpPrefixes {
    int operator()(const CtagRef &a, const CtagRef &b) const { return a.prefix < b.prefix ? -1 : 1; }
};

struct CmpRefs {
    int operator()(const CtagRef &a, const CtagRef &b) const { return CmpCtag(a.id, b.id); }
};

// Short runs are sorted by insertion, which for a handful of entries beats
// merging. CmpRefs never ties, and ties of prefixes are ordered afterwards,
// so either way of sorting gives the same order.
constexpr size_t kInsertionMax = 12;

template <typename Cmp>
void SortRun(CtagRef *refs, size_t count, CtagRef *scratch, Cmp cmp)
{
    if (count <= kInsertionMax) {
        for (size_t i = 1; i < count; ++i) {
            CtagRef moving = refs[i];
            size_t j = i;
            for (; j > 0 && cmp(moving, refs[j - 1]) < 0; --j)
                refs[j] = refs[j - 1];
            refs[j] = moving;
        }
        return;
    }
    size_t half = SplitCtags(count);
    SortRun(refs, half, scratch, cmp);
    SortRun(refs + half, count - half, scratch, cmp);
    // Already in order, as an appended tags file mostly is, or a run of
    // equal prefixes (whose order is settled later) is.
    if (!(cmp(refs[half], refs[half - 1]) < 0))
        return;
    memcpy(scratch, refs, half * sizeof(CtagRef));
    MergeCtags(scratch, half, refs + half, count - half, refs, cmp);
}

// Below this many entries a run is merge-sorted; above, distributed by
// radix first.
constexpr size_t kRadixMin = 256;

void SortFromDepth(CtagRef *refs, size_t count, int depth, CtagRef *scratch);

// Beyond this many name bytes shared, runs are merge-sorted with CmpCtag
// instead of going deeper, which bounds the depth of the recursion (and so
// the stack) whatever the names.
constexpr int kMaxPrefixDepth = 32;

// Set when a run was too long for the scratch space and no memory was left
// for a larger one.
bool sortOutOfMemory;

// Merge-sorts a run in CmpCtag's order.
void SortByCmpCtag(CtagRef *refs, size_t count, CtagRef *scratch)
{
    if (count < kRadixMin) {
        SortRun(refs, count, scratch, CmpRefs{});
        return;
    }
    auto *room = static_cast<CtagRef *>(malloc(SplitCtags(count) * sizeof(CtagRef)));
    if (!room) {
        sortOutOfMemory = true;
        return;
    }
    SortRun(refs, count, room, CmpRefs{});
    free(room);
}

// Hands each run of equal prefixes in sorted refs on to the next eight name
// bytes, or, where the names end, to CmpCtag.
void SortEqualPrefixRuns(CtagRef *refs, size_t count, int depth, CtagRef *scratch)
{
    // The entries of runs are read in sorted order, far apart in memory:
    // fetch them some way ahead so that the misses overlap.
    constexpr size_t kAhead = 64;
    size_t fetched = 0;
    auto inRun = [&](size_t i) {
        return (i > 0 && refs[i].prefix == refs[i - 1].prefix) || (i + 1 < count && refs[i].prefix == refs[i + 1].prefix);
    };
    for (size_t start = 0, end; start < count; start = end) {
        for (end = start + 1; end < count && refs[end].prefix == refs[start].prefix; ++end) {
        }
        for (size_t limit = end + kAhead < count ? end + kAhead : count; fetched < limit; ++fetched)
            if (inRun(fetched))
                PrefetchCtagRef(CtagById(refs[fetched].id), refs[fetched].nameLen);
        if (end - start < 2)
            continue;
        // Equal prefixes and a name that ends within them: equal names,
        // for CmpCtag's tie rule; or names that share too much.
        if (refs[start].nameLen <= static_cast<uint32_t>(depth) + 8 || depth + 8 >= kMaxPrefixDepth) {
            SortByCmpCtag(refs + start, end - start, scratch);
            continue;
        }
        for (size_t i = start; i < end; ++i)
            refs[i].prefix = CtagNamePrefix(CtagById(refs[i].id), depth + 8);
        SortFromDepth(refs + start, end - start, depth + 8, scratch);
    }
}

// Sorts refs whose prefixes agree in their bits from top up: distributes
// them in place by the next 8 bits (MSD radix, swapping each entry into its
// bucket) and sorts each bucket by the bits below, or merge-sorts a short
// run. Equal prefixes are ordered later, so the swaps may reorder them.
void SortPrefixBits(CtagRef *refs, size_t count, int top, int depth, CtagRef *scratch)
{
    if (top == 0 || count < kRadixMin) {
        if (top > 0)
            SortRun(refs, count, scratch, CmpPrefixes{});
        SortEqualPrefixRuns(refs, count, depth, scratch);
        return;
    }
    const int shift = top - 8;
    auto digit = [shift](const CtagRef &r) { return static_cast<size_t>((r.prefix >> shift) & 0xFF); };
    size_t ends[256] = {};
    for (size_t i = 0; i < count; ++i)
        ++ends[digit(refs[i])];
    // All alike in these bits, as names with a common start are: nothing
    // to move, on to the next ones.
    if (ends[digit(refs[0])] == count) {
        SortPrefixBits(refs, count, shift, depth, scratch);
        return;
    }
    size_t next[256];  // next free place of each bucket
    size_t at = 0;
    for (size_t d = 0; d < 256; ++d) {
        next[d] = at;
        at += ends[d];
        ends[d] = at;
    }
    for (size_t d = 0; d < 256; ++d) {
        while (next[d] < ends[d]) {
            CtagRef moving = refs[next[d]];
            size_t home = digit(moving);
            while (home != d) {
                CtagRef displaced = refs[next[home]];
                refs[next[home]++] = moving;
                moving = displaced;
                home = digit(moving);
            }
            refs[next[d]++] = moving;
        }
    }
    size_t begin = 0;
    for (size_t d = 0; d < 256; ++d) {
        if (ends[d] - begin > 1)
            SortPrefixBits(refs + begin, ends[d] - begin, shift, depth, scratch);
        begin = ends[d];
    }
}

// Sorts refs whose names agree before byte depth and whose prefixes hold
// the bytes from depth on: by prefix, then each run of equal prefixes by
// the next eight bytes, until a run's names are equal (a name ends within
// the prefix) or share kMaxPrefixDepth bytes; such a run is merge-sorted by
// CmpCtag, which also breaks the ties of equal names.
void SortFromDepth(CtagRef *refs, size_t count, int depth, CtagRef *scratch)
{
    if (count >= 2)
        SortPrefixBits(refs, count, 64, depth, scratch);
}

}  // namespace

void NoteCtagOrder(Ctag *tag, uint32_t id)
{
    unsigned bucket = tag->bucket;
    uint64_t prefix = CtagNamePrefix(tag, 0);
    if (!bucketMax[bucket] || prefix > bucketMaxPrefix[bucket] ||
        (prefix == bucketMaxPrefix[bucket] && CmpCtagNames(tag, CtagById(bucketMax[bucket] - 1)) > 0)) {
        bucketMax[bucket] = id + 1;
        bucketMaxPrefix[bucket] = prefix;
    }
    tag->runMax = bucketMax[bucket] - 1;
}

void ClearCtagOrder()
{
    for (uint32_t &max : bucketMax)
        max = 0;
}

int CmpCtagNames(const Ctag *a, const Ctag *b)
{
    int n = a->nameLen < b->nameLen ? a->nameLen : b->nameLen;
    int r = memcmp(CtagText(a), CtagText(b), static_cast<size_t>(n));
    return r ? r : a->nameLen - b->nameLen;
}

int CmpCtag(uint32_t a, uint32_t b)
{
    int r = CmpCtagNames(CtagById(a), CtagById(b));
    if (r)
        return r < 0 ? -1 : 1;
    if (a == b)
        return 1;
    // Equal names: the later one in the gathered list is written first.
    return GatheredBefore(b, a) ? -1 : 1;
}

size_t SplitCtags(size_t count)
{
    return (count + 1) / 2;
}

bool SortCtags(CtagList list)
{
    // The radix passes work in place; merging needs room for half of a run
    // shorter than kRadixMin, or of a longer run sorted by CmpCtag.
    CtagRef small[kRadixMin / 2];
    sortOutOfMemory = false;
    SortFromDepth(list.refs, list.count, 0, small);
    return !sortOutOfMemory;
}

CtagList GatherCtags()
{
    CtagList list = {nullptr, NumCtags()};
    if (list.count == 0)
        return list;
    list.refs = static_cast<CtagRef *>(AllocLarge(list.count * sizeof(CtagRef)));
    if (!list.refs)
        return list;
    size_t i = 0;
    for (uint32_t id = FirstCtagId(); id != kNoCtag; id = NextCtagId(id)) {
        const Ctag *tag = CtagById(id);
        list.refs[i++] = CtagRef{CtagNamePrefix(tag, 0), id, tag->nameLen};
    }
    return list;
}

void FreeCtagList(CtagList list)
{
    free(list.refs);
}

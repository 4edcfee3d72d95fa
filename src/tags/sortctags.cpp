#include "tags/sortctags.h"

#include <cstdlib>
#include <cstring>

#include "tags/ctagset.h"
#include "tags/largealloc.h"

namespace {

// Name bytes depth to depth + 7 as one number that orders like them. Names
// hold no zero byte, so the zero padding sorts a shorter name first.
uint64_t NamePrefixAt(const Ctag *tag, int depth)
{
    const auto *text = reinterpret_cast<const unsigned char *>(CtagText(tag));
    uint64_t prefix = 0;
    for (int i = 0; i < 8 && depth + i < tag->nameLen; ++i)
        prefix |= static_cast<uint64_t>(text[depth + i]) << (56 - 8 * i);
    return prefix;
}

// Byte order of the names, a proper prefix first; 0 when equal.
int CmpNames(const Ctag *a, const Ctag *b)
{
    int n = a->nameLen < b->nameLen ? a->nameLen : b->nameLen;
    int r = memcmp(CtagText(a), CtagText(b), static_cast<size_t>(n));
    return r ? r : a->nameLen - b->nameLen;
}

// Whether entry a stands before entry b in the gathered list (see
// sortctags.h). Ids grow in add order.
bool GatheredBefore(uint32_t a, uint32_t b)
{
    const Ctag *ta = CtagById(a);
    const Ctag *tb = CtagById(b);
    int r = CmpNames(CtagById(ta->runMax), CtagById(tb->runMax));
    if (r)
        return r < 0;
    unsigned ba = CtagBucket(ta);
    unsigned bb = CtagBucket(tb);
    if (ba != bb)
        return ba > bb;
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
// merging; stable like the merge, so the order is the same.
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
    // Already in order, as an appended tags file mostly is.
    if (cmp(refs[half - 1], refs[half]) < 0)
        return;
    memcpy(scratch, refs, half * sizeof(CtagRef));
    MergeCtags(scratch, half, refs + half, count - half, refs, cmp);
}

// Stable LSD radix sort of refs by prefix, eleven bits a pass, skipping
// digits that all prefixes share. Leaves the result in refs.
void RadixSortPrefixes(CtagRef *refs, size_t count, CtagRef *scratch)
{
    constexpr int kBits = 11;
    constexpr int kPasses = (64 + kBits - 1) / kBits;
    constexpr size_t kDigits = size_t{1} << kBits;
    static size_t counts[kPasses][kDigits];
    memset(counts, 0, sizeof counts);
    for (size_t i = 0; i < count; ++i)
        for (int p = 0; p < kPasses; ++p)
            ++counts[p][(refs[i].prefix >> (p * kBits)) & (kDigits - 1)];
    CtagRef *from = refs;
    CtagRef *to = scratch;
    for (int p = 0; p < kPasses; ++p) {
        const int shift = p * kBits;
        size_t *c = counts[p];
        if (c[(from[0].prefix >> shift) & (kDigits - 1)] == count)
            continue;
        size_t at = 0;
        for (size_t d = 0; d < kDigits; ++d) {
            size_t n = c[d];
            c[d] = at;
            at += n;
        }
        for (size_t i = 0; i < count; ++i)
            to[c[(from[i].prefix >> shift) & (kDigits - 1)]++] = from[i];
        CtagRef *t = from;
        from = to;
        to = t;
    }
    if (from != refs)
        memcpy(refs, from, count * sizeof(CtagRef));
}

// Below this many entries the radix passes cost more than they save.
constexpr size_t kRadixMin = 1 << 14;

// Sorts refs whose names agree before byte depth and whose prefixes hold
// the bytes from depth on: by prefix, then each run of equal prefixes by
// the next eight bytes, down to runs of equal names, which CmpCtag orders.
void SortFromDepth(CtagRef *refs, size_t count, int depth, CtagRef *scratch)
{
    if (count < 2)
        return;
    if (count >= kRadixMin)
        RadixSortPrefixes(refs, count, scratch);
    else
        SortRun(refs, count, scratch, CmpPrefixes{});
    for (size_t start = 0, end; start < count; start = end) {
        for (end = start + 1; end < count && refs[end].prefix == refs[start].prefix; ++end) {
        }
        if (end - start < 2)
            continue;
        // Equal prefixes and a name that ends within them: equal names.
        if (refs[start].nameLen <= static_cast<uint32_t>(depth) + 8) {
            SortRun(refs + start, end - start, scratch, CmpRefs{});
            continue;
        }
        for (size_t i = start; i < end; ++i)
            refs[i].prefix = NamePrefixAt(CtagById(refs[i].id), depth + 8);
        SortFromDepth(refs + start, end - start, depth + 8, scratch);
    }
}

}  // namespace

int CmpCtag(uint32_t a, uint32_t b)
{
    int r = CmpNames(CtagById(a), CtagById(b));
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
    if (list.count < 2)
        return true;
    const size_t bytes = list.count * sizeof(CtagRef);
    auto *scratch = static_cast<CtagRef *>(AllocLarge(bytes));
    if (!scratch)
        return false;
    SortFromDepth(list.refs, list.count, 0, scratch);
    FreeLarge(scratch, bytes);
    return true;
}

CtagList GatherCtags()
{
    CloseCtagIndex();
    CtagList list = {nullptr, NumCtags()};
    if (list.count == 0)
        return list;
    list.refs = static_cast<CtagRef *>(AllocLarge(list.count * sizeof(CtagRef)));
    if (!list.refs)
        return list;
    size_t i = 0;
    for (uint32_t id = FirstCtagId(); id != kNoCtag; id = NextCtagId(id)) {
        const Ctag *tag = CtagById(id);
        list.refs[i++] = CtagRef{NamePrefixAt(tag, 0), id, tag->nameLen};
    }
    return list;
}

void FreeCtagList(CtagList list)
{
    FreeLarge(list.refs, list.count * sizeof(CtagRef));
}

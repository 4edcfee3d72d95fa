// The order of the tags file, and the sort that produces it.
//
// The order is part of the file's contract: tags files written before, and
// the tools that read them, rely on it, so it is kept exactly as the list
// algorithms below define it.
//
// Every line is in one of 256 buckets, the low eight bits of its DJB2, and
// each bucket is a chain of its lines in add order. Names sort in byte order, a proper prefix first. Entries with equal names
// come out in the reverse of their order in the gathered list: the list that
// merging the 256 bucket chains one after another (bucket 0 first) gives,
// where a merge takes the first list's head only while its name sorts
// strictly before the second's.
//
// That merge never reorders a chain, and it interleaves two unsorted lists
// exactly as a merge by "greatest name so far in the own list" would. So in
// the gathered list an entry stands before another when the greatest name
// of its chain up to it (Ctag::runMax) sorts first; when those are equal,
// when its bucket is the later one; within a chain, in add order. CmpCtag
// uses this to settle equal names without building the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tags/ctag.h"
#include "tags/ctagentries.h"
#include "common/hints.h"

constexpr int kNumBuckets = 256;

// Records a new entry's place in its bucket's chain (its runMax), given its
// id and bucket: called once for every entry, in add order.
void NoteCtagOrder(Ctag *tag, uint32_t id);

// Forgets every bucket (when the set is emptied).
void ClearCtagOrder();

// Byte order of the two entries' names, a proper prefix first; 0 when equal.
int CmpCtagNames(const Ctag *a, const Ctag *b);

// An entry while sorting, with eight bytes of its name (big-endian,
// zero-padded) so that most comparisons touch no entry. The sort fills
// prefix from deeper in the name where names share their first bytes.
struct CtagRef {
    uint64_t prefix;
    uint32_t id;
    uint32_t nameLen;
};

// Asks for the entry's header and name to be fetched into the cache: two
// cache lines where they cross from one into the next.
inline void PrefetchCtagRef(const Ctag *tag, uint32_t nameLen)
{
    Prefetch(tag);
    Prefetch(reinterpret_cast<const char *>(tag + 1) + nameLen - 1);
}

struct CtagList {
    CtagRef *refs;
    size_t count;
};

// Negative when entry a is written before entry b, else positive; never
// zero for two different entries.
int CmpCtag(uint32_t a, uint32_t b);

// Merges the sorted runs a and b into out, taking a's head only while
// cmp(a's head, b's head) < 0. out may be the storage of b shifted by na
// (out + na == b): every entry is then written at or before the place it is
// read from.
template <typename Cmp>
void MergeCtags(const CtagRef *a, size_t na, const CtagRef *b, size_t nb, CtagRef *out, Cmp cmp)
{
    size_t i = 0, j = 0, k = 0;
    while (i < na && j < nb)
        out[k++] = cmp(a[i], b[j]) < 0 ? a[i++] : b[j++];
    while (i < na)
        out[k++] = a[i++];
    while (j < nb && out + k != b + j)
        out[k++] = b[j++];
}

// Where a run of count (two or more) entries is cut: the first half keeps
// the larger half.
size_t SplitCtags(size_t count);

// Sorts the list in place into CmpCtag's order. Returns false when memory
// ran out.
bool SortCtags(CtagList list);

// One list of every entry of the tag set, in add order. Returns a list with
// refs none when memory ran out (count > 0) or when the set is empty (count
// 0).
CtagList GatherCtags();

void FreeCtagList(CtagList list);

#include "uses/useset.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/blocks.h"
#include "common/bytes.h"
#include "common/growarray.h"
#include "common/hints.h"
#include "common/outofmemory.h"
#include "tags/filenames.h"
#include "tags/tagline.h"

size_t numUses;

namespace {

// A stored name: its copy, and its first sixteen bytes as two numbers that
// order like them (big-endian, zero after the end), so that most names are
// ordered without looking at them. Two names of at most sixteen bytes are
// equal exactly when those numbers are; a longer one is ranked among the
// longer ones by its text (rest).
struct Copy {
    uint64_t head[2];
    const char *text;
    uint32_t len;
    uint32_t rest;  // for a name longer than kHeadBytes: its rank from 1 among them; else 0
};

constexpr size_t kHeadBytes = 16;

Blocks texts = {size_t{64} << 10, 0, 0, {}, {}};  // the copies' bytes
Copy *copies;
size_t numCopies, copiesCap;
Use *list;
size_t listCap;

// Eight bytes of a text from byte at on as one number that orders like
// them. Texts hold no zero byte, and there is room to read past every one.
uint64_t TextWord(const char *text, size_t len, size_t at)
{
    if (at >= len)
        return 0;
    uint64_t word = ByteSwap64(LoadWord(text + at));
    return len - at >= 8 ? word : word & ~(~uint64_t{0} >> (8 * (len - at)));
}

// Byte order of two texts, a proper prefix first.
bool TextBefore(const char *a, size_t lenA, const char *b, size_t lenB)
{
    int c = memcmp(a, b, std::min(lenA, lenB));
    return c != 0 ? c < 0 : lenA < lenB;
}

template <typename T>
T *NewArray(size_t n)
{
    return static_cast<T *>(malloc((n ? n : 1) * sizeof(T)));
}

// The file ids in byte order of the file names.
uint32_t *OrderFiles(size_t count)
{
    auto *ids = NewArray<uint32_t>(count);
    if (!ids)
        return nullptr;
    for (size_t i = 0; i < count; ++i)
        ids[i] = static_cast<uint32_t>(i);
    std::sort(ids, ids + count, [](uint32_t a, uint32_t b) {
        size_t lenA, lenB;
        const char *textA = FileNameText(a, &lenA);
        const char *textB = FileNameText(b, &lenB);
        return TextBefore(textA, lenA, textB, lenB);
    });
    return ids;
}

// A name as RankNames sorts it.
struct NameKey {
    uint64_t head[2];
    uint32_t rest;
    uint32_t copy;
};

bool HeadsBefore(const Copy &a, const Copy &b)
{
    return a.head[0] != b.head[0] ? a.head[0] < b.head[0] : a.head[1] < b.head[1];
}

bool HeadsEqual(const Copy &a, const Copy &b)
{
    return a.head[0] == b.head[0] && a.head[1] == b.head[1];
}

// Sets rest for the copies longer than kHeadBytes: their rank in byte
// order among them (from 1), equal names one rank.
bool RankLongCopies()
{
    size_t n = 0;
    for (size_t c = 0; c < numCopies; ++c)
        n += copies[c].len > kHeadBytes;
    auto *order = NewArray<uint32_t>(n);
    if (!order)
        return false;
    n = 0;
    for (size_t c = 0; c < numCopies; ++c)
        if (copies[c].len > kHeadBytes)
            order[n++] = static_cast<uint32_t>(c);
    auto restBefore = [](const Copy &a, const Copy &b) {
        return TextBefore(a.text + kHeadBytes, a.len - kHeadBytes, b.text + kHeadBytes, b.len - kHeadBytes);
    };
    std::sort(order, order + n, [&](uint32_t a, uint32_t b) {
        const Copy &x = copies[a], &y = copies[b];
        return HeadsEqual(x, y) ? restBefore(x, y) : HeadsBefore(x, y);
    });
    uint32_t rank = 0;
    for (size_t k = 0; k < n; ++k) {
        const Copy &at = copies[order[k]];
        // In this order a name differs from the one before unless neither
        // sorts before the other.
        if (k > 0 && (!HeadsEqual(copies[order[k - 1]], at) || restBefore(copies[order[k - 1]], at)))
            ++rank;
        // From 1: a name of exactly kHeadBytes has the same heads and 0.
        copies[order[k]].rest = rank + 1;
    }
    free(order);
    return true;
}

// The rank of each copy's name among all names in byte order (equal
// names one rank) in rankOf, and a copy of each rank in copyOf; returns
// the number of ranks. The keys are sorted as they are, not through the
// copies, so that comparing two touches no other memory.
uint32_t RankNames(uint32_t *rankOf, uint32_t *copyOf, NameKey *keys)
{
    for (size_t c = 0; c < numCopies; ++c)
        keys[c] = {{copies[c].head[0], copies[c].head[1]}, copies[c].rest, static_cast<uint32_t>(c)};
    auto before = [](const NameKey &a, const NameKey &b) {
        if (a.head[0] != b.head[0])
            return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1])
            return a.head[1] < b.head[1];
        return a.rest < b.rest;
    };
    std::sort(keys, keys + numCopies, before);
    uint32_t ranks = 0;
    for (size_t k = 0; k < numCopies; ++k) {
        const NameKey &at = keys[k];
        // Sorted: a name differs from the one before when it sorts after it.
        if (k == 0 || before(keys[k - 1], at))
            copyOf[ranks++] = at.copy;
        rankOf[at.copy] = ranks - 1;
    }
    return ranks;
}

// A stable counting sort of items[0, n) by one field (of at most bits
// bits), sixteen bits a pass; each pass moves them to spare, and the two
// are swapped.
template <typename Field>
void SortByField(Use *&items, Use *&spare, size_t n, size_t *count, int bits, Field field)
{
    for (int shift = 0; shift < bits; shift += 16) {
        memset(count, 0, (size_t{1} << 16) * sizeof(size_t));
        for (size_t i = 0; i < n; ++i)
            ++count[(field(items[i]) >> shift) & 0xFFFF];
        size_t at = 0;
        for (size_t d = 0; d < (size_t{1} << 16); ++d) {
            size_t c = count[d];
            count[d] = at;
            at += c;
        }
        for (size_t i = 0; i < n; ++i)
            spare[count[(field(items[i]) >> shift) & 0xFFFF]++] = items[i];
        std::swap(items, spare);
    }
}

int BitsOf(uint32_t max)
{
    int bits = 0;
    while (bits < 32 && (max >> bits) != 0)
        ++bits;
    return bits;
}

}  // namespace

const char *StoreUseName(const char *name, size_t len, uint32_t *copy)
{
    if (!GrowArray(&copies, numCopies, &copiesCap))
        return kOutOfMemory;
    auto *text = static_cast<char *>(CarveBytes(&texts, len));
    if (!text)
        return kOutOfMemory;
    memcpy(text, name, len);
    copies[numCopies] = {{TextWord(text, len, 0), TextWord(text, len, 8)}, text, static_cast<uint32_t>(len), 0};
    *copy = static_cast<uint32_t>(numCopies++);
    return nullptr;
}

const char *AddUse(uint32_t copy, uint32_t fileId, int32_t lineNo)
{
    if (!GrowArray(&list, numUses, &listCap))
        return kOutOfMemory;
    list[numUses++] = {copy, fileId, lineNo};
    return nullptr;
}

const char *SortUses()
{
    // Names and files are ranked once; the uses are then put in order by
    // those ranks and their lines, all numbers, with a radix sort (a
    // comparison sort of so many uses mispredicts half its branches).
    const size_t numFiles = NumFileNames();
    uint32_t *fileOrder = OrderFiles(numFiles);
    auto *fileRank = NewArray<uint32_t>(numFiles);
    auto *rankOf = NewArray<uint32_t>(numCopies);
    auto *copyOf = NewArray<uint32_t>(numCopies);
    auto *keys = NewArray<NameKey>(numCopies);
    auto *buffer = NewArray<Use>(numUses);
    auto *count = NewArray<size_t>(size_t{1} << 16);
    const char *err = kOutOfMemory;
    if (fileOrder && fileRank && rankOf && copyOf && keys && buffer && count && RankLongCopies()) {
        err = nullptr;
        for (size_t r = 0; r < numFiles; ++r)
            fileRank[fileOrder[r]] = static_cast<uint32_t>(r);
        const uint32_t ranks = RankNames(rankOf, copyOf, keys);
        int32_t maxLine = 0;
        for (size_t i = 0; i < numUses; ++i) {
            list[i] = {rankOf[list[i].name], fileRank[list[i].fileId], list[i].lineNo};
            maxLine = std::max(maxLine, list[i].lineNo);
        }
        // Least significant field first: line, file, name. Each pass moves
        // the uses from one of list and buffer to the other.
        Use *sorted = list, *spare = buffer;
        SortByField(sorted, spare, numUses, count, BitsOf(static_cast<uint32_t>(maxLine)),
                    [](const Use &u) { return static_cast<uint32_t>(u.lineNo); });
        SortByField(sorted, spare, numUses, count, BitsOf(numFiles ? static_cast<uint32_t>(numFiles - 1) : 0),
                    [](const Use &u) { return u.fileId; });
        SortByField(sorted, spare, numUses, count, BitsOf(ranks ? ranks - 1 : 0), [](const Use &u) { return u.name; });
        size_t kept = 0;
        for (size_t i = 0; i < numUses; ++i) {
            const Use &u = sorted[i];
            if (kept > 0 && u.name == list[kept - 1].name && u.fileId == list[kept - 1].fileId &&
                u.lineNo == list[kept - 1].lineNo)
                continue;
            // kept <= i: writing into list never overtakes the reading.
            list[kept++] = u;
        }
        numUses = kept;
        for (size_t i = 0; i < numUses; ++i)
            list[i] = {copyOf[list[i].name], fileOrder[list[i].fileId], list[i].lineNo};
    }
    free(fileOrder);
    free(fileRank);
    free(rankOf);
    free(copyOf);
    free(keys);
    free(count);
    free(buffer);
    return err;
}

size_t FormatUse(size_t i, char *out)
{
    // The names lie all over memory in sorted order: fetch some way ahead
    // so that the misses overlap, a copy's record first, then its text.
    constexpr size_t kAhead = 16;
    if (i + 2 * kAhead < numUses)
        Prefetch(&copies[list[i + 2 * kAhead].name]);
    if (i + kAhead < numUses)
        Prefetch(copies[list[i + kAhead].name].text);
    const Use &use = list[i];
    const Copy &name = copies[use.name];
    return static_cast<size_t>(FormatFieldsLine(name.text, name.len, use.fileId, use.lineNo, 'r', out));
}

void ClearUses()
{
    free(list);
    free(copies);
    list = nullptr;
    copies = nullptr;
    numUses = listCap = numCopies = copiesCap = 0;
    FreeBlocks(&texts);
}

#include "uses/useset.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/bytes.h"
#include "common/growarray.h"
#include "common/hints.h"
#include "common/outofmemory.h"
#include "tags/filenames.h"
#include "tags/tagline.h"
#include "common/blocks.h"

const Use *uses;
size_t numUses;

namespace {

// The names' copies, carved out of blocks of 64 KiB.
Blocks useNames = {size_t{64} << 10, 0, 0, {}, {}};
Use *list;
size_t listCap;

constexpr size_t kHeadBytes = 16;

// Eight bytes of a text from byte at on as one number that orders like
// them (big-endian, zero after the text's end). Texts hold no zero byte,
// and there is room to read past every stored one.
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

// The ids of count texts in byte order (a proper prefix first), in a new
// array; none when no memory was left.
uint32_t *OrderTexts(size_t count, const char *(*text)(uint32_t, size_t *))
{
    auto *ids = static_cast<uint32_t *>(malloc((count ? count : 1) * sizeof(uint32_t)));
    if (!ids)
        return nullptr;
    for (size_t i = 0; i < count; ++i)
        ids[i] = static_cast<uint32_t>(i);
    std::sort(ids, ids + count, [text](uint32_t a, uint32_t b) {
        size_t lenA, lenB;
        const char *textA = text(a, &lenA);
        const char *textB = text(b, &lenB);
        return TextBefore(textA, lenA, textB, lenB);
    });
    return ids;
}

// The names longer than kHeadBytes, each copy once, by the number (from
// 1) in their UseName::tail.
UseName *longNames;
size_t numLongNames;
size_t longNamesCap;

// Sets rank[k] (k from 1) to the rank from 1 of long name k among them in
// byte order, equal names one rank.
bool RankLongNames(uint32_t *rank)
{
    auto *order = static_cast<uint32_t *>(malloc((numLongNames ? numLongNames : 1) * sizeof(uint32_t)));
    if (!order)
        return false;
    for (size_t k = 0; k < numLongNames; ++k)
        order[k] = static_cast<uint32_t>(k + 1);
    // Most long names differ in their first sixteen bytes: those are
    // compared as numbers, and only the rest as text.
    auto restBefore = [](const UseName &a, const UseName &b) {
        return TextBefore(a.text + kHeadBytes, a.len - kHeadBytes, b.text + kHeadBytes, b.len - kHeadBytes);
    };
    std::sort(order, order + numLongNames, [&](uint32_t a, uint32_t b) {
        const UseName &x = longNames[a];
        const UseName &y = longNames[b];
        if (x.head[0] != y.head[0])
            return x.head[0] < y.head[0];
        if (x.head[1] != y.head[1])
            return x.head[1] < y.head[1];
        return restBefore(x, y);
    });
    uint32_t r = 0;
    for (size_t k = 0; k < numLongNames; ++k) {
        const UseName &at = longNames[order[k]];
        if (k == 0 || at.head[0] != longNames[order[k - 1]].head[0] ||
            at.head[1] != longNames[order[k - 1]].head[1] || restBefore(longNames[order[k - 1]], at))
            ++r;
        rank[order[k]] = r;
    }
    free(order);
    return true;
}

// The order of the uses once ranked: name, then the file's rank (in
// fileId while sorting), then line.
bool UseBefore(const Use &a, const Use &b)
{
    if (a.name.head[0] != b.name.head[0])
        return a.name.head[0] < b.name.head[0];
    if (a.name.head[1] != b.name.head[1])
        return a.name.head[1] < b.name.head[1];
    if (a.name.tail != b.name.tail)
        return a.name.tail < b.name.tail;
    if (a.fileId != b.fileId)
        return a.fileId < b.fileId;
    return a.lineNo < b.lineNo;
}

bool SameUse(const Use &a, const Use &b)
{
    return a.name.head[0] == b.name.head[0] && a.name.head[1] == b.name.head[1] && a.name.tail == b.name.tail &&
           a.fileId == b.fileId && a.lineNo == b.lineNo;
}

}  // namespace

const char *StoreUseName(const char *name, size_t len, UseName *stored)
{
    auto *copy = static_cast<char *>(CarveBytes(&useNames, len));
    if (!copy)
        return kOutOfMemory;
    memcpy(copy, name, len);
    *stored = {{TextWord(copy, len, 0), TextWord(copy, len, 8)}, copy, static_cast<uint32_t>(len), 0};
    if (len > kHeadBytes) {
        // Numbered from 1; slot 0 stays unused.
        if (!GrowArray(&longNames, numLongNames + 1, &longNamesCap))
            return kOutOfMemory;
        stored->tail = static_cast<uint32_t>(++numLongNames);
        longNames[stored->tail] = *stored;
    }
    return nullptr;
}

const char *AddUse(const UseName &name, uint32_t fileId, int32_t lineNo)
{
    if (!GrowArray(&list, numUses, &listCap))
        return kOutOfMemory;
    list[numUses++] = {name, fileId, lineNo};
    uses = list;
    return nullptr;
}

const char *SortUses()
{
    // The files and the long names are ranked once; the uses are then
    // ordered by numbers only.
    const size_t numFiles = NumFileNames();
    uint32_t *fileOrder = OrderTexts(numFiles, FileNameText);
    auto *fileRank = static_cast<uint32_t *>(malloc((numFiles ? numFiles : 1) * sizeof(uint32_t)));
    auto *tailRank = static_cast<uint32_t *>(malloc((numLongNames + 1) * sizeof(uint32_t)));
    if (!fileOrder || !fileRank || !tailRank || !RankLongNames(tailRank)) {
        free(fileOrder);
        free(fileRank);
        free(tailRank);
        return kOutOfMemory;
    }
    tailRank[0] = 0;
    for (size_t r = 0; r < numFiles; ++r)
        fileRank[fileOrder[r]] = static_cast<uint32_t>(r);
    for (size_t i = 0; i < numUses; ++i) {
        list[i].fileId = fileRank[list[i].fileId];
        list[i].name.tail = tailRank[list[i].name.tail];
    }
    std::sort(list, list + numUses, [](const Use &a, const Use &b) { return UseBefore(a, b); });
    size_t kept = 0;
    for (size_t i = 0; i < numUses; ++i) {
        if (kept > 0 && SameUse(list[kept - 1], list[i]))
            continue;
        list[kept++] = list[i];
    }
    numUses = kept;
    for (size_t i = 0; i < numUses; ++i)
        list[i].fileId = fileOrder[list[i].fileId];
    free(fileOrder);
    free(fileRank);
    free(tailRank);
    // The tails are ranks now, and the long names not needed any more.
    free(longNames);
    longNames = nullptr;
    numLongNames = longNamesCap = 0;
    return nullptr;
}

size_t FormatUse(size_t i, char *out)
{
    // The names lie all over memory in sorted order: fetch some way ahead
    // so that the misses overlap.
    constexpr size_t kAhead = 16;
    if (i + kAhead < numUses)
        Prefetch(list[i + kAhead].name.text);
    const Use &use = list[i];
    return static_cast<size_t>(FormatFieldsLine(use.name.text, use.name.len, use.fileId, use.lineNo, 'r', out));
}

void ClearUses()
{
    free(list);
    list = nullptr;
    uses = nullptr;
    numUses = listCap = 0;
    FreeBlocks(&useNames);
    free(longNames);
    longNames = nullptr;
    numLongNames = longNamesCap = 0;
}

#include "uses/useset.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/bytes.h"
#include "common/hints.h"
#include "common/outofmemory.h"
#include "tags/filenames.h"
#include "tags/tagline.h"
#include "tags/texttable.h"

const Use *uses;
size_t numUses;

namespace {

TextTable useNames = kEmptyTextTable;
Use *list;
size_t listCap;

const char *UseNameText(uint32_t id, size_t *len)
{
    return TextOf(&useNames, id, len);
}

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
        int c = memcmp(textA, textB, std::min(lenA, lenB));
        return c != 0 ? c < 0 : lenA < lenB;
    });
    return ids;
}

// A use while sorting: its name's first sixteen bytes as two numbers that
// order like them, so that most comparisons look at no name. Two names of
// at most sixteen bytes are equal exactly when those numbers are.
struct SortKey {
    uint64_t head[2];
    uint32_t nameId;
    uint32_t nameLen;
    uint32_t fileRank;
    int32_t lineNo;
};

constexpr size_t kHeadBytes = 16;

// Byte order of the two uses' names (a proper prefix first), then the
// files' order, then the line.
int CompareKeys(const SortKey &a, const SortKey &b)
{
    for (int w = 0; w < 2; ++w)
        if (a.head[w] != b.head[w])
            return a.head[w] < b.head[w] ? -1 : 1;
    if (a.nameId != b.nameId && (a.nameLen > kHeadBytes || b.nameLen > kHeadBytes)) {
        size_t lenA, lenB;
        const char *textA = UseNameText(a.nameId, &lenA);
        const char *textB = UseNameText(b.nameId, &lenB);
        size_t n = std::min(lenA, lenB);
        if (int c = n > kHeadBytes ? memcmp(textA + kHeadBytes, textB + kHeadBytes, n - kHeadBytes) : 0)
            return c;
        if (lenA != lenB)
            return lenA < lenB ? -1 : 1;
    }
    if (a.fileRank != b.fileRank)
        return a.fileRank < b.fileRank ? -1 : 1;
    return a.lineNo < b.lineNo ? -1 : a.lineNo > b.lineNo;
}

}  // namespace

const char *StoreUseName(const char *name, size_t len, uint32_t *nameId)
{
    return AppendText(&useNames, name, len, nameId);
}

const char *AddUse(uint32_t nameId, uint32_t fileId, int32_t lineNo)
{
    if (numUses == listCap) {
        size_t cap = listCap ? 2 * listCap : 1024;
        auto *grown = static_cast<Use *>(realloc(list, cap * sizeof(Use)));
        if (!grown)
            return kOutOfMemory;
        list = grown;
        listCap = cap;
    }
    list[numUses++] = {nameId, fileId, lineNo};
    uses = list;
    return nullptr;
}

const char *SortUses()
{
    // The files are put in order once, and the uses then by name, the
    // files' order and line.
    const size_t numFiles = NumFileNames();
    uint32_t *fileOrder = OrderTexts(numFiles, FileNameText);
    auto *fileRank = static_cast<uint32_t *>(malloc((numFiles ? numFiles : 1) * sizeof(uint32_t)));
    auto *keys = static_cast<SortKey *>(malloc((numUses ? numUses : 1) * sizeof(SortKey)));
    if (!fileOrder || !fileRank || !keys) {
        free(fileOrder);
        free(fileRank);
        free(keys);
        return kOutOfMemory;
    }
    for (size_t r = 0; r < numFiles; ++r)
        fileRank[fileOrder[r]] = static_cast<uint32_t>(r);
    for (size_t i = 0; i < numUses; ++i) {
        size_t len;
        const char *name = UseNameText(list[i].nameId, &len);
        keys[i] = {{TextWord(name, len, 0), TextWord(name, len, 8)},
                   list[i].nameId,
                   static_cast<uint32_t>(len),
                   fileRank[list[i].fileId],
                   list[i].lineNo};
    }
    std::sort(keys, keys + numUses, [](const SortKey &a, const SortKey &b) {
        // Most pairs differ in their names' first eight bytes.
        if (a.head[0] != b.head[0])
            return a.head[0] < b.head[0];
        return CompareKeys(a, b) < 0;
    });
    size_t kept = 0;
    for (size_t i = 0; i < numUses; ++i) {
        if (kept > 0 && CompareKeys(keys[i - 1], keys[i]) == 0)
            continue;
        list[kept++] = {keys[i].nameId, fileOrder[keys[i].fileRank], keys[i].lineNo};
    }
    numUses = kept;
    free(fileOrder);
    free(fileRank);
    free(keys);
    return nullptr;
}

size_t FormatUse(const Use &use, char *out)
{
    size_t nameLen;
    const char *name = UseNameText(use.nameId, &nameLen);
    return static_cast<size_t>(FormatFieldsLine(name, nameLen, use.fileId, use.lineNo, 'r', out));
}

void ClearUses()
{
    free(list);
    list = nullptr;
    uses = nullptr;
    numUses = listCap = 0;
    ClearTextTable(&useNames);
}

#include "uses/useset.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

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

// The rank in byte order (a proper prefix first) of each of count texts,
// by id, in a new array; none when no memory was left.
uint32_t *RankTexts(size_t count, const char *(*text)(uint32_t, size_t *))
{
    auto *ids = static_cast<uint32_t *>(malloc((count ? count : 1) * sizeof(uint32_t)));
    auto *rank = static_cast<uint32_t *>(malloc((count ? count : 1) * sizeof(uint32_t)));
    if (!ids || !rank) {
        free(ids);
        free(rank);
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i)
        ids[i] = static_cast<uint32_t>(i);
    std::sort(ids, ids + count, [text](uint32_t a, uint32_t b) {
        size_t lenA, lenB;
        const char *textA = text(a, &lenA);
        const char *textB = text(b, &lenB);
        int c = memcmp(textA, textB, std::min(lenA, lenB));
        return c != 0 ? c < 0 : lenA < lenB;
    });
    for (size_t r = 0; r < count; ++r)
        rank[ids[r]] = static_cast<uint32_t>(r);
    free(ids);
    return rank;
}

}  // namespace

const char *AddUse(const char *name, size_t len, uint32_t fileId, int32_t lineNo)
{
    uint32_t nameId;
    if (const char *err = InternText(&useNames, name, len, &nameId))
        return err;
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
    // Names and files are ranked once, so that ordering the uses compares
    // numbers only.
    uint32_t *nameRank = RankTexts(useNames.count, UseNameText);
    uint32_t *fileRank = RankTexts(NumFileNames(), FileNameText);
    if (!nameRank || !fileRank) {
        free(nameRank);
        free(fileRank);
        return kOutOfMemory;
    }
    auto key = [&](const Use &u) {
        return std::pair{uint64_t{nameRank[u.nameId]} << 32 | fileRank[u.fileId], u.lineNo};
    };
    std::sort(list, list + numUses, [&](const Use &a, const Use &b) { return key(a) < key(b); });
    Use *end = std::unique(list, list + numUses, [](const Use &a, const Use &b) {
        return a.nameId == b.nameId && a.fileId == b.fileId && a.lineNo == b.lineNo;
    });
    numUses = static_cast<size_t>(end - list);
    free(nameRank);
    free(fileRank);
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

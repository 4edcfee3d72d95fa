#include "tags/ctagset.h"

#include <cstdlib>
#include <cstring>

#include "tags/sortctags.h"

Ctag *ctags[kNumBuckets];

uint32_t HashDJB2(const char *text)
{
    uint32_t h = 5381;
    for (const char *p = text; *p; ++p)
        h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return h;
}

const char *AddCtag(const char *line, int32_t lineLen, int32_t nameLen)
{
    unsigned bucket = HashDJB2(line) & 0xFFu;
    Ctag *last = nullptr;
    for (Ctag *tag = ctags[bucket]; tag; last = tag, tag = tag->nextTag) {
        if (tag->lineLen == lineLen && memcmp(CtagText(tag), line, static_cast<size_t>(lineLen)) == 0)
            return nullptr;
    }
    auto *tag = static_cast<Ctag *>(calloc(1, sizeof(Ctag) + static_cast<size_t>(lineLen) + 1));
    if (!tag)
        return kOutOfMemory;
    tag->lineLen = lineLen;
    tag->nameLen = nameLen;
    memcpy(CtagText(tag), line, static_cast<size_t>(lineLen));
    tag->prevTag = last;
    if (last)
        last->nextTag = tag;
    else
        ctags[bucket] = tag;
    return nullptr;
}

void FreeCtagList(Ctag *list)
{
    while (list) {
        Ctag *next = list->nextTag;
        free(list);
        list = next;
    }
}

Ctag *GatherCtags()
{
    Ctag *list = nullptr;
    for (int b = 0; b < kNumBuckets; ++b) {
        list = MergeCtags(list, ctags[b]);
        ctags[b] = nullptr;
    }
    return list;
}

void ClearCtags()
{
    for (int b = 0; b < kNumBuckets; ++b) {
        FreeCtagList(ctags[b]);
        ctags[b] = nullptr;
    }
}

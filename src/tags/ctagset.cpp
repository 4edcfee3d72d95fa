#include "tags/ctagset.h"

#include <cstdlib>
#include <cstring>

#include "tags/largealloc.h"

namespace {

// Entries are carved out of blocks of 8 MiB: one allocation per block, not
// per line, and lines added together stay together in memory. An id is the
// block number and the entry's offset in 8-byte units.
constexpr int kOffsetBits = 20;
constexpr size_t kUnit = 8;
constexpr size_t kBlockBytes = kUnit << kOffsetBits;
constexpr size_t kMaxBlocks = size_t{1} << (32 - kOffsetBits);

unsigned char *blockData[kMaxBlocks];
size_t blockUsed[kMaxBlocks];
size_t numBlocks;
size_t numEntries;

constexpr size_t EntryBytes(size_t lineLen)
{
    return (sizeof(Ctag) + lineLen + 1 + kUnit - 1) & ~(kUnit - 1);
}

Ctag *EntryAt(uint32_t id)
{
    return reinterpret_cast<Ctag *>(blockData[id >> kOffsetBits] + (id & ((1u << kOffsetBits) - 1)) * kUnit);
}

// Open addressing with linear probing. A slot holds the high 32 bits of the
// line's hash beside its id + 1 (0 = empty). The top bits of the hash also
// pick the home slot, so growing the index needs no entry, and most
// mismatches are settled without touching one.
uint64_t *lineIndex;
int indexBits;  // capacity is 1 << indexBits

constexpr uint64_t kTagMask = 0xFFFFFFFF00000000ull;

size_t HomeSlot(uint64_t slotOrHash, int bits)
{
    return static_cast<size_t>(slotOrHash >> (64 - bits));
}

// Id + 1 of the greatest name added to each bucket so far; 0 while empty.
uint32_t bucketMax[kNumBuckets];

}  // namespace

uint64_t HashCtagLine(const char *line, int32_t lineLen)
{
    auto len = static_cast<size_t>(lineLen);
    uint64_t h = 0x243F6A8885A308D3ull ^ len;
    size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        uint64_t w;
        memcpy(&w, line + i, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    uint64_t w = 0;
    memcpy(&w, line + i, len - i);
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

namespace {

// Doubles the index, or builds it from the entries when there is none.
bool GrowIndex()
{
    int bits = lineIndex ? indexBits + 1 : 10;
    while ((size_t{1} << bits) < 2 * (numEntries + 1))
        ++bits;
    size_t mask = (size_t{1} << bits) - 1;
    auto *grown = static_cast<uint64_t *>(AllocLargeZeroed((mask + 1) * sizeof(uint64_t)));
    if (!grown)
        return false;
    auto put = [&](uint64_t slot) {
        size_t at = HomeSlot(slot, bits);
        while (grown[at])
            at = (at + 1) & mask;
        grown[at] = slot;
    };
    if (lineIndex) {
        // Old slots come in home order, so the new ones fill nearly in order.
        for (size_t s = 0; s < (size_t{1} << indexBits); ++s)
            if (lineIndex[s])
                put(lineIndex[s]);
        FreeLarge(lineIndex, sizeof(uint64_t) << indexBits);
    } else {
        for (uint32_t id = FirstCtagId(); id != kNoCtag; id = NextCtagId(id)) {
            const Ctag *tag = EntryAt(id);
            put((HashCtagLine(CtagText(tag), tag->lineLen) & kTagMask) | (uint64_t{id} + 1));
        }
    }
    lineIndex = grown;
    indexBits = bits;
    return true;
}

// Room for an entry of lineLen bytes; sets *id. None when memory ran out.
Ctag *NewEntry(size_t lineLen, uint32_t *id)
{
    size_t bytes = EntryBytes(lineLen);
    if (numBlocks == 0 || kBlockBytes - blockUsed[numBlocks - 1] < bytes) {
        if (numBlocks == kMaxBlocks)
            return nullptr;
        // The first block's pages are touched only as it fills, so a small
        // run costs little; later ones take huge pages.
        void *block = numBlocks == 0 ? malloc(kBlockBytes) : AllocLarge(kBlockBytes);
        if (!block)
            return nullptr;
        blockData[numBlocks] = static_cast<unsigned char *>(block);
        blockUsed[numBlocks] = 0;
        ++numBlocks;
    }
    size_t b = numBlocks - 1;
    *id = static_cast<uint32_t>((b << kOffsetBits) | (blockUsed[b] / kUnit));
    auto *tag = reinterpret_cast<Ctag *>(blockData[b] + blockUsed[b]);
    blockUsed[b] += bytes;
    return tag;
}

}  // namespace

int CmpCtagNames(const Ctag *a, const Ctag *b)
{
    int n = a->nameLen < b->nameLen ? a->nameLen : b->nameLen;
    int r = memcmp(CtagText(a), CtagText(b), static_cast<size_t>(n));
    return r ? r : a->nameLen - b->nameLen;
}

uint32_t HashDJB2(const char *text)
{
    return HashDJB2Bytes(5381, text, strlen(text));
}

uint32_t HashDJB2Bytes(uint32_t h, const char *text, size_t n)
{
    auto c = [text](size_t i) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i]))); };
    // Four characters a step: h * 33^4 + c0 * 33^3 + c1 * 33^2 + c2 * 33 + c3,
    // so that only one multiplication a step waits for the one before.
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        h = h * 1185921u + c(i) * 35937u + c(i + 1) * 1089u + c(i + 2) * 33u + c(i + 3);
    for (; i < n; ++i)
        h = h * 33 + c(i);
    return h;
}

void PrefetchCtag(uint64_t hash)
{
#if defined(__GNUC__)
    if (lineIndex)
        __builtin_prefetch(&lineIndex[HomeSlot(hash, indexBits)]);
#else
    (void)hash;
#endif
}

const char *AddCtag(const char *line, int32_t lineLen, int32_t nameLen)
{
    return AddCtagHashed(line, lineLen, nameLen, HashCtagLine(line, lineLen), HashDJB2(line) & 0xFFu);
}

const char *AddCtagHashed(const char *line, int32_t lineLen, int32_t nameLen, uint64_t hash, unsigned bucket)
{
    // Keep the load at most one half.
    if ((!lineIndex || 2 * (numEntries + 1) > (size_t{1} << indexBits)) && !GrowIndex())
        return kOutOfMemory;
    const uint64_t tagBits = hash & kTagMask;
    const size_t mask = (size_t{1} << indexBits) - 1;
    size_t at = HomeSlot(hash, indexBits);
    for (; lineIndex[at]; at = (at + 1) & mask) {
        if ((lineIndex[at] & kTagMask) != tagBits)
            continue;
        const Ctag *tag = EntryAt(static_cast<uint32_t>(lineIndex[at] - 1));
        if (tag->lineLen == lineLen && memcmp(CtagText(tag), line, static_cast<size_t>(lineLen)) == 0)
            return nullptr;
    }
    uint32_t id;
    Ctag *tag = NewEntry(static_cast<size_t>(lineLen), &id);
    if (!tag)
        return kOutOfMemory;
    tag->lineLen = static_cast<uint16_t>(lineLen);
    tag->nameLen = static_cast<uint16_t>(nameLen);
    memcpy(CtagText(tag), line, static_cast<size_t>(lineLen));
    CtagText(tag)[lineLen] = '\0';

    if (!bucketMax[bucket] || CmpCtagNames(tag, EntryAt(bucketMax[bucket] - 1)) > 0)
        bucketMax[bucket] = id + 1;
    tag->runMax = bucketMax[bucket] - 1;

    ++numEntries;
    lineIndex[at] = tagBits | (uint64_t{id} + 1);
    return nullptr;
}

size_t NumCtags()
{
    return numEntries;
}

const Ctag *CtagById(uint32_t id)
{
    return EntryAt(id);
}

uint32_t FirstCtagId()
{
    return numEntries ? 0 : kNoCtag;
}

uint32_t NextCtagId(uint32_t id)
{
    size_t b = id >> kOffsetBits;
    size_t next = (id & ((1u << kOffsetBits) - 1)) * kUnit + EntryBytes(EntryAt(id)->lineLen);
    if (next < blockUsed[b])
        return static_cast<uint32_t>((b << kOffsetBits) | (next / kUnit));
    return b + 1 < numBlocks ? static_cast<uint32_t>((b + 1) << kOffsetBits) : kNoCtag;
}

void CloseCtagIndex()
{
    if (lineIndex)
        FreeLarge(lineIndex, sizeof(uint64_t) << indexBits);
    lineIndex = nullptr;
    indexBits = 0;
}

void ClearCtags()
{
    CloseCtagIndex();
    for (size_t b = 0; b < numBlocks; ++b)
        free(blockData[b]);
    numBlocks = 0;
    numEntries = 0;
    for (uint32_t &max : bucketMax)
        max = 0;
    ReleaseLargeCache();
}

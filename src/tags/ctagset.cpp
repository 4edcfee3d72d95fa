#include "tags/ctagset.h"

#include <cstdlib>
#include <cstring>

#include "object/textwords.h"
#include "tags/filenames.h"
#include "tags/largealloc.h"

namespace {

// Entries are carved out of blocks of 8 MiB: one allocation per block, not
// per line, and lines added together stay together in memory. An id is the
// block number and the entry's offset in 8-byte units.
constexpr int kOffsetBits = kCtagOffsetBits;
constexpr size_t kUnit = 8;
constexpr size_t kBlockBytes = kUnit << kOffsetBits;
constexpr size_t kMaxBlocks = size_t{1} << (32 - kOffsetBits);

// The first block is smaller and on ordinary pages, so that a small run
// touches little memory; later blocks take huge pages.
constexpr size_t kFirstBlockBytes = size_t{256} << 10;

size_t blockUsed[kMaxBlocks];
size_t numBlocks;
size_t numEntries;

constexpr size_t EntryBytes(size_t textLen)
{
    return (sizeof(Ctag) + textLen + kUnit - 1) & ~(kUnit - 1);
}

size_t TextLen(const Ctag *tag)
{
    return tag->kind ? tag->nameLen : tag->lineLen;
}

Ctag *EntryAt(uint32_t id)
{
    return reinterpret_cast<Ctag *>(ctagBlocks[id >> kOffsetBits] + (id & ((1u << kOffsetBits) - 1)) * kUnit);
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
// With its name's first eight bytes, which settle most comparisons.
uint32_t bucketMax[kNumBuckets];
uint64_t bucketMaxPrefix[kNumBuckets];

uint64_t Mix(uint64_t h)
{
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

uint64_t HashFields(const char *name, size_t nameLen, uint32_t fileId, int32_t lineNo, char kind)
{
    uint64_t h = HashCtagLine(name, static_cast<int32_t>(nameLen));
    h = (h ^ (uint64_t{fileId} << 32 | static_cast<uint32_t>(lineNo))) * 0x9E3779B97F4A7C15ull;
    return Mix(h ^ static_cast<unsigned char>(kind));
}

uint64_t EntryHash(const Ctag *tag)
{
    if (tag->kind)
        return HashFields(CtagText(tag), tag->nameLen, tag->fileId, tag->lineNo, tag->kind);
    return HashCtagLine(CtagText(tag), static_cast<int32_t>(tag->lineLen));
}

}  // namespace

unsigned char *ctagBlocks[kMaxBlocks];

uint64_t HashCtagLine(const char *text, int32_t n)
{
    auto len = static_cast<size_t>(n);
    uint64_t h = 0x243F6A8885A308D3ull ^ len;
    ForEachTextWord(text, len, 0, [&h](uint64_t w) {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    });
    return Mix(h);
}

namespace {

// Grows the index to room for the entries and more new ones at a load of
// at most one half, at least doubling it, or builds it from the entries
// when there is none.
bool GrowIndex(size_t more)
{
    int bits = lineIndex ? indexBits + 1 : 10;
    while ((size_t{1} << bits) < 2 * (numEntries + more))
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
        for (uint32_t id = FirstCtagId(); id != kNoCtag; id = NextCtagId(id))
            put((EntryHash(EntryAt(id)) & kTagMask) | (uint64_t{id} + 1));
    }
    lineIndex = grown;
    indexBits = bits;
    return true;
}

// Room for an entry with textLen bytes after its header; sets *id. None
// when memory ran out.
Ctag *NewEntry(size_t textLen, uint32_t *id)
{
    size_t bytes = EntryBytes(textLen);
    // The last eight bytes of a block stay free, so that eight bytes may be
    // read from anywhere in an entry's text (see CtagWordAt).
    if (numBlocks == 0 || (numBlocks == 1 ? kFirstBlockBytes : kBlockBytes) - 8 - blockUsed[numBlocks - 1] < bytes) {
        if (numBlocks == kMaxBlocks)
            return nullptr;
        void *block = numBlocks == 0 ? malloc(kFirstBlockBytes) : AllocLarge(kBlockBytes);
        if (!block)
            return nullptr;
        ctagBlocks[numBlocks] = static_cast<unsigned char *>(block);
        blockUsed[numBlocks] = 0;
        ++numBlocks;
    }
    size_t b = numBlocks - 1;
    *id = static_cast<uint32_t>((b << kOffsetBits) | (blockUsed[b] / kUnit));
    auto *tag = reinterpret_cast<Ctag *>(ctagBlocks[b] + blockUsed[b]);
    blockUsed[b] += bytes;
    return tag;
}

// Adds the entry unless the index finds an equal one: same(tag) tells an
// entry with the same hash apart, and fill(tag) writes a new entry's own
// fields, given room for textLen bytes after its header.
template <typename Same, typename Fill>
const char *AddEntry(uint64_t hash, unsigned bucket, size_t textLen, Same same, Fill fill)
{
    // Keep the load at most one half.
    if ((!lineIndex || 2 * (numEntries + 1) > (size_t{1} << indexBits)) && !GrowIndex(1))
        return kOutOfMemory;
    const uint64_t tagBits = hash & kTagMask;
    const size_t mask = (size_t{1} << indexBits) - 1;
    size_t at = HomeSlot(hash, indexBits);
    for (; lineIndex[at]; at = (at + 1) & mask)
        if ((lineIndex[at] & kTagMask) == tagBits && same(EntryAt(static_cast<uint32_t>(lineIndex[at] - 1))))
            return nullptr;
    uint32_t id;
    Ctag *tag = NewEntry(textLen, &id);
    if (!tag)
        return kOutOfMemory;
    fill(tag);
    tag->bucket = static_cast<uint8_t>(bucket);
    uint64_t prefix = CtagNamePrefix(tag, 0);
    if (!bucketMax[bucket] || prefix > bucketMaxPrefix[bucket] ||
        (prefix == bucketMaxPrefix[bucket] && CmpCtagNames(tag, EntryAt(bucketMax[bucket] - 1)) > 0)) {
        bucketMax[bucket] = id + 1;
        bucketMaxPrefix[bucket] = prefix;
    }
    tag->runMax = bucketMax[bucket] - 1;

    ++numEntries;
    lineIndex[at] = tagBits | (uint64_t{id} + 1);
    return nullptr;
}

bool IsInRange(const char *text, size_t len, char lo, char hi)
{
    for (size_t i = 0; i < len; ++i)
        if (text[i] < lo || text[i] > hi)
            return false;
    return true;
}

// Whether the line has the fields' form exactly, as a symbol's line would
// be written: then *fields holds its name, line number and kind, and *file
// and *fileLen its file name.
bool ParseFields(const char *line, size_t len, size_t nameLen, CtagFields *fields, const char **file,
                 size_t *fileLen)
{
    constexpr size_t kMaxField = 255;
    if (nameLen == 0 || nameLen > kMaxField || !IsInRange(line, nameLen, 0x21, 0x7E))
        return false;
    // The line ends in TAB DIGITS ;" TAB KIND.
    if (len < nameLen + 8 || line[nameLen] != '\t')
        return false;
    char kind = line[len - 1];
    if ((kind != 'd' && kind != 'f' && kind != 'v') || memcmp(line + len - 4, ";\"\t", 3) != 0)
        return false;
    size_t digitsEnd = len - 4;
    size_t digitsStart = digitsEnd;
    while (digitsStart > nameLen + 1 && line[digitsStart - 1] >= '0' && line[digitsStart - 1] <= '9')
        --digitsStart;
    size_t digits = digitsEnd - digitsStart;
    if (digits == 0 || digits > 10 || (digits > 1 && line[digitsStart] == '0') || line[digitsStart - 1] != '\t')
        return false;
    uint64_t lineNo = 0;
    for (size_t i = digitsStart; i < digitsEnd; ++i)
        lineNo = lineNo * 10 + static_cast<uint64_t>(line[i] - '0');
    if (lineNo > 0x7FFFFFFFu)
        return false;
    size_t fileStart = nameLen + 1;
    size_t fileEnd = digitsStart - 1;
    if (fileEnd <= fileStart || fileEnd - fileStart > kMaxField ||
        !IsInRange(line + fileStart, fileEnd - fileStart, 0x20, 0x7E))
        return false;
    fields->name = line;
    fields->nameLen = static_cast<int32_t>(nameLen);
    fields->lineNo = static_cast<int32_t>(lineNo);
    fields->kind = kind;
    *file = line + fileStart;
    *fileLen = fileEnd - fileStart;
    return true;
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

void PrefetchCtags(const uint64_t *hashes, int count)
{
#if defined(__GNUC__)
    if (!lineIndex)
        return;
    for (int k = 0; k < count; ++k)
        __builtin_prefetch(&lineIndex[HomeSlot(hashes[k], indexBits)]);
    // By now the first slots have arrived: fetch the entries that the
    // lines may duplicate.
    for (int k = 0; k < count; ++k) {
        uint64_t slot = lineIndex[HomeSlot(hashes[k], indexBits)];
        if (slot && (slot & kTagMask) == (hashes[k] & kTagMask))
            __builtin_prefetch(EntryAt(static_cast<uint32_t>(slot - 1)));
    }
#else
    (void)hashes;
    (void)count;
#endif
}

uint64_t HashCtagFields(const CtagFields &f)
{
    return HashFields(f.name, static_cast<size_t>(f.nameLen), f.fileId, f.lineNo, f.kind);
}

const char *AddCtagFields(const CtagFields &f, uint64_t hash)
{
    auto nameLen = static_cast<size_t>(f.nameLen);
    return AddEntry(
        hash, f.bucket, nameLen,
        [&](const Ctag *tag) {
            return tag->kind == f.kind && tag->fileId == f.fileId && tag->lineNo == f.lineNo &&
                   tag->nameLen == nameLen && memcmp(CtagText(tag), f.name, nameLen) == 0;
        },
        [&](Ctag *tag) {
            tag->nameLen = static_cast<uint16_t>(nameLen);
            tag->kind = f.kind;
            tag->fileId = f.fileId;
            tag->lineNo = f.lineNo;
            memcpy(CtagText(tag), f.name, nameLen);
        });
}

const char *PrepareCtag(const char *line, int32_t lineLen, int32_t nameLen, PreparedCtag *out)
{
    // The text's DJB2 ends at its first zero byte, as HashDJB2's does.
    unsigned bucket = HashDJB2Low8(5381, line, strlen(line));
    const char *file;
    size_t fileLen;
    out->isFields = ParseFields(line, static_cast<size_t>(lineLen), static_cast<size_t>(nameLen), &out->fields,
                                &file, &fileLen);
    if (out->isFields) {
        if (const char *err = InternFileName(file, fileLen, &out->fields.fileId))
            return err;
        out->fields.bucket = bucket;
        out->hash = HashCtagFields(out->fields);
    } else {
        out->line = line;
        out->lineLen = lineLen;
        out->nameLen = nameLen;
        out->bucket = bucket;
        out->hash = HashCtagLine(line, lineLen);
    }
    return nullptr;
}

const char *AddPreparedCtag(const PreparedCtag &p)
{
    if (p.isFields)
        return AddCtagFields(p.fields, p.hash);
    auto len = static_cast<size_t>(p.lineLen);
    const char *line = p.line;
    return AddEntry(
        p.hash, p.bucket, len,
        [&](const Ctag *tag) { return !tag->kind && tag->lineLen == len && memcmp(CtagText(tag), line, len) == 0; },
        [&](Ctag *tag) {
            tag->nameLen = static_cast<uint16_t>(p.nameLen);
            tag->kind = 0;
            tag->lineLen = static_cast<uint32_t>(len);
            tag->lineNo = 0;
            memcpy(CtagText(tag), line, len);
        });
}

const char *AddCtag(const char *line, int32_t lineLen, int32_t nameLen)
{
    PreparedCtag p;
    if (const char *err = PrepareCtag(line, lineLen, nameLen, &p))
        return err;
    return AddPreparedCtag(p);
}

namespace {

// "00" to "99", so that digits go out two at a time.
struct DigitPairs {
    char text[200];
    constexpr DigitPairs() : text()
    {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs kDigitPairs;

}  // namespace

char *FormatLineNo(char *p, int32_t lineNo)
{
    auto v = static_cast<uint32_t>(lineNo);
    int digits = 1;
    for (uint32_t bound = 10; digits < 10 && v >= bound; bound *= 10)
        ++digits;
    char *end = p + digits;
    char *at = end;
    while (v >= 100) {
        at -= 2;
        memcpy(at, kDigitPairs.text + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        at -= 2;
        memcpy(at, kDigitPairs.text + 2 * v, 2);
    } else {
        *--at = static_cast<char>('0' + v);
    }
    return end;
}

char *FormatCtagEnd(char *p, int32_t lineNo, char kind)
{
    *p++ = '\t';
    p = FormatLineNo(p, lineNo);
    memcpy(p, ";\"\t", 3);
    p[3] = kind;
    return p + 4;
}

int32_t FormatCtag(const Ctag *tag, char *out)
{
    if (!tag->kind) {
        memcpy(out, CtagText(tag), tag->lineLen);
        return static_cast<int32_t>(tag->lineLen);
    }
    // Names are short: copied a word at a time, the last word reaching past
    // the name into room that the next part overwrites (out has room for
    // the longest line, and both sources have room to be read past).
    auto copyWords = [](char *to, const char *from, size_t n) {
        for (size_t k = 0; k < n; k += 8)
            memcpy(to + k, from + k, 8);
    };
    char *p = out;
    copyWords(p, CtagText(tag), tag->nameLen);
    p += tag->nameLen;
    *p++ = '\t';
    size_t fileLen;
    const char *file = FileNameText(tag->fileId, &fileLen);
    copyWords(p, file, fileLen);
    p += fileLen;
    return static_cast<int32_t>(FormatCtagEnd(p, tag->lineNo, tag->kind) - out);
}

void ReserveCtags(size_t more)
{
    if (!lineIndex || 2 * (numEntries + more) > (size_t{1} << indexBits))
        GrowIndex(more);
}

size_t NumCtags()
{
    return numEntries;
}

uint32_t FirstCtagId()
{
    return numEntries ? 0 : kNoCtag;
}

uint32_t NextCtagId(uint32_t id)
{
    size_t b = id >> kOffsetBits;
    size_t next = (id & ((1u << kOffsetBits) - 1)) * kUnit + EntryBytes(TextLen(EntryAt(id)));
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
        free(ctagBlocks[b]);
    numBlocks = 0;
    numEntries = 0;
    for (uint32_t &max : bucketMax)
        max = 0;
    ClearFileNames();
    ReleaseLargeCache();
}

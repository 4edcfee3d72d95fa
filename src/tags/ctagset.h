// The set of tag lines of the run, each distinct line once, in the order
// they were added.
//
// The output order depends on 256 buckets: a line's bucket is the low
// eight bits of its DJB2 hash, and each bucket is a chain of its lines in
// add order. The chains are not stored as lists: an entry's bucket and id
// give its place, and runMax what the merging of the chains needs (see
// sortctags.h). Exact duplicates are found through a hash index.
#pragma once

#include <cstddef>
#include <cstdint>

#include "object/textwords.h"
#include "tags/ctag.h"

constexpr int kNumBuckets = 256;

// AddCtag's only failure.
inline constexpr char kOutOfMemory[] = "Out of memory";

// DJB2 over a zero-terminated text, characters taken as signed bytes.
uint32_t HashDJB2(const char *text);

// DJB2 carried on from h over n more characters (which may be zero bytes):
// HashDJB2(t) is HashDJB2Bytes(5381, t, strlen(t)).
uint32_t HashDJB2Bytes(uint32_t h, const char *text, size_t n);

// The low eight bits of HashDJB2Bytes(h, text, n), eight characters a step.
// Modulo 256, 33^k is 1 + 32k, so 33^8 is 1 and eight characters add
// sum(c) + 32 * sum((7 - i) * c_i), which a few multiplications give.
inline unsigned HashDJB2Low8(unsigned h, const char *text, size_t n)
{
    constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
    // Eight characters, the first in the lowest byte, as what they add.
    auto add8 = [](uint64_t w) {
        uint64_t even = w & kLanes;         // c0, c2, c4, c6 in 16-bit lanes
        uint64_t odd = (w >> 8) & kLanes;  // c1, c3, c5, c7
        // Top lanes of the products: sums that never carry out of a lane.
        uint64_t sum = ((even + odd) * 0x0001000100010001ull) >> 48;
        uint64_t weighted = ((even * 0x0007000500030001ull) >> 48) + ((odd * 0x0006000400020000ull) >> 48);
        return static_cast<unsigned>(sum + 32 * weighted);
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        h += add8(LoadWord(text + i));
    size_t rest = n - i;
    if (rest && n >= 8) {
        // The last eight characters, those already taken cleared: r
        // characters in the last r places add sum(c_i * 33^(r-1-i)).
        uint64_t w = LoadWord(text + n - 8) & (~uint64_t{0} << (8 * (8 - rest)));
        h = h * (1 + 32 * static_cast<unsigned>(rest)) + add8(w);
    } else {
        for (; i < n; ++i)
            h = h * 33 + static_cast<unsigned char>(text[i]);
    }
    return h & 0xFFu;
}

// Byte order of the two entries' names, a proper prefix first; 0 when equal.
int CmpCtagNames(const Ctag *a, const Ctag *b);

// Adds the line (lineLen bytes, zero-terminated, its name the first nameLen
// bytes) unless the set holds it already; the first copy of a line is the
// one kept. Returns none, or kOutOfMemory.
const char *AddCtag(const char *line, int32_t lineLen, int32_t nameLen);

// A line made from a symbol: NAME \t FILE \t LINE ;" \t KIND, with a name
// and a file name as an object file may hold them (1 to 255 characters,
// printable, the name without spaces), a line number of 0 or more and a
// kind of 'd', 'f' or 'v'. bucket is the low eight bits of the line's DJB2.
struct CtagFields {
    const char *name;
    int32_t nameLen;
    uint32_t fileId;  // see filenames.h
    int32_t lineNo;
    char kind;
    unsigned bucket;
};

// Adding many lines in a row: hash each line first, prefetch their places
// in the index and the entries they may duplicate, then add them, so that
// the cache misses overlap.
uint64_t HashCtagFields(const CtagFields &fields);
void PrefetchCtags(const uint64_t *hashes, int count);
const char *AddCtagFields(const CtagFields &fields, uint64_t hash);

// AddCtag in two steps, for adding a batch of lines the same way:
// PrepareCtag works out how the line is kept and its hash (and may fail
// with kOutOfMemory); AddPreparedCtag adds it. The line must stay as it is
// until then.
struct PreparedCtag {
    bool isFields;
    CtagFields fields;  // when isFields
    const char *line;   // otherwise
    int32_t lineLen;
    int32_t nameLen;
    unsigned bucket;
    uint64_t hash;
};
const char *PrepareCtag(const char *line, int32_t lineLen, int32_t nameLen, PreparedCtag *out);
const char *AddPreparedCtag(const PreparedCtag &prepared);

// Makes room in the index for up to more new lines, so that it grows once
// for many lines rather than step by step. Only a hint: when the memory
// cannot be had, the index stays as it is and grows as lines come.
void ReserveCtags(size_t more);

// A hash of n bytes, for indexes.
uint64_t HashCtagLine(const char *text, int32_t n);

// Writes the decimal digits of a line number (0 or more) to p and returns
// their end.
char *FormatLineNo(char *p, int32_t lineNo);

// Writes the end of a symbol's line, TAB LINE ;" TAB KIND, and returns its
// end (at most 15 bytes).
char *FormatCtagEnd(char *p, int32_t lineNo, char kind);

// Writes the entry's line (at most kMaxCtagLineLen bytes, no line end) to
// out, which has room for kMaxCtagLineLen bytes, and returns its length.
int32_t FormatCtag(const Ctag *tag, char *out);

// Entries by id, and every id in add order: FirstCtagId, then NextCtagId
// until it gives kNoCtag.
constexpr uint32_t kNoCtag = 0xFFFFFFFFu;
size_t NumCtags();
// An id is the number of the arena block holding the entry and the
// entry's offset in it in 8-byte units.
constexpr int kCtagOffsetBits = 20;
extern unsigned char *ctagBlocks[];
inline const Ctag *CtagById(uint32_t id)
{
    return reinterpret_cast<const Ctag *>(ctagBlocks[id >> kCtagOffsetBits] +
                                          (id & ((1u << kCtagOffsetBits) - 1)) * 8);
}
uint32_t FirstCtagId();
uint32_t NextCtagId(uint32_t id);

// Ends adding: releases the duplicate index, which only adding needs.
void CloseCtagIndex();

// Releases every entry and empties the set.
void ClearCtags();

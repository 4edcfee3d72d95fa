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

#include "tags/ctag.h"

constexpr int kNumBuckets = 256;

// AddCtag's only failure.
inline constexpr char kOutOfMemory[] = "Out of memory";

// DJB2 over a zero-terminated text, characters taken as signed bytes.
uint32_t HashDJB2(const char *text);

// DJB2 carried on from h over n more characters (which may be zero bytes):
// HashDJB2(t) is HashDJB2Bytes(5381, t, strlen(t)).
uint32_t HashDJB2Bytes(uint32_t h, const char *text, size_t n);

// Byte order of the two entries' names, a proper prefix first; 0 when equal.
int CmpCtagNames(const Ctag *a, const Ctag *b);

inline unsigned CtagBucket(const Ctag *tag)
{
    return HashDJB2(CtagText(tag)) & 0xFFu;
}

// Adds the line (lineLen bytes, zero-terminated) unless the set holds it
// already; the first copy of a line is the one kept. Returns none, or
// kOutOfMemory.
const char *AddCtag(const char *line, int32_t lineLen, int32_t nameLen);

// The same for many lines in a row: hash each line first and prefetch its
// place in the index, then add them, so that the index's cache misses
// overlap. AddCtag(l, n, m) is
// AddCtagHashed(l, n, m, HashCtagLine(l, n), HashDJB2(l) & 0xFF).
uint64_t HashCtagLine(const char *line, int32_t lineLen);
void PrefetchCtag(uint64_t hash);
const char *AddCtagHashed(const char *line, int32_t lineLen, int32_t nameLen, uint64_t hash, unsigned bucket);

// Entries by id, and every id in add order: FirstCtagId, then NextCtagId
// until it gives kNoCtag.
constexpr uint32_t kNoCtag = 0xFFFFFFFFu;
size_t NumCtags();
const Ctag *CtagById(uint32_t id);
uint32_t FirstCtagId();
uint32_t NextCtagId(uint32_t id);

// Ends adding: releases the duplicate index, which only adding needs.
void CloseCtagIndex();

// Releases every entry and empties the set.
void ClearCtags();

// The set of tag lines of the run: 256 chains, each in the order its lines
// were added, with exact duplicate lines dropped.
#pragma once

#include <cstdint>

#include "tags/ctag.h"

constexpr int kNumBuckets = 256;

// AddCtag's only failure.
inline constexpr const char *kOutOfMemory = "Out of memory";

// Chain heads; a line goes into the chain given by the low eight bits of its
// hash.
extern Ctag *ctags[kNumBuckets];

// DJB2 over a zero-terminated text, characters taken as signed bytes.
uint32_t HashDJB2(const char *text);

// Adds the line (lineLen bytes, zero-terminated) unless the set holds it
// already. Returns none, or kOutOfMemory.
const char *AddCtag(const char *line, int32_t lineLen, int32_t nameLen);

// Releases every entry of a list linked by nextTag.
void FreeCtagList(Ctag *list);

// Moves every entry into one list, merging the chains 0 to 255 in turn with
// MergeCtags (which interleaves them, since they are not sorted), and leaves
// the set empty. The list is the caller's.
Ctag *GatherCtags();

// Releases every entry still in the chains and empties them.
void ClearCtags();

// The set of tag lines of the run, each distinct line once, in the order
// they were added (see ctagentries.h), with an index that finds exact
// duplicates.
//
// A line made from a symbol is kept as its fields (tagline.h), with its
// file name stored once (filenames.h); any other line, as from a tags
// file, is kept as its text. A line of the fields' form is always kept as
// fields, whatever it came from, so two lines are equal exactly when their
// entries are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tags/ctag.h"
#include "tags/ctagentries.h"
#include "tags/tagline.h"

// Adds the line (lineLen bytes, zero-terminated, its name the first nameLen
// bytes) unless the set holds it already; the first copy of a line is the
// one kept. Returns none, or kOutOfMemory.
const char *AddCtag(const char *line, int32_t lineLen, int32_t nameLen);

// Adds count lines made from symbols, in order, as AddCtag would add their
// texts: their places in the index, and the entries they may duplicate,
// are fetched together first, so that the cache misses overlap.
constexpr int kCtagBatch = 32;
const char *AddCtagFields(const CtagFields *batch, int count);

// Makes room in the index for up to more new lines, so that it grows once
// for many lines rather than step by step. Only a hint: when the memory
// cannot be had, the index grows as lines come.
void ReserveCtags(size_t more);

// Releases the duplicate index, which only adding needs, once the lines
// are all in. A line added later is still checked against every entry:
// the index is then built again from them, which the run never needs.
void CloseCtagIndex();

// Releases every entry and empties the set.
void ClearCtags();

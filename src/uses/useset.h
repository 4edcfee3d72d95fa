// The uses of the run: every place where an object recorded a use of a
// name, each distinct one once, for the uses file (-u).
#pragma once

#include <cstddef>
#include <cstdint>

// One line of the uses file: NAME \t FILE \t LINE ;" \t r.
struct Use {
    uint32_t name;    // a stored copy of the name (StoreUseName)
    uint32_t fileId;  // see tags/filenames.h
    int32_t lineNo;   // 0 or more
};

// Stores a copy of the name of len bytes; *copy is its number. A name is
// stored once per object that uses it, and SortUses takes equal copies as
// one name. Returns none, or kOutOfMemory.
const char *StoreUseName(const char *name, size_t len, uint32_t *copy);

// Adds the use of a stored name at that file and line. Returns none, or
// kOutOfMemory.
const char *AddUse(uint32_t copy, uint32_t fileId, int32_t lineNo);

// Sorts the uses by name, then file (both in byte order, a proper prefix
// first), then line, and drops repeated ones. Returns none, or
// kOutOfMemory with the set unchanged.
const char *SortUses();

// How many uses there are (after SortUses, distinct ones).
extern size_t numUses;

// Writes the line of use i, in the order SortUses left them (no line
// end), to out, which has room for the longest tag line, and returns its
// length. Called for i from 0 up, it fetches the names of later uses
// ahead.
size_t FormatUse(size_t i, char *out);

// Forgets every use and gives the memory back.
void ClearUses();

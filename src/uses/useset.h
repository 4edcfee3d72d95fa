// The uses of the run: every place where an object recorded a use of a
// name, each distinct one once, for the uses file (-u).
#pragma once

#include <cstddef>
#include <cstdint>

// One line of the uses file: NAME \t FILE \t LINE ;" \t r.
struct Use {
    uint32_t nameId;  // in the set's own table of names (StoreUseName)
    uint32_t fileId;  // see tags/filenames.h
    int32_t lineNo;
};

// Stores the name of len bytes in the set's table of names under a new
// id. The same name may be stored more than once (once per object that
// uses it); SortUses takes equal names as one. Returns none, or
// kOutOfMemory.
const char *StoreUseName(const char *name, size_t len, uint32_t *nameId);

// Adds the use of that name at that file and line. Returns none, or
// kOutOfMemory.
const char *AddUse(uint32_t nameId, uint32_t fileId, int32_t lineNo);

// Sorts the uses by name, then file (both in byte order, a proper prefix
// first), then line, and drops repeated ones. Returns none, or
// kOutOfMemory with the set unchanged.
const char *SortUses();

// The uses, in the order SortUses left them.
extern const Use *uses;
extern size_t numUses;

// Writes the use's line (no line end) to out, which has room for the
// longest tag line, and returns its length.
size_t FormatUse(const Use &use, char *out);

// Forgets every use and gives the memory back.
void ClearUses();
